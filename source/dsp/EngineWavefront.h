#pragma once

// Runs of many frames, with the formulas of EngineFrame.h in another order that gives the same
// result bit for bit.
//
// Frame by frame, the band split is one long chain: band b waits for band b - 1 of the same frame.
// But band b of frame n + 1 needs only band b's own history, which frame n left, and band b - 1's
// remainder of frame n + 1. So the split runs as a wavefront: at step t every band works at once,
// band b on frame t - b, and each band's remainder moves up one band for the next step. Band 0
// takes a new frame at every step, and band 31 finishes one. Each band's limiting follows its
// split one step later (its smoothing needs only its own state of the frame before), so all bands
// of a step are vectors, their levels and factors go to the maths library as whole vectors, and
// the divisions of one step's split run beside the maths of the step before. The sum of the gained
// bands travels up like the remainder and is added band after band, as frame by frame. The first
// and last 31 steps of a piece have bands with no frame to work on; only the vectors with a frame
// compute, and they keep only the bands that have one.
//
// The stages after the bands then run over all frames of the piece: their smoothing frame after
// frame, their levels and factors in one go (EngineFrame.h, finishFrames).
//
// A frame's settings reach every band that works on it: the settings of the piece's frames are
// held in reverse order, so the frames t - b of a vector of bands lie side by side.

#include "EngineFrame.h"

#include <cstddef>

namespace korvel::dsp
{
    template <class Ops>
    struct RunProcessor : FrameProcessor<Ops>
    {
        using Base = FrameProcessor<Ops>;
        using Vec = typename Base::Vec;
        using FrameConstants = typename Base::FrameConstants;
        using FinishWork = typename Base::FinishWork;
        template <bool vector> using Limits = typename Base::template Limits<vector>;

        static constexpr int width = Base::width;
        static constexpr int bandVectors = Base::bandVectors;
        static constexpr int lastBand = numBands - 1;

        // Shorter runs go frame by frame: the steps where not every band has a frame would cost
        // more than the wavefront saves.
        static constexpr int minWavefrontFrames = 8;

        // A frame's band settings, for every frame of a piece and lastBand frames beyond either end.
        struct BandSettingsRows
        {
            double* threshold;
            double* halfWidth;
            double* invFourHalfWidth;
            double* lower;
            double* upper;
            double* keep;
            double* link;
            double* release;
        };

        static constexpr int settingsPadding = numBands;
        static constexpr int numSettingsRows = sizeof (BandSettingsRows) / sizeof (double*);

        // The working memory of a piece of up to `capacity` frames.
        struct Scratch
        {
            FrameConstants* constants;
            BandSettingsRows rows;
            double* lanes;       // the piece's lane inputs, two per frame
            double* residual;    // two per frame
            double* bandSums;    // two per frame
            FinishWork finish;

            Scratch (void* memory, int capacity)
            {
                auto* next = static_cast<unsigned char*> (memory);
                const auto take = [&next] (size_t bytes) {
                    void* p = next;
                    next += (bytes + 63) & ~(size_t) 63;
                    return p;
                };
                const auto doubles = [&take] (long count) { return static_cast<double*> (take ((size_t) count * sizeof (double))); };

                const long frames = capacity;
                constants = static_cast<FrameConstants*> (take ((size_t) frames * sizeof (FrameConstants)));
                const long rowLength = frames + 2 * settingsPadding;
                rows = { doubles (rowLength), doubles (rowLength), doubles (rowLength), doubles (rowLength),
                         doubles (rowLength), doubles (rowLength), doubles (rowLength), doubles (rowLength) };
                lanes = doubles (numLanes * frames);
                residual = doubles (numLanes * frames);
                bandSums = doubles (numLanes * frames);
                finish = { doubles (numLanes * frames), doubles (numLanes * frames), doubles (numLanes * frames),
                           doubles (numLanes * frames), doubles (numLanes * frames), doubles (frames), doubles (frames) };
            }
        };

