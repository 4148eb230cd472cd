/*
 * Renders a programme of one or more files with one shared setting, through a ProgrammeRender
 * whose run() goes in order: open every input, optionally search Maximize and Output steps for a
 * loudness target or true-peak ceiling by rendering and measuring without writing, write every
 * file to a temporary output and check the written figures against the goal, then commit the files
 * and presets. Each file is a Track that holds its reader, writer, meters, processor and any kept
 * search render, and writes its result and progress through references into the caller's objects.
 * Parallel passes run one track per worker, and each worker touches only its own track. Errors are
 * gathered per track in passOutcome and checked only after each pass, and a read or render failure
 * in any track marks every track failed.
 */
#include "FileRender.h"

#include "Parallel.h"
#include "ParameterUnits.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "StateFile.h"

#include <array>
#include <cmath>
#include <memory>
#include <thread>

namespace korvel::render
{
    namespace
    {
        // Fills in the format and depth the output gets, or says why it cannot be written.
        Outcome resolveFormat (const FileJob& job, const AudioFileInfo& info, FileResult& result)
        {
            // The format asked for, else the input's own container.
            result.container = job.container.value_or (info.container);

            // The depth asked for, else the input's depth if the chosen container can hold it,
            // else 24-bit; an input depth that does not fit therefore falls back to pcm24 instead
            // of failing.
            if (job.encoding)
                result.encoding = *job.encoding;
            else if (info.encoding && canHold (result.container, *info.encoding))
                result.encoding = *info.encoding;
            else
                result.encoding = Encoding::pcm24;

            // Checked before depth, so a container with no codec is reported as such and not as a
            // depth problem.
            if (! libraryWrites (result.container))
                return Outcome::failure ("cannot write " + containerName (result.container)
                                         + " files: this build has no codec for them (choose --format "
                                         + containerNames (supportedContainers(), false, ", ", " or ") + ")");
            if (! canHold (result.container, result.encoding))
                return Outcome::failure (containerName (result.container) + " cannot hold " + encodingName (result.encoding)
                                         + "-bit samples (" + encodingLimit (result.container) + "; choose --format or --bits)");
            return {};
        }

        // One file of the programme: its job, its reader, and what the final pass leaves for the report.
        struct Track
        {
            // Holds references to the caller's job, result and progress, which must outlive the
            // Track.
            Track (const FileJob& j, FileResult& r, FileProgress& p) : job (j), result (r), progress (p) {}

            const FileJob& job;
            FileResult& result;
            FileProgress& progress;
            AudioFileReader reader;
            std::unique_ptr<AudioFileWriter> writer;
            std::unique_ptr<LoudnessMeter> before, after;   // before: taken by the first pass over the file
            std::unique_ptr<KorvelAudioProcessor> processor;
            std::unique_ptr<KeptOutput> latest;   // the last search render, while the search may still take it
            std::unique_ptr<KeptOutput> chosen;   // the search render the delivery takes so far
            // The first failure of the latest pass over this file; later failures in the same pass
            // do not overwrite it.
            Outcome passOutcome;

            int channels() const { return reader.info().channels; }
            double sampleRate() const { return reader.info().sampleRate; }

            void fail (int status, std::string message)
            {
                result.status = status;
                result.error = std::move (message);
                // Marking the file finished lets the progress display stop waiting on it.
                progress.finished = true;
            }
        };

        // Output is a plain factor at the end of the engine: on, and not taking the Maximize
        // gain off again (monitor mode).
        bool outputIsPlainGain (const std::vector<float>& values)
        {
            // Output acts as a plain factor only when the engine is enabled and monitor mode is
            // off.
            return params::isOn (values[params::enable]) && ! params::isOn (values[params::monitor]);
        }

        // A render with Output at a factor of exactly 1 can be kept, and replayed at any Output.
        std::unique_ptr<KeptOutput> keeperFor (const KorvelAudioProcessor& processor)
        {
            auto values = parameterValues (processor);
            // Only a render made at an Output gain of exactly 1 is kept, so a replay can apply the
            // final gain to the unscaled samples.
            if (! outputIsPlainGain (values) || processor.dsp->outputGain (values[params::output]) != 1.0)
                return nullptr;
            return std::make_unique<KeptOutput> (std::move (values));
        }

