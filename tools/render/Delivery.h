#pragma once

#include "AudioFile.h"
#include "LoudnessSearch.h"
#include "RenderOptions.h"

#include <functional>
#include <optional>
#include <string>

// Chooses Maximize and Output for what a master must meet: a loudness target, a true-peak
// ceiling, or both, measured over a programme (one file, or an album gated together).
//
// It relies on Output being the plug-in's last stage, a plain gain after every non-linear one
// (only the flush of values below the silence floor follows it): moving Output by x dB moves the
// render's loudness and true peak by the same x dB. So the peak-to-loudness ratio (PLR, true
// peak minus loudness) depends on the other settings alone, and a target L under a ceiling C is
// reachable exactly when some Maximize gives PLR <= C - L and a loudness of at least L at Output
// 0 dB; Output then takes the rest.
namespace korvel::render
{
    struct DeliveryGoal
    {
        std::optional<LoudnessTarget> target;
        std::optional<double> ceilingDbtp;
        bool outputGiven = false;   // the user set Output: only Maximize may move for a target
    };

    // Why a delivery refuses monitor mode, which takes the Maximize gain off again after limiting.
    inline constexpr const char* monitorNotDeliverable = "monitor mode cannot be delivered (it takes the Maximize gain off again)";

    struct ProgrammeLevel
    {
        double lufs;         // integrated, over the whole programme
        double truePeakDb;   // the highest of its files
    };

    // Renders the programme at a Maximize step and, when given, an Output step (else the
    // settings' own Output), and measures it; the true peak only when asked.
    using MeasureProgramme = std::function<ProgrammeLevel (int maximizeStep, std::optional<int> outputStep, bool truePeak)>;

    struct DeliveryChoice
    {
        bool met = true;                  // false: the goal cannot be met; error says why
        std::string error;
        std::optional<int> maximizeStep;  // none: the settings' own
        std::optional<int> outputStep;
        std::optional<SearchOutcome> search;   // a loudness target's search: its step, predicted loudness, renders
        int renders = 0;                  // renders made to choose
    };

    // Told that the render just made at a Maximize step meets the goal and is the one the
    // delivery takes unless a later render replaces it, so the file can be written from it.
    using KeepRender = std::function<void (int maximizeStep)>;

    // settings: the eleven values the render starts from; inputLufs: the programme's loudness
    // before processing (where a search starts); marginDb: room left under the ceiling for the
    // final rounding and dither.
    DeliveryChoice chooseDelivery (const DeliveryGoal&, const MeasureProgramme&, const std::vector<float>& settings,
                                   double inputLufs, double marginDb, const KeepRender& keep = {});

    // How much the final rounding to the file's samples (and its dither) can raise a true peak
    // that sits at ceilingDbtp, in dB.
    double roundingMarginDb (Encoding, bool dither, double ceilingDbtp);

    // Output's dB at a grid step, and the grid step nearest a dB value (unclamped).
    double outputDb (int step);
    double outputStepFor (double db);
}