        static_assert (sizeof (FrameConstants) + (numSettingsRows + 8 * numLanes + 2) * sizeof (double) <= (size_t) scratchBytesPerFrame,
                       "the scratch must hold a frame");
        static_assert (numSettingsRows * 2 * settingsPadding * sizeof (double) + 20 * 64 <= (size_t) scratchBytesFixed,
                       "the scratch must hold the padding and alignment");

        // The state that travels up the bands from step to step: for every band, its input and the
        // sum of the gained outputs of the bands below, both for the frame that band works on.
        struct Wave
        {
            Vec input[numLanes][bandVectors];
            Vec sum[numLanes][bandVectors];
            Vec remainder[numLanes][bandVectors];   // input minus the band's output, this step
            Vec y[numLanes][bandVectors];           // the bands' outputs of the step to limit next
        };

        alignas (64) static constexpr double laneOffsets[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };

        static Vec all (double x) { return Base::template splat<Vec> (x); }

        static void process (EngineState& st, const Run& run)
        {
            if (run.scratchFrames < minWavefrontFrames)
            {
                Base::processFrames (st, run, 0, run.frames);
                return;
            }

            const Scratch scratch (run.scratch, run.scratchFrames);
            for (int first = 0; first < run.frames;)
            {
                const int n = run.frames - first < run.scratchFrames ? run.frames - first : run.scratchFrames;
                if (n < minWavefrontFrames)
                    Base::processFrames (st, run, first, n);
                else
                    processPiece (st, run, first, n, scratch);
                first += n;
            }
        }

        static void processPiece (EngineState& st, const Run& run, int first, int n, const Scratch& s)
        {
            // Every frame's constants; a frame with its predecessor's settings shares its result.
            for (int f = 0; f < n; ++f)
                s.constants[f] = Base::constantsOf (st, run.settings[first + f], run.sampleRate, run.scales);

            // The band settings in reverse frame order. Beyond the piece they repeat its first and
            // last frame's: those steps keep nothing, but compute with ordinary values.
            const int rowLength = n + 2 * settingsPadding;
            for (int i = 0; i < rowLength; ++i)
            {
                const int f = frameOfRow (i, n);
                const auto& bands = s.constants[f < 0 ? 0 : (f >= n ? n - 1 : f)].bands;
                s.rows.threshold[i] = bands.curve.threshold;
                s.rows.halfWidth[i] = bands.curve.halfWidth;
                s.rows.invFourHalfWidth[i] = bands.curve.invFourHalfWidth;
                s.rows.lower[i] = bands.curve.lower;
                s.rows.upper[i] = bands.curve.upper;
                s.rows.keep[i] = bands.keep;
                s.rows.link[i] = bands.link;
                s.rows.release[i] = bands.release;
            }

            for (int f = 0; f < n; ++f)
                Base::lanes (s.constants[f], run.inL[first + f], run.inR[first + f], s.lanes + numLanes * f);

            // The bands of both lanes start empty, except band 0, which takes the first frame.
            Wave w;
            for (int lane = 0; lane < numLanes; ++lane)
                for (int v = 0; v < bandVectors; ++v)
                {
                    w.input[lane][v] = w.sum[lane][v] = w.remainder[lane][v] = w.y[lane][v] = all (0.0);
                    if (v == 0)
                        w.input[lane][v] = Ops::shiftIn (all (s.lanes[lane]), w.input[lane][v]);
                }

            // Settings that are the same in every frame: the band curve's ratio, and the attack,
            // which depends on the rate alone.
            const Limits<false>& fixed = s.constants[0].bands;

            const VectorRange opening = vectorsWithFrames<true> (0, n);
            for (int v = opening.first; v <= opening.last; ++v)
                splitVector<true> (st, w, 0, n, v, w.y);
            moveInputsUp (w, s, 0, n);

            for (int t = 0; t < n + lastBand; ++t)
            {
                if (t >= lastBand && t + 1 < n)
                    step<false> (st, w, s, fixed, t, n);
                else
                    step<true> (st, w, s, fixed, t, n);
            }

            Base::finishFrames (st, run, first, n, s.constants, s.residual, s.bandSums, s.finish);
        }