        // Whether a kept render had the settings of values in all but Output.
        bool replays (const KeptOutput* kept, const std::vector<float>& values)
        {
            // A kept render that is not complete, or a setting where Output is not a plain factor,
            // is never replayed.
            if (kept == nullptr || ! kept->complete() || ! outputIsPlainGain (values))
                return false;
            // Every parameter except Output must match exactly, compared as stored floats.
            for (size_t i = 0; i < values.size(); ++i)
                if (i != (size_t) params::output && kept->parameters()[i] != values[i])
                    return false;
            return true;
        }

        class ProgrammeRender
        {
        public:
            ProgrammeRender (const Programme& p, const DeliveryGoal& g, const ProcessorSettings& s,
                             const std::vector<FileProgress*>& progress, int threads, ProgrammeResult& r)
                : programme (p), goal (g), settings (s), threadCount (threads), result (r)
            {
                // Sized before any references are taken, because Tracks hold references into these
                // elements and resizing later would leave them dangling.
                result.files.resize (programme.files.size());
                for (size_t i = 0; i < programme.files.size(); ++i)
                {
                    auto& f = result.files[i];
                    f.input = programme.files[i].input;
                    f.output = programme.files[i].output;
                    f.dither = programme.files[i].dither;
                    // progress must have an entry for each file, since every entry is dereferenced
                    // here.
                    tracks.push_back (std::make_unique<Track> (programme.files[i], f, *progress[i]));
                }
            }

            void run()
            {
                if (! open())
                    return;

                // The settings' own values, taken from a processor at the first file's channel
                // count and rate; the search starts from these.
                const auto startValues = parameterValues (*makeProcessor (settings, tracks[0]->channels(), tracks[0]->sampleRate()));
                DeliveryChoice choice;
                // Without a target or a ceiling no search runs and choice keeps its defaults.
                if (goal.target || goal.ceilingDbtp)
                {
                    for (auto& t : tracks)
                        t->progress.searching = true;
                    // chooseDelivery calls measure to render and measure the programme at
                    // candidate steps, and calls keep to mark a render for delivery; input
                    // loudness is measured only when there is a target.
                    choice = chooseDelivery (goal, [this] (int m, std::optional<int> o, bool tp) { return measure (m, o, tp); },
                                             startValues, goal.target ? inputLoudness() : -HUGE_VAL, marginDb(),
                                             [this] (int m) { keep (m); });
                    for (auto& t : tracks)
                        t->progress.searching = false;
                    result.searchRenders = choice.renders;
                    // A failed or cancelled search pass stops the run before anything is written.
                    if (passFailed())
                        return;
                }

                maximize = choice.maximizeStep;
                output = choice.outputStep;
                // The target report is filled in only when the search produced an outcome.
                if (choice.search)
                    for (auto& t : tracks)
                        t->result.target = TargetReport { goal.target->lufs, goal.target->tolerance, *choice.search };

                // A missed goal writes nothing, but still fills in each file's parameters at the
                // nearest steps so the report can show them.
                if (! choice.met)
                {
                    // A missed goal still reports the settings of the nearest render.
                    for (auto& t : tracks)
                    {
                        t->result.parameters = parameterValues (*makeProcessor (settings, t->channels(), t->sampleRate(), maximizeOverride(), outputOverride()));
                        t->fail (exitTargetMissed, choice.error);
                    }
                    return;
                }

                // Presets are written and files committed only once the written output has passed
                // its checks.
                if (writeVerified())
                    finish();
            }

        private:
            // Opens every input; an album with a file that cannot be read is not rendered at all.
            bool open()
            {
                std::string firstBad;
                for (auto& t : tracks)
                {
                    auto opened = t->reader.open (t->job.input);
                    if (! opened.failed())
                    {
                        t->result.info = t->reader.info();
                        t->progress.totalFrames = t->reader.info().frames;
                        // The format is resolved only for an input that opened, and a format that
                        // cannot be written counts as bad input too.
                        opened = resolveFormat (t->job, t->reader.info(), t->result);
                    }
                    if (opened.failed())
                    {
                        t->fail (exitBadInput, opened.error());
                        // Only the first bad file is recorded, so the message for every other file
                        // names one file.
                        firstBad = firstBad.empty() ? t->job.input : firstBad;
                    }
                }

                if (firstBad.empty())
                    return true;
                // Files that failed on their own keep their own message; the rest are failed with
                // the name of the first bad file.
                for (auto& t : tracks)
                    if (t->result.status == exitOk)
                        t->fail (exitBadInput, "not rendered: the album's file " + firstBad + " cannot be");
                return false;
            }

