#include "TruePeak.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>

namespace korvel::render
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        double besselI0 (double x) { return std::cyl_bessel_i (0.0, x); }

        double kaiser (double x, double halfWidth, double beta)
        {
            const double w = x / halfWidth;
            return besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - w * w)));
        }

        // A phase's taps scaled so that they sum to 1: a constant passes at its own level.
        std::vector<double> normalised (std::vector<double> row)
        {
            const double sum = std::accumulate (row.begin(), row.end(), 0.0);
            for (auto& v : row)
                v /= sum;
            return row;
        }

        // Interpolation filters cut off at half the sample rate, taps x points, all points of a tap
        // side by side. Tap t of point p reads the sample (t - centre) from the position, p / points
        // of a sample after it. Point 0 is the sample itself.
        std::vector<float> windowedSinc (int taps, int points, double beta)
        {
            const int centre = taps / 2 - 1;
            std::vector<float> table ((size_t) (taps * points));
            for (int p = 0; p < points; ++p)
            {
                std::vector<double> row;
                for (int t = 0; t < taps; ++t)
                {
                    const double x = (t - centre) - (double) p / points;
                    row.push_back (p == 0 ? (t == centre ? 1.0 : 0.0) : std::sin (pi * x) / (pi * x) * kaiser (x, taps / 2, beta));
                }
                row = normalised (row);
                for (int t = 0; t < taps; ++t)
                    table[(size_t) (t * points + p)] = (float) row[(size_t) t];
            }
            return table;
        }

        // A phase's taps laid out one after the other (the long filter, read a point at a time).
        std::vector<float> phaseByPhase (const std::vector<float>& table, int taps, int points)
        {
            std::vector<float> rows (table.size());
            for (int t = 0; t < taps; ++t)
                for (int p = 0; p < points; ++p)
                    rows[(size_t) (p * taps + t)] = table[(size_t) (t * points + p)];
            return rows;
        }

        // Several dot products of taps-long rows with their own samples at once. Each keeps eight
        // running sums side by side and adds its taps in order, as one alone would (the same
        // result to the bit); the products are independent, so their sums are in flight together.
        template <int n>
        void dots (const float* const* h, const float* const* x, int taps, double* out)
        {
            float sums[n][8] {};
            for (int t = 0; t + 8 <= taps; t += 8)
#pragma GCC unroll 16
                for (int d = 0; d < n; ++d)
                    for (int k = 0; k < 8; ++k)
                        sums[d][k] += h[d][t + k] * x[d][t + k];
            for (int d = 0; d < n; ++d)
            {
                double total = 0.0;
                for (const float s : sums[d])
                    total += s;
                out[d] = total;
            }
        }

        // Every point of several neighbouring positions at once, in one pass over the taps, the
        // points side by side. Each point's sum runs over the taps in the same order as for its
        // position alone (the same reading to the bit); the positions' sums are independent of
        // one another, so that they are in flight together rather than one after the other.
        // The sums are local, which the compiler can keep in registers (it cannot tell that out is
        // neither the table nor the samples).
        template <int points, int positions>
        void interpolate (const float* table, int taps, const float* x, float (&out)[positions][points])
        {
            float sums[positions][points] {};
            for (int t = 0; t < taps; ++t)
#pragma GCC unroll 16
                for (int k = 0; k < positions; ++k)
                    for (int p = 0; p < points; ++p)
                        sums[k][p] += table[t * points + p] * x[k + t];
            std::copy (&sums[0][0], &sums[0][0] + positions * points, &out[0][0]);
        }

        // Positions read at once by the interpolators: enough independent sums to keep the
        // processor's adders busy.
        constexpr int positionsAtOnce = 8;

        // Calls read (i, positions) for the positions first to last: positionsAtOnce at a time,
        // then the rest one by one (positions an std::integral_constant of their count).
        template <typename Read>
        void readPositions (int64_t first, int64_t last, Read read)
        {
            int64_t i = first;
            for (; i + positionsAtOnce - 1 <= last; i += positionsAtOnce)
                read (i, std::integral_constant<int, positionsAtOnce>());
            for (; i <= last; ++i)
                read (i, std::integral_constant<int, 1>());
        }

        // Where the waveform is read carefully: the short filter's reading of a stretch of this
        // many samples is known before any of it is read again.
        constexpr int64_t stretch = 1 << 14;

        const std::vector<float>& shortTable()
        {
            static const auto table = windowedSinc (WaveformPeak::shortTaps, WaveformPeak::shortPoints, 5.0);
            return table;
        }

        const std::vector<float>& longTable()
        {
            static const auto table = phaseByPhase (windowedSinc (WaveformPeak::longTaps, WaveformPeak::points, 8.0),
                                                    WaveformPeak::longTaps, WaveformPeak::points);
            return table;
        }

        constexpr int shortCentre = WaveformPeak::shortTaps / 2 - 1;
        constexpr int longCentre = WaveformPeak::longTaps / 2 - 1;

        // Appends channel ch of an interleaved block to one channel's samples.
        void appendChannel (std::vector<float>& samples, const float* interleaved, size_t frames, size_t channels, size_t ch)
        {
            const size_t at = samples.size();
            samples.resize (at + frames);
            for (size_t i = 0; i < frames; ++i)
                samples[at + i] = interleaved[i * channels + ch];
        }

        // A channel's samples from position from on (clamped to those it holds), which the
        // end of a stream is read from: copying what the channel still holds would be wasted.
        std::vector<float> samplesFrom (const std::vector<float>& samples, int64_t first, int64_t& from)
        {
            from = std::clamp<int64_t> (from, first, first + (int64_t) samples.size());
            return { samples.begin() + (ptrdiff_t) (from - first), samples.end() };
        }
    }

    //==============================================================================
    WaveformPeak::WaveformPeak (int channelCount) : channels ((size_t) channelCount)
    {
        for (auto& c : channels)
        {
            c.samples.assign ((size_t) longTaps, 0.0f);   // silence before the stream
            c.first = -longTaps;
        }
    }

    void WaveformPeak::add (const float* interleaved, size_t count)
    {
        const size_t n = channels.size();
        frames += (int64_t) count;
        for (size_t ch = 0; ch < n; ++ch)
        {
            auto& c = channels[ch];
            appendChannel (c.samples, interleaved, count, n, ch);

            // The last position whose long filter has all its samples.
            const int64_t ready = frames - 1 - (longTaps - 1 - longCentre);
            if (ready - c.next + 1 < stretch)
                continue;
            run (c, ready);
            if (const int64_t unused = c.next - longTaps - c.first; unused >= stretch)
            {
                c.samples.erase (c.samples.begin(), c.samples.begin() + (ptrdiff_t) unused);
                c.first += unused;
            }
        }
    }

    double WaveformPeak::peak() const
    {
        double highest = 0.0;
        for (const auto& original : channels)
        {
            // The long filter reads at most longTaps samples back from the next position.
            Channel c;
            c.first = original.next - longTaps;
            c.samples = samplesFrom (original.samples, original.first, c.first);
            c.next = original.next;
            c.lastPoint = original.lastPoint;
            c.highest = original.highest;
            c.samples.resize (c.samples.size() + (size_t) longTaps, 0.0f);   // silence after it
            run (c, frames - 1);
            highest = std::max (highest, c.highest);
        }
        return highest;
    }

    void WaveformPeak::run (Channel& c, int64_t last) const
    {
        if (last < c.next)
            return;

        // The short filter's points over the stretch, with the last one before it in front.
        std::vector<float> grid (1 + (size_t) (last - c.next + 1) * shortPoints);
        grid[0] = c.lastPoint;
        float stretchHighest = 0.0f;
        const auto readFrom = [&] (int64_t i, auto positions)
        {
            constexpr int n = decltype (positions)::value;
            float out[n][shortPoints];
            interpolate (shortTable().data(), shortTaps, c.samples.data() + (i - shortCentre - c.first), out);
            float highest[shortPoints] {};   // each point's apart, in registers: one running maximum would be a chain
            for (int k = 0; k < n; ++k)
                for (int p = 0; p < shortPoints; ++p)
                {
                    grid[1 + (size_t) ((i + k - c.next) * shortPoints + p)] = out[k][p];
                    highest[p] = std::max (highest[p], std::abs (out[k][p]));
                }
            for (const float h : highest)
                stretchHighest = std::max (stretchHighest, h);
        };
        readPositions (c.next, last, readFrom);

        // The short filter at 4 points reads at most about 1 dB under the long one (0.69 dB of
        // that is the grid, for a tone at half the sample rate): a maximum it puts lower than
        // candidateRangeDb under the highest cannot be the peak.
        const auto threshold = (float) (std::max (c.highest, (double) stretchHighest) * std::pow (10.0, -candidateRangeDb / 20.0));
        const int64_t firstPoint = c.next * shortPoints;
        for (size_t k = 1; k < grid.size(); ++k)
        {
            const float v = std::abs (grid[k]);
            if (v >= threshold && v >= std::abs (grid[k - 1]) && (k + 1 == grid.size() || v >= std::abs (grid[k + 1])))
                c.highest = std::max (c.highest, precise (c, firstPoint + (int64_t) k - 1));
        }
        c.lastPoint = grid.back();
        c.next = last + 1;
    }

    double WaveformPeak::precise (const Channel& c, int64_t point) const
    {
        // Five points of the long filter, a quarter of a sample either side of the short one's.
        // At most one of them falls on a sample; the others are read together.
        constexpr int ratio = points / shortPoints;
        const auto& table = longTable();
        double v[5];
        const float* rows[5];
        const float* xs[5];
        int between[5], count = 0;
        for (int k = 0; k < 5; ++k)
        {
            const int64_t at = point * ratio + k - 2;   // in eighths of a sample
            const int64_t sample = at >= 0 ? at / points : -((-at + points - 1) / points);
            const auto phase = (int) (at - sample * points);
            const float* x = c.samples.data() + (sample - longCentre - c.first);
            if (phase == 0)
            {
                v[k] = x[longCentre];
                continue;
            }
            rows[count] = table.data() + (size_t) phase * longTaps;
            xs[count] = x;
            between[count++] = k;
        }
        const auto readBetween = [&] (auto n)
        {
            constexpr int size = decltype (n)::value;
            double out[size];
            dots<size> (rows, xs, longTaps, out);
            for (int d = 0; d < size; ++d)
                v[between[d]] = out[d];
        };
        if (count == 5)
            readBetween (std::integral_constant<int, 5>());
        else
            readBetween (std::integral_constant<int, 4>());

        // The highest point, and the vertex of the parabola through each local maximum of the
        // magnitude and its neighbours: at 8 points per sample the grid alone can miss 0.17 dB.
        double highest = 0.0;
        for (int k = 0; k < 5; ++k)
        {
            highest = std::max (highest, std::abs (v[k]));
            if (k == 0 || k == 4)
                continue;
            const double sign = v[k] < 0.0 ? -1.0 : 1.0;
            const double l = sign * v[k - 1], m = sign * v[k], r = sign * v[k + 1];
            if (const double curvature = l - 2.0 * m + r; m >= l && m >= r && curvature < 0.0)
                highest = std::max (highest, m - 0.125 * (l - r) * (l - r) / curvature);
        }
        return highest;
    }

    //==============================================================================
    namespace
    {
        // libswresample's defaults: a Kaiser-windowed sinc (beta 9) 32 taps long at the lower
        // rate, cut off at 0.97 of the lower Nyquist frequency, each phase scaled to sum to 1;
        // one phase per output position of the exact ratio, up to 1024 of them.
        constexpr int64_t resampledRate = 192000;
        constexpr double resamplerCutoff = 0.97, resamplerBeta = 9.0;
        constexpr int resamplerFilterSize = 32;
        constexpr int64_t resamplerPhaseLimit = 1024;
        constexpr int maxPhasesAtOnce = 16;
    }

    ResampledPeak::ResampledPeak (double sampleRate, int channelCount) : channels ((size_t) channelCount)
    {
        const auto rate = std::max<int64_t> (1, std::llround (sampleRate));
        const int64_t g = std::gcd (resampledRate, rate);
        phases = (int) (resampledRate / g);
        step = (int) (rate / g);
        tablePhases = (int) std::min<int64_t> (phases, resamplerPhaseLimit);
        const double factor = std::min (resampledRate * resamplerCutoff / (double) rate, 1.0);
        taps = std::max ((int) std::ceil (resamplerFilterSize / factor), 1);
        centre = (taps - 1) / 2;

        // Laid out taps x phases when every phase of a sample is read at once, else phases x taps.
        const bool allAtOnce = step == 1 && phases <= maxPhasesAtOnce;
        coefficients.resize ((size_t) (taps * tablePhases));
        for (int p = 0; p < tablePhases; ++p)
        {
            std::vector<double> row;
            for (int t = 0; t < taps; ++t)
            {
                const double x = pi * ((t - centre) - (double) p / tablePhases) * factor;
                row.push_back ((x == 0.0 ? 1.0 : std::sin (x) / x) * kaiser (2.0 * x / (factor * pi), taps, resamplerBeta));
            }
            row = normalised (row);
            for (int t = 0; t < taps; ++t)
                coefficients[(size_t) (allAtOnce ? t * tablePhases + p : p * taps + t)] = (float) row[(size_t) t];
        }
    }

    void ResampledPeak::start (Channel& c) const
    {
        // Before the first sample, the samples after it mirrored.
        std::vector<float> edge ((size_t) centre, 0.0f);
        for (int m = 1; m <= centre && m < (int) c.samples.size(); ++m)
            edge[(size_t) (centre - m)] = c.samples[(size_t) m];
        c.samples.insert (c.samples.begin(), edge.begin(), edge.end());
        c.first = -centre;
    }

    void ResampledPeak::add (const float* interleaved, size_t count)
    {
        const size_t n = channels.size();
        for (size_t ch = 0; ch < n; ++ch)
            appendChannel (channels[ch].samples, interleaved, count, n, ch);
        frames += (int64_t) count;

        if (! started && frames > centre)
        {
            for (auto& c : channels)
                start (c);
            started = true;
        }
        if (! started)
            return;

        for (auto& c : channels)
        {
            run (c, frames - 1 - (taps - 1 - centre));
            const int64_t needed = (c.nextOutput * step) / phases - centre;
            if (const int64_t unused = needed - c.first; unused >= stretch)
            {
                c.samples.erase (c.samples.begin(), c.samples.begin() + (ptrdiff_t) unused);
                c.first += unused;
            }
        }
    }

    double ResampledPeak::peak() const
    {
        double highest = 0.0;
        for (const auto& original : channels)
        {
            // What the outputs still to come read, and the last taps samples, which the end mirrors.
            Channel c;
            c.first = std::min ((original.nextOutput * step) / phases - centre, frames - taps);
            c.samples = samplesFrom (original.samples, original.first, c.first);
            c.nextOutput = original.nextOutput;
            c.highest = original.highest;
            if (! started)
                start (c);
            // After the last sample, the samples before it mirrored.
            for (int j = 0; j < taps; ++j)
            {
                const int64_t mirror = frames - 1 - j - c.first;
                c.samples.push_back (mirror >= 0 ? c.samples[(size_t) mirror] : 0.0f);
            }
            run (c, frames - 1);
            highest = std::max (highest, c.highest);
        }
        return highest;
    }

    void ResampledPeak::run (Channel& c, int64_t lastPosition) const
    {
        if (step == 1 && phases <= maxPhasesAtOnce)
        {
            const auto every = [&] (auto points)
            {
                constexpr int n = decltype (points)::value;
                const auto readFrom = [&] (int64_t i, auto positions)
                {
                    constexpr int m = decltype (positions)::value;
                    float acc[m][n];
                    interpolate (coefficients.data(), taps, c.samples.data() + (i - centre - c.first), acc);
                    float highest[n] {};   // each phase's apart, as in the waveform's reading
                    for (const auto& outputs : acc)
                        for (int p = 0; p < n; ++p)
                            highest[p] = std::max (highest[p], std::abs (outputs[p]));
                    for (const float h : highest)
                        c.highest = std::max (c.highest, (double) h);
                    c.nextOutput += m * n;
                };
                readPositions (c.nextOutput / n, lastPosition, readFrom);
            };
            switch (phases)   // the common rates get their phase count fixed at compile time
            {
                case 4:  every (std::integral_constant<int, 4>()); return;
                case 2:  every (std::integral_constant<int, 2>()); return;
                default: break;
            }
            for (int64_t i = c.nextOutput / phases; i <= lastPosition; ++i)
            {
                const float* x = c.samples.data() + (i - centre - c.first);
                float acc[maxPhasesAtOnce] {};
                for (int t = 0; t < taps; ++t)
                    for (int p = 0; p < phases; ++p)
                        acc[p] += coefficients[(size_t) (t * phases + p)] * x[t];
                for (int p = 0; p < phases; ++p)
                    c.highest = std::max (c.highest, (double) std::abs (acc[p]));
                c.nextOutput += phases;
            }
            return;
        }

        // Several outputs at once, each summed as alone: four running sums over its taps, the
        // rest of them added to the first, then the sums in pairs.
        const auto readOutputs = [&] (auto count)
        {
            constexpr int m = decltype (count)::value;
            const float* h[m];
            const float* x[m];
            for (int k = 0; k < m; ++k)
            {
                const int64_t position = (c.nextOutput + k) * step;
                h[k] = coefficients.data() + ((position % phases) * tablePhases / phases) * taps;
                x[k] = c.samples.data() + (position / phases - centre - c.first);
            }
            float a[m][4] {};
            int t = 0;
            for (; t + 4 <= taps; t += 4)
#pragma GCC unroll 16
                for (int k = 0; k < m; ++k)
                    for (int j = 0; j < 4; ++j)
                        a[k][j] += h[k][t + j] * x[k][t + j];
            for (; t < taps; ++t)
                for (int k = 0; k < m; ++k)
                    a[k][0] += h[k][t] * x[k][t];
            float highest = 0.0f;
            for (int k = 0; k < m; ++k)
                highest = std::max (highest, std::abs ((a[k][0] + a[k][1]) + (a[k][2] + a[k][3])));
            c.highest = std::max (c.highest, (double) highest);
            c.nextOutput += m;
        };
        const auto inputOf = [&] (int64_t output) { return output * step / phases; };
        while (inputOf (c.nextOutput + positionsAtOnce - 1) <= lastPosition)
            readOutputs (std::integral_constant<int, positionsAtOnce>());
        while (inputOf (c.nextOutput) <= lastPosition)
            readOutputs (std::integral_constant<int, 1>());
    }
}
