#pragma once

#include "DeliveryTargets.h"
#include "RenderJob.h"
#include "Song.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>
#include <vector>

// What the app asks of the renderer: a master for a target (the search, written to a scratch
// file whose figures are then shown) and an export of the song at the face's settings.
namespace korvel::app
{
    // The file an export writes: a container and depth, or the song's own when not chosen, as
    // korvel-render decides them.
    struct ExportFormat
    {
        std::optional<render::Container> container;
        std::optional<render::Encoding> encoding;
        bool dither = true;
    };

    // A loudness and a true-peak ceiling, from the renderer's table or typed in.
    struct Goal
    {
        double lufs, ceilingDbtp;
    };

    Goal goalOf (const render::DeliveryTarget&);

    // The processor's saved state: what every render of the app starts from.
    std::vector<char> stateOf (juce::AudioProcessor&);

    // A request, or why there is none (one line for the window).
    struct Prepared
    {
        std::optional<RenderRequest> request;
        std::string error;
    };

    // The search for the goal, writing to scratchPath in the format the export will have (the
    // room left under the ceiling depends on it); the job removes the file once measured.
    Prepared masteringRequest (const Song&, const Goal&, const ExportFormat&, std::vector<char> state,
                               const std::string& scratchPath);

    // An export to destination at the given state. Writing over the song's own file needs
    // overwriteSource (the user said yes).
    Prepared exportRequest (const Song&, const std::string& destination, const ExportFormat&, std::vector<char> state,
                            bool overwriteSource);

    // Moves the processor's Maximize and Output to what a master chose, as a user would turn them.
    void applyChoice (juce::AudioProcessor&, const render::FileResult&);

    // The extension a file of the format gets, ".wav" and so on.
    std::string extensionFor (const Song&, const ExportFormat&);
}