            std::optional<float> maximizeOverride() const
            {
                // Converts a grid step into a parameter value; no step leaves the setting's own
                // value in place.
                return maximize ? std::optional<float> (maximizeValue (*maximize)) : std::nullopt;
            }

            std::optional<float> outputOverride() const
            {
                return output ? std::optional<float> (gridValue (*output)) : std::nullopt;
            }

            // The programme's loudness before processing, where a target's search starts.
            double inputLoudness()
            {
                // The meters are held by unique_ptr so the pointers gathered in all stay valid
                // while the vector grows.
                std::vector<std::unique_ptr<LoudnessMeter>> meters;
                std::vector<const LoudnessMeter*> all;
                for (auto& t : tracks)
                {
                    meters.push_back (std::make_unique<LoudnessMeter> (t->channels(), t->sampleRate(), LoudnessMeter::Detail::integratedOnly));
                    std::vector<float> buffer (4096 * (size_t) t->channels());
                    // Rewinds first because an earlier pass may have left the reader partway
                    // through; read returns 0 at the end, which ends the loop.
                    t->reader.rewind();
                    while (const int n = t->reader.read (buffer.data(), 4096))
                        meters.back()->add (buffer.data(), (size_t) n);
                    all.push_back (meters.back().get());
                }
                // Measures the files together as one programme, not as an average of per-file
                // figures.
                return LoudnessMeter::together (all).integratedLufs;
            }

            // Room under the ceiling for the final rounding: the most any of the files needs.
            double marginDb() const
            {
                // The largest margin any file needs, because one Output applies to every file.
                double margin = 0.0;
                if (goal.ceilingDbtp)
                    for (const auto& t : tracks)
                        margin = std::max (margin, roundingMarginDb (t->result.encoding, t->job.dither, *goal.ceilingDbtp));
                return margin;
            }

            // Renders every file at the settings and measures the programme, without writing.
            ProgrammeLevel measure (int maximizeStep, std::optional<int> outputStep, bool truePeak)
            {
                // Full detail, including true peak, is measured only when the caller asks for it.
                const auto detail = truePeak ? LoudnessMeter::Detail::full : LoudnessMeter::Detail::integratedOnly;
                std::vector<std::unique_ptr<LoudnessMeter>> meters (tracks.size());
                // Recorded so keep can tell whether the render it is asked for is the one just
                // made.
                latestStep = maximizeStep;
                parallelFor (tracks.size(), threadCount, [&] (size_t i)
                {
                    auto& t = *tracks[i];
                    t.progress.framesDone = 0;
                    ++t.progress.pass;
                    auto processor = makeProcessor (settings, t.channels(), t.sampleRate(), maximizeValue (maximizeStep),
                                                    outputStep ? std::optional<float> (gridValue (*outputStep)) : std::nullopt);
                    meters[i] = std::make_unique<LoudnessMeter> (t.channels(), t.sampleRate(), detail);
                    // The first pass over the file also takes the report's figures of the input.
                    const bool first = t.before == nullptr;
                    if (first)
                        t.before = std::make_unique<LoudnessMeter> (t.channels(), t.sampleRate());
                    // Renders without an Output step give no keeper, so latest is cleared for
                    // them.
                    t.latest = outputStep ? keeperFor (*processor) : nullptr;   // only a ceiling's renders give Output a step, and are kept
                    if (auto pass = renderPass (t.reader, *processor, settings.blockSize,
                                                { first ? t.before.get() : nullptr, meters[i].get(), nullptr, nullptr, &t.progress.framesDone,
                                                  coreToSpare(), &t.progress.cancel, t.latest.get() });
                        pass.failed() && ! t.passOutcome.failed())
                        t.passOutcome = pass;
                });

                const auto figures = LoudnessMeter::together (pointers (meters));
                return { figures.integratedLufs, figures.truePeakDb };
            }

            // The delivery takes the render just made at this Maximize step, unless a later one
            // replaces it.
            void keep (int maximizeStep)
            {
                // A request for any step other than the latest render's is ignored, because latest
                // holds that other step's samples.
                if (maximizeStep != latestStep)
                    return;
                for (auto& t : tracks)
                    if (t->latest != nullptr)
                        t->chosen = std::move (t->latest);
            }