        // The frame whose settings row i of a piece of n frames holds: rows run backwards.
        static int frameOfRow (int i, int n) { return n - 1 + settingsPadding - i; }

        struct VectorRange
        {
            int first, last;
            bool contains (int v) const { return v >= first && v <= last; }
        };

        // The vectors whose bands work on frames of the piece at step t: band b works on frame t - b.
        // At the edges (edge = true) not all of them do.
        template <bool edge>
        static VectorRange vectorsWithFrames (int t, int n)
        {
            if constexpr (! edge)
                return { 0, bandVectors - 1 };

            const int lowest = t - n - width + 2;   // the lowest first band of a vector with a frame below n
            return { lowest > 0 ? (lowest + width - 1) / width : 0, t / width < bandVectors - 1 ? t / width : bandVectors - 1 };
        }

        // Stores a vector of band values at step t; at the edges only the bands that have a frame
        // keep theirs.
        template <bool edge>
        static void keep (double* row, Vec value, int t, int v, int n)
        {
            if constexpr (edge)
            {
                const Vec frame = all ((double) (t - v * width)) - Ops::load (laneOffsets);
                const Vec old = Ops::load (row);
                const Vec afterStart = frame >= all (0.0) ? value : old;
                Ops::store (row, frame < all ((double) n) ? afterStart : old);
            }
            else
            {
                Ops::store (row, value);
            }
        }

        // The split of vector v at step t, both lanes: every band's output for its input, the
        // remainder for the band above, and the history moves on.
        template <bool edge>
        static void splitVector (EngineState& st, Wave& w, int t, int n, int v, Vec (&y)[numLanes][bandVectors])
        {
            const int b = v * width;
            const Vec b0 = Ops::load (st.b0 + b), a0 = Ops::load (st.a0 + b);
            const Vec a1 = Ops::load (st.a1 + b), a2 = Ops::load (st.a2 + b);
            for (int lane = 0; lane < numLanes; ++lane)
            {
                const Vec r = w.input[lane][v];
                const Vec x1 = Ops::load (st.x1[lane] + b), x2 = Ops::load (st.x2[lane] + b);
                const Vec y1 = Ops::load (st.y1[lane] + b), y2 = Ops::load (st.y2[lane] + b);
                Vec b2x2, a1y1, a2y2;
                Base::historyTerms (b0, a1, a2, x2, y1, y2, b2x2, a1y1, a2y2);
                const Vec out = Base::flushTiny (Base::bandOutput (b0, a0, r, b2x2, a1y1, a2y2));
                w.remainder[lane][v] = r - out;
                keep<edge> (st.x2[lane] + b, x1, t, v, n);
                keep<edge> (st.x1[lane] + b, r, t, v, n);
                keep<edge> (st.y2[lane] + b, y1, t, v, n);
                keep<edge> (st.y1[lane] + b, out, t, v, n);
                y[lane][v] = out;
            }
        }

        // After the split of step t the remainders move up one band: band 31 hands over a finished
        // frame's residual, band 0 takes the next frame.
        static void moveInputsUp (Wave& w, const Scratch& s, int t, int n)
        {
            const int finished = t - lastBand;
            for (int lane = 0; lane < numLanes; ++lane)
            {
                if (finished >= 0 && finished < n)
                    s.residual[numLanes * finished + lane] = Ops::last (w.remainder[lane][bandVectors - 1]);

                for (int v = bandVectors - 1; v > 0; --v)
                    w.input[lane][v] = Ops::shiftIn (w.remainder[lane][v - 1], w.remainder[lane][v]);
                const double nextInput = t + 1 < n ? s.lanes[numLanes * (t + 1) + lane] : 0.0;
                w.input[lane][0] = Ops::shiftIn (all (nextInput), w.remainder[lane][0]);
            }
        }

