#include "FileRender.h"

#include "ParameterUnits.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>

namespace korvel::render
{
    namespace
    {
        // Fills in the format and depth the output gets, or says why it cannot be written.
        Outcome resolveFormat (const FileJob& job, const AudioFileInfo& info, FileResult& result)
        {
            result.container = job.container.value_or (info.container);

            if (job.encoding)
                result.encoding = *job.encoding;
            else if (info.encoding && canHold (result.container, *info.encoding))
                result.encoding = *info.encoding;
            else
                result.encoding = Encoding::pcm24;

            if (! libraryWrites (result.container))
                return Outcome::failure ("cannot write " + containerName (result.container)
                                         + " files: this build has no codec for them (choose --format wav or aiff)");
            if (! canHold (result.container, result.encoding))
                return Outcome::failure (containerName (result.container) + " cannot hold " + encodingName (result.encoding)
                                         + "-bit samples (FLAC holds 16 or 24 bits; choose --format or --bits)");
            return {};
        }

        // Where the search starts: the Maximize gain that would reach the target if nothing
        // were limited. Limiting only ever takes loudness away, so this is rarely too high.
        int firstGuess (double inputLufs, double target, const std::vector<float>& values)
        {
            if (! std::isfinite (inputLufs))
                return maximizeSteps;
            using params::inUnit;
            const double db = target - inputLufs - inUnit (params::input, values[params::input])
                            - inUnit (params::output, values[params::output]);
            return (int) std::lround (params::declarationOf (params::maximize).scale.toNormalised (db) * maximizeSteps);
        }

        std::string targetMissedMessage (const TargetReport& t)
        {
            char buf[200];
            const auto maximizeAt = [] (float v) { return displayValue (params::maximize, v); };
            switch (t.outcome.kind)
            {
                case SearchOutcome::tooQuiet:
                    std::snprintf (buf, sizeof buf, "target %.1f LUFS not reachable: even maximize %s gives %.2f LUFS",
                                   t.lufs, maximizeAt (1.0f).c_str(), t.outcome.lufs);
                    break;
                case SearchOutcome::tooLoud:
                    std::snprintf (buf, sizeof buf, "target %.1f LUFS not reachable: already %.2f LUFS at maximize %s "
                                   "(lower --input or --output)", t.lufs, t.outcome.lufs, maximizeAt (0.0f).c_str());
                    break;
                default:
                    std::snprintf (buf, sizeof buf, "target %.1f LUFS not met within %.2f LU: nearest is %.2f LUFS at maximize %s",
                                   t.lufs, t.tolerance, t.outcome.lufs, maximizeAt (maximizeValue (t.outcome.step)).c_str());
                    break;
            }
            return buf;
        }
    }

    FileResult renderFile (const FileJob& job, const ProcessorSettings& settings, FileProgress& progress)
    {
        FileResult result;
        result.input = job.input;
        result.output = job.output;
        result.dither = job.dither;

        const auto fail = [&] (int status, std::string message)
        {
            result.status = status;
            result.error = std::move (message);
            progress.finished = true;
            return result;
        };

        AudioFileReader reader;
        if (const auto opened = reader.open (job.input); opened.failed())
            return fail (exitBadInput, opened.error());

        const auto& info = reader.info();
        result.info = info;
        progress.totalFrames = info.frames;

        if (const auto resolved = resolveFormat (job, info, result); resolved.failed())
            return fail (exitBadInput, resolved.error());

        std::optional<float> maximize;

        if (job.target)
        {
            progress.searching = true;

            // The input's loudness gives the search its starting point.
            LoudnessMeter inputMeter (info.channels, info.sampleRate, LoudnessMeter::Detail::integratedOnly);
            std::vector<float> buffer (4096 * (size_t) info.channels);
            reader.rewind();
            while (const int n = reader.read (buffer.data(), 4096))
                inputMeter.add (buffer.data(), (size_t) n);

            const auto defaults = parameterValues (*makeProcessor (settings, info.channels, info.sampleRate));

            Outcome passOutcome;
            const auto loudnessAt = [&] (int step) -> double
            {
                progress.framesDone = 0;
                ++progress.pass;
                auto processor = makeProcessor (settings, info.channels, info.sampleRate, maximizeValue (step));
                LoudnessMeter meter (info.channels, info.sampleRate, LoudnessMeter::Detail::integratedOnly);
                if (auto pass = renderPass (reader, *processor, settings.blockSize, { nullptr, &meter, nullptr, nullptr, &progress.framesDone });
                    pass.failed() && ! passOutcome.failed())
                    passOutcome = pass;
                return meter.figures().integratedLufs;
            };

            const auto outcome = searchMaximize (loudnessAt, job.target->lufs, job.target->tolerance,
                                                 firstGuess (inputMeter.figures().integratedLufs, job.target->lufs, defaults));
            result.target = TargetReport { job.target->lufs, job.target->tolerance, outcome };
            progress.searching = false;

            if (passOutcome.failed())
                return fail (exitFailed, passOutcome.error());

            maximize = maximizeValue (outcome.step);
        }

        // A missed target still reports the settings of the nearest render.
        auto processor = makeProcessor (settings, info.channels, info.sampleRate, maximize);
        result.parameters = parameterValues (*processor);
        if (result.target && result.target->outcome.kind != SearchOutcome::reached)
            return fail (exitTargetMissed, targetMissedMessage (*result.target));

        AudioFileWriter writer (result.container, result.encoding, job.dither);
        if (const auto opened = writer.open (job.output, info.channels, info.sampleRate); opened.failed())
            return fail (exitFailed, opened.error());

        LoudnessMeter before (info.channels, info.sampleRate), after (info.channels, info.sampleRate);
        GainReductionMeter gainReduction (info.channels, info.sampleRate, result.parameters);
        progress.framesDone = 0;
        ++progress.pass;

        if (const auto pass = renderPass (reader, *processor, settings.blockSize,
                                          { &before, &after, &gainReduction, &writer, &progress.framesDone });
            pass.failed())
            return fail (exitFailed, pass.error());

        if (const auto committed = writer.commit(); committed.failed())
            return fail (exitFailed, committed.error());

        result.before = before.figures();
        result.after = after.figures();
        result.maxGainReductionDb = gainReduction.largestDb();
        result.clippedSamples = writer.clippedSamples();
        progress.finished = true;
        return result;
    }
}