            // More threads than files: each file's meters can read on a core of their own.
            bool coreToSpare() const
            {
                // A thread count of zero or less means one thread per hardware core, and at least
                // one when the core count is unknown; for example, 8 cores and 3 files leave a
                // core to spare.
                const int threads = threadCount > 0 ? threadCount : (int) std::max (1u, std::thread::hardware_concurrency());
                return threads > (int) tracks.size();
            }

            static std::vector<const LoudnessMeter*> pointers (const std::vector<std::unique_ptr<LoudnessMeter>>& meters)
            {
                std::vector<const LoudnessMeter*> out;
                for (const auto& m : meters)
                    out.push_back (m.get());
                return out;
            }

            bool passFailed()
            {
                bool failed = false;
                for (auto& t : tracks)
                    failed |= t->passOutcome.failed();
                if (failed)
                    for (auto& t : tracks)
                        t->fail (exitFailed, t->passOutcome.failed() ? t->passOutcome.error() : "not written: another file of the album failed");
                return failed;
            }

            // The final pass of every file into its temporary output, measured as written: the
            // search render the delivery chose, replayed at the Output chosen, when there is one
            // (the same samples, without processing again), else a render.
            void renderFinal()
            {
                // Atomic because several workers may set it at once.
                std::atomic<bool> rendered { false };
                parallelFor (tracks.size(), threadCount, [&] (size_t i)
                {
                    auto& t = *tracks[i];
                    t.processor = makeProcessor (settings, t.channels(), t.sampleRate(), maximizeOverride(), outputOverride());
                    t.result.parameters = parameterValues (*t.processor);
                    // Replays the chosen render only if it matches every setting but Output,
                    // scaling the kept samples by the final Output gain.
                    if (replays (t.chosen.get(), t.result.parameters))
                    {
                        const double gain = t.processor->dsp->outputGain (t.result.parameters[params::output]);
                        finalPass (t, [&] (const PassSinks& sinks) { return replayPass (t.reader, *t.chosen, gain, settings.blockSize, sinks); });
                        // A replay that succeeded, or that failed for any reason other than an
                        // unreadable kept render, ends this file's work.
                        if (t.passOutcome.error() != keptUnreadable)
                            return;
                        t.chosen.reset();   // it could not be read back whole: render after all
                        t.passOutcome = {};
                    }
                    rendered = true;
                    finalPass (t, [&] (const PassSinks& sinks) { return renderPass (t.reader, *t.processor, settings.blockSize, sinks); });
                });
                // Counts one render of the programme per call if any file was rendered, not one
                // per file; every retry in writeVerified can add one.
                result.finalRenders += rendered ? 1 : 0;
            }

            // One pass into a new temporary output, with the meters for the report.
            template <typename Pass>
            void finalPass (Track& t, Pass&& pass)
            {
                t.writer = std::make_unique<AudioFileWriter> (t.result.container, t.result.encoding, t.job.dither);
                // If the output cannot be opened, the pass is not run and the opening error
                // becomes the file's outcome.
                if (const auto opened = t.writer->open (t.job.output, t.channels(), t.sampleRate()); opened.failed())
                {
                    t.passOutcome = opened;
                    return;
                }

                // Measures the input only if no search pass has already done so.
                const bool measureBefore = t.before == nullptr;
                if (measureBefore)
                    t.before = std::make_unique<LoudnessMeter> (t.channels(), t.sampleRate());
                t.after = std::make_unique<LoudnessMeter> (t.channels(), t.sampleRate());
                GainReductionMeter gainReduction (t.channels(), t.sampleRate(), t.result.parameters);
                t.progress.framesDone = 0;
                ++t.progress.pass;
                t.passOutcome = pass (PassSinks { measureBefore ? t.before.get() : nullptr, t.after.get(), &gainReduction, t.writer.get(),
                                                  &t.progress.framesDone, coreToSpare(), &t.progress.cancel });
                t.result.maxGainReductionDb = gainReduction.largestDb();
                t.result.clippedSamples = t.writer->clippedSamples();
                // A failed pass's partial input figures are dropped, so they are never reported as
                // if they were whole.
                if (measureBefore && t.passOutcome.failed())
                    t.before.reset();
            }

