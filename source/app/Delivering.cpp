/*
 * Builds the requests the app gives a RenderJob, each a FileJob made from the song's path and the
 * chosen format, with processor settings that carry the saved state and the default block size.
 * masteringRequest adds a loudness goal, writes to a scratch file that is removed once measured,
 * and refuses while Monitor is on. exportRequest refuses to write over the song's own file unless
 * allowed. After a master, applyChoice moves Maximize and Output to the grid values the renderer
 * chose.
 */
#include "Delivering.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "RenderOptions.h"

#include <cmath>
#include <filesystem>

namespace korvel::app
{
    namespace
    {
        render::FileJob jobFor (const Song& song, const std::string& output, const ExportFormat& format)
        {
            render::FileJob job;
            job.input = song.path;
            job.output = output;
            job.container = format.container;
            job.encoding = format.encoding;
            job.dither = format.dither;
            return job;
        }

        // Compares the files rather than the strings, so two spellings of one path still match;
        // with the error-code overload any failure, such as a destination not yet created, gives
        // false instead of throwing.
        bool sameFile (const std::string& a, const std::string& b)
        {
            std::error_code ec;
            return std::filesystem::equivalent (std::filesystem::u8path (a), std::filesystem::u8path (b), ec);
        }
    }

    Goal goalOf (const render::DeliveryTarget& target)
    {
        return { target.lufs, target.ceilingDbtp };
    }

    // Copies the bytes out of the MemoryBlock, so the request owns its state apart from the
    // processor.
    std::vector<char> stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* bytes = static_cast<const char*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    Prepared masteringRequest (const Song& song, const Goal& goal, const ExportFormat& format, std::vector<char> state,
                               const std::string& scratchPath)
    {
        // The goal takes the renderer's default tolerance, the settings take the given state, and
        // the final true marks the scratch file for removal.
        RenderRequest request { jobFor (song, scratchPath, format),
                                { render::LoudnessTarget { goal.lufs, render::defaultToleranceLu }, goal.ceilingDbtp, false },
                                { std::move (state), {}, render::ProcessorSettings {}.blockSize },
                                true };
        // A processor built from the request's own settings, at the song's channels and rate, so
        // the Monitor check reads the state the render will use.
        const auto values = render::parameterValues (*render::makeProcessor (request.settings, song.info.channels, song.info.sampleRate));
        if (params::isOn (values[params::monitor]))
            return { std::nullopt, std::string (render::monitorNotDeliverable) + ": switch Monitor off to master" };
        return { std::move (request), {} };
    }

    Prepared exportRequest (const Song& song, const std::string& destination, const ExportFormat& format, std::vector<char> state,
                            bool overwriteSource)
    {
        if (! overwriteSource && sameFile (song.path, destination))
            return { std::nullopt, "the export would replace the song itself: choose another name" };
        // No goal is given and the output is kept.
        return { RenderRequest { jobFor (song, destination, format), {}, { std::move (state), {}, render::ProcessorSettings {}.blockSize } }, {} };
    }

    void applyChoice (juce::AudioProcessor& processor, const render::FileResult& result)
    {
        if (result.parameters.empty())
            return;
        // The very grid value the renderer set, so the face's render is the renderer's; a knob
        // already on the chosen step stays exactly as it is.
        const auto stepOf = [] (float value) { return (int) std::lround (value * render::gridSteps); };
        auto& parameters = processor.getParameters();
        // The same index reaches both the renderer's parameter list and the processor's, so the
        // two must keep one order.
        for (const int index : { (int) params::maximize, (int) params::output })
        {
            const int step = stepOf (result.parameters[(size_t) index]);
            auto* p = parameters[index];
            if (step == stepOf (p->getValue()))   // the grid's 0..1 is the knobs' normalised range
                continue;
            // The gesture brackets the change, so the host records it as one user move.
            p->beginChangeGesture();
            p->setValueNotifyingHost (render::gridValue (step));
            p->endChangeGesture();
        }
    }

    std::string extensionFor (const Song& song, const ExportFormat& format)
    {
        // The chosen container, or the song's own when none was chosen.
        return render::defaultExtension (format.container.value_or (song.info.container));
    }
}