        // After the limiting of step t the sums move up one band: band 31 hands over a finished
        // frame's sum, band 0 starts an empty one.
        static void moveSumsUp (Wave& w, const Scratch& s, int t)
        {
            const int finished = t - lastBand;
            for (int lane = 0; lane < numLanes; ++lane)
            {
                if (finished >= 0)
                    s.bandSums[numLanes * finished + lane] = Ops::last (w.sum[lane][bandVectors - 1]);

                for (int v = bandVectors - 1; v > 0; --v)
                    w.sum[lane][v] = Ops::shiftIn (w.sum[lane][v - 1], w.sum[lane][v]);
                w.sum[lane][0] = Ops::shiftIn (all (0.0), w.sum[lane][0]);
            }
        }

        // Step t of the wavefront: the limiting of step t, whose split is done, and the split of
        // step t + 1. The two are independent, and interleaved the divisions of the split run
        // beside the maths library calls of the limiting.
        template <bool edge>
        static void step (EngineState& st, Wave& w, const Scratch& s, const Limits<false>& fixed, int t, int n)
        {
            const VectorRange limiting = vectorsWithFrames<edge> (t, n);
            const VectorRange splitting = vectorsWithFrames<edge> (t + 1, n);

            Vec nextY[numLanes][bandVectors], levels[numLanes][bandVectors];
            for (int v = 0; v < bandVectors; ++v)
            {
                if (splitting.contains (v))
                    splitVector<edge> (st, w, t + 1, n, v, nextY);
                if (limiting.contains (v))
                    for (int lane = 0; lane < numLanes; ++lane)
                        levels[lane][v] = Base::levelsDb (w.y[lane][v]);
            }
            moveInputsUp (w, s, t + 1, n);

            // Each band's gain with the settings of the frame it works on.
            Vec factors[numLanes][bandVectors];
            for (int v = limiting.first; v <= limiting.last; ++v)
            {
                const int b = v * width;
                const Limits<true> p = bandLimits (s.rows, fixed, n, t, v);
                Vec s0 = Ops::load (st.bandGain[0] + b);
                Vec s1 = Ops::load (st.bandGain[1] + b);
                Base::smoothLinked (Base::gainChange (levels[0][v], p.curve), Base::gainChange (levels[1][v], p.curve), s0, s1, p);
                keep<edge> (st.bandGain[0] + b, s0, t, v, n);
                keep<edge> (st.bandGain[1] + b, s1, t, v, n);
                factors[0][v] = s0 * Base::dbToExponent;
                factors[1][v] = s1 * Base::dbToExponent;
            }

            for (int v = limiting.first; v <= limiting.last; ++v)
                for (int lane = 0; lane < numLanes; ++lane)
                    factors[lane][v] = Ops::exp (factors[lane][v]);

            for (int v = limiting.first; v <= limiting.last; ++v)
                for (int lane = 0; lane < numLanes; ++lane)
                    w.sum[lane][v] += w.y[lane][v] * factors[lane][v];
            moveSumsUp (w, s, t);

            for (int lane = 0; lane < numLanes; ++lane)
                for (int v = splitting.first; v <= splitting.last; ++v)
                    w.y[lane][v] = nextY[lane][v];
        }

        // The band settings of the frames that vector v's bands work on at step t.
        static Limits<true> bandLimits (const BandSettingsRows& rows, const Limits<false>& fixed, int n, int t, int v)
        {
            const int i = n - 1 + settingsPadding - t + v * width;   // frameOfRow (i) = t - v * width, then one frame less per band
            Limits<true> p;
            p.curve.threshold = Ops::loadu (rows.threshold + i);
            p.curve.halfWidth = Ops::loadu (rows.halfWidth + i);
            p.curve.invRatio = all (fixed.curve.invRatio);
            p.curve.slopeMinusOne = all (fixed.curve.slopeMinusOne);
            p.curve.invFourHalfWidth = Ops::loadu (rows.invFourHalfWidth + i);
            p.curve.lower = Ops::loadu (rows.lower + i);
            p.curve.upper = Ops::loadu (rows.upper + i);
            p.keep = Ops::loadu (rows.keep + i);
            p.link = Ops::loadu (rows.link + i);
            p.attack = all (fixed.attack);
            p.release = Ops::loadu (rows.release + i);
            return p;
        }
    };
}