            // Writes the files, and checks them as written against the goal: a ceiling the
            // rounding broke after all is met by lowering Output a little more and writing again.
            bool writeVerified()
            {
                // Makes at most three attempts: the first write and up to two retries at a lower
                // Output.
                for (int attempt = 0;; ++attempt)
                {
                    renderFinal();
                    if (passFailed())
                        return false;

                    std::vector<const LoudnessMeter*> afters;
                    for (auto& t : tracks)
                        afters.push_back (t->after.get());
                    const auto figures = LoudnessMeter::together (afters);

                    if (goal.ceilingDbtp && figures.truePeakDb > *goal.ceilingDbtp)
                    {
                        // The step in use: the chosen one, else the setting's own Output value
                        // scaled to the grid and rounded.
                        const int current = output.value_or ((int) std::lround (tracks[0]->result.parameters[params::output] * gridSteps));
                        // Lowers Output by the overshoot in grid steps, rounded up and at least
                        // one; an overshoot worth 1.3 steps lowers it by 2.
                        const int lower = current - std::max (1, (int) std::ceil (outputStepFor (figures.truePeakDb) - outputStepFor (*goal.ceilingDbtp)));
                        if (attempt < 2 && lower >= 0)
                        {
                            output = lower;
                            continue;
                        }
                        return missed ("ceiling %.1f dBTP not met: the file as written peaks at %.2f dBTP", { *goal.ceilingDbtp, figures.truePeakDb });
                    }

                    // The target is checked again only when a ceiling or a chosen Output may have
                    // moved the level away from what the search measured.
                    if (goal.target && (goal.ceilingDbtp || output) && std::abs (figures.integratedLufs - goal.target->lufs) > goal.target->tolerance)
                        return missed ("target %.1f LUFS (+/-%.2f LU) not met: the file as written measures %.2f LUFS",
                                       { goal.target->lufs, goal.target->tolerance, figures.integratedLufs });

                    // Album figures are the written files measured together.
                    if (programme.album)
                        result.album = figures;
                    return true;
                }
            }

            // Formats the message with up to three values, with any unused ones ignored, and drops
            // every writer, so nothing is committed.
            bool missed (const char* fmt, std::array<double, 3> v)
            {
                // snprintf truncates a longer message to fit the buffer.
                char message[200];
                std::snprintf (message, sizeof message, fmt, v[0], v[1], v[2]);
                for (auto& t : tracks)
                {
                    t->writer.reset();
                    t->fail (exitTargetMissed, message);
                }
                return false;
            }

            // Moves the files into place, writes the presets and fills in the report.
            void finish()
            {
                const bool reportDelivery = goal.ceilingDbtp || programme.album || output || ! programme.preset.empty()
                                         || ! programme.files[0].preset.empty();
                for (auto& t : tracks)
                {
                    // A failed commit fails only this file; the others are still committed.
                    if (const auto committed = t->writer->commit(); committed.failed())
                    {
                        t->fail (exitFailed, committed.error());
                        continue;
                    }
                    t->result.before = t->before->figures();
                    t->result.after = t->after->figures();
                    if (reportDelivery)
                        t->result.delivery = DeliveryReport { goal.ceilingDbtp, params::inUnit (params::maximize, t->result.parameters[params::maximize]),
                                                              params::inUnit (params::output, t->result.parameters[params::output]) };
                    const auto& preset = programme.album ? programme.preset : t->job.preset;
                    // An album's preset is saved once, from the first track; otherwise each file
                    // saves its own preset, if it has one.
                    if (! preset.empty() && (! programme.album || t == tracks.front()))
                    {
                        juce::MemoryBlock state;
                        t->processor->getStateInformation (state);
                        const auto* bytes = static_cast<const char*> (state.getData());
                        if (const auto saved = saveVst3Preset (preset, std::vector<char> (bytes, bytes + state.getSize())); saved.failed())
                        {
                            t->fail (exitFailed, saved.error());
                            continue;
                        }
                    }
                    // Also records an empty preset, which means none was written.
                    t->result.preset = preset;
                    t->progress.finished = true;
                }
            }

            const Programme& programme;
            const DeliveryGoal& goal;
            const ProcessorSettings& settings;
            const int threadCount;
            ProgrammeResult& result;
            std::vector<std::unique_ptr<Track>> tracks;
            std::optional<int> maximize, output;   // grid steps the goal chose; none: the settings' own
            int latestStep = -1;                   // the Maximize step of the last search render
        };
    }

    ProgrammeResult renderProgramme (const Programme& programme, const DeliveryGoal& goal, const ProcessorSettings& settings,
                                     const std::vector<FileProgress*>& progress, int threads)
    {
        ProgrammeResult result;
        // Runs on a temporary object, which fills in result through its reference.
        ProgrammeRender (programme, goal, settings, progress, threads, result).run();
        return result;
    }
}
