#include "Delivery.h"

#include "ParameterUnits.h"
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace korvel::render
{
    namespace
    {
        constexpr int topOutputStep = gridSteps;   // Output 0 dB

        std::string text (const char* fmt, ...) __attribute__ ((format (printf, 1, 2)));
        std::string text (const char* fmt, ...)
        {
            char buf[256];
            va_list args;
            va_start (args, fmt);
            std::vsnprintf (buf, sizeof buf, fmt, args);
            va_end (args);
            return buf;
        }

        std::string maximizeText (int step) { return displayValue (params::maximize, maximizeValue (step)); }
        std::string outputText (int step) { return displayValue (params::output, gridValue (step)); }

        int stepOf (float value) { return (int) std::lround (value * gridSteps); }

        // Where a search starts: the Maximize gain that would reach the target if nothing were
        // limited. Limiting only ever takes loudness away, so this is rarely too high.
        int firstGuess (double inputLufs, double target, double inputDb, double outDb)
        {
            if (! std::isfinite (inputLufs))
                return maximizeSteps;
            const double db = target - inputLufs - inputDb - outDb;
            return (int) std::lround (params::declarationOf (params::maximize).scale.toNormalised (db) * maximizeSteps);
        }

        // A target as the report and --help state it: met when the loudness lands within +/-T of L.
        std::string targetText (const LoudnessTarget& t) { return text ("target %.1f LUFS (+/-%.2f LU)", t.lufs, t.tolerance); }

        std::string targetMissed (const LoudnessTarget& t, const SearchOutcome& o)
        {
            switch (o.kind)
            {
                case SearchOutcome::tooQuiet:
                    return text ("%s not reachable: even maximize %s gives %.2f LUFS",
                                 targetText (t).c_str(), maximizeText (maximizeSteps).c_str(), o.lufs);
                case SearchOutcome::tooLoud:
                    return text ("%s not reachable: already %.2f LUFS at maximize %s (lower --input or --output)",
                                 targetText (t).c_str(), o.lufs, maximizeText (0).c_str());
                default:
                    return text ("%s not met: nearest is %.2f LUFS at maximize %s",
                                 targetText (t).c_str(), o.lufs, maximizeText (o.step).c_str());
            }
        }

        std::string outputFloorMissed (const LoudnessTarget& t, double lufsAtLowestOutput, int maximizeStep)
        {
            return text ("%s not reachable: even output %s gives %.2f LUFS at maximize %s",
                         targetText (t).c_str(), outputText (0).c_str(), lufsAtLowestOutput, maximizeText (maximizeStep).c_str());
        }

        // A target alone: Maximize by the loudness search at the settings' Output; a file that
        // is louder already at Maximize 0 dB comes down by Output, unless Output was given.
        DeliveryChoice targetAlone (const DeliveryGoal& goal, const MeasureProgramme& measure, const std::vector<float>& settings,
                                    double inputLufs)
        {
            const auto& t = *goal.target;
            const auto loudnessAt = [&] (int step) { return measure (step, std::nullopt, false).lufs; };
            auto outcome = searchMaximize (loudnessAt, t.lufs, t.tolerance,
                                           firstGuess (inputLufs, t.lufs, params::inUnit (params::input, settings[params::input]),
                                                       params::inUnit (params::output, settings[params::output])));

            DeliveryChoice choice;
            choice.maximizeStep = outcome.step;
            choice.renders = outcome.renders;

            if (outcome.kind == SearchOutcome::tooLoud && ! goal.outputGiven)
            {
                const int given = stepOf (settings[params::output]);
                const int step = (int) std::lround (outputStepFor (outputDb (given) + t.lufs - outcome.lufs));
                const double lufs = outcome.lufs + outputDb (std::clamp (step, 0, given)) - outputDb (given);
                if (step >= 0 && std::abs (lufs - t.lufs) <= t.tolerance)
                {
                    choice.outputStep = step;
                    outcome.kind = SearchOutcome::reached;
                    outcome.lufs = lufs;
                }
                else
                {
                    choice.met = false;
                    choice.error = outputFloorMissed (t, lufs, outcome.step);
                }
            }
            else if (outcome.kind != SearchOutcome::reached)
            {
                choice.met = false;
                choice.error = targetMissed (t, outcome);
            }

            choice.search = outcome;
            return choice;
        }

        // A ceiling alone: the settings stay, and Output comes down just enough.
        DeliveryChoice ceilingAlone (double ceiling, const MeasureProgramme& measure, const std::vector<float>& settings,
                                     double marginDb, const KeepRender& keep)
        {
            DeliveryChoice choice;
            const int maximizeStep = stepOf (settings[params::maximize]);
            const auto level = measure (maximizeStep, topOutputStep, true);
            choice.renders = 1;
            if (keep)
                keep (maximizeStep);

            const int given = stepOf (settings[params::output]);
            const double room = ceiling - marginDb - level.truePeakDb;   // the highest Output in dB that keeps under it
            if (outputDb (given) <= room)
                return choice;

            const int step = (int) std::floor (outputStepFor (room) + 1e-9);
            if (step < 0)
            {
                choice.met = false;
                choice.error = text ("ceiling %.1f dBTP not reachable: even output %s leaves a true peak of %.2f dBTP",
                                     ceiling, outputText (0).c_str(), level.truePeakDb + outputDb (0));
                return choice;
            }
            choice.outputStep = step;
            return choice;
        }

        // A target under a ceiling: the least Maximize whose render at Output 0 dB has PLR <= C - L
        // and a loudness of at least L, then the Output that lands on L. When no Maximize can
        // reach L itself, the target is still met within its tolerance: the least Maximize that
        // reaches L - T under the ceiling, with Output as high as the ceiling allows.
        DeliveryChoice targetUnderCeiling (const LoudnessTarget& t, double ceiling, const MeasureProgramme& measure,
                                           const std::vector<float>& settings, double inputLufs, double marginDb,
                                           const KeepRender& keep)
        {
            std::map<int, ProgrammeLevel> measured;
            // Two conditions, each searched on its own line: loudness at least L, PLR at most C - L.
            const auto shortfallsFor = [&] (double lufs)
            {
                return [&, lufs] (int step)
                {
                    auto found = measured.find (step);
                    if (found == measured.end())
                        found = measured.emplace (step, measure (step, topOutputStep, true)).first;
                    const auto& level = found->second;
                    if (! std::isfinite (level.lufs))
                        return Shortfalls { HUGE_VAL, HUGE_VAL };
                    Shortfalls s { lufs - level.lufs, level.truePeakDb - level.lufs - (ceiling - marginDb - lufs) };
                    if (keep && s[0] <= 0.0 && s[1] <= 0.0)
                        keep (step);   // the least step met so far: the search takes it unless it meets a lower one
                    return s;
                };
            };

            const int guess = firstGuess (inputLufs, t.lufs, params::inUnit (params::input, settings[params::input]),
                                          outputDb (topOutputStep));
            auto least = searchLeastMaximize (shortfallsFor (t.lufs), guess);
            if (least.kind == LeastStep::never)
                least = searchLeastMaximize (shortfallsFor (t.lufs - t.tolerance), guess);

            DeliveryChoice choice;
            choice.renders = (int) measured.size();   // each step is rendered once, whichever search asked

            if (least.kind == LeastStep::never)
            {
                // The loudest render that Output (at most 0 dB) can bring under the ceiling.
                int best = least.step;
                double bestLufs = -HUGE_VAL;
                for (const auto& [step, level] : measured)
                    if (const double reachable = level.lufs + std::min (0.0, ceiling - marginDb - level.truePeakDb); reachable > bestLufs)
                    {
                        best = step;
                        bestLufs = reachable;
                    }
                choice.met = false;
                choice.maximizeStep = best;
                choice.error = text ("%s not reachable under %.1f dBTP: the nearest is %.2f LUFS, at maximize %s",
                                     targetText (t).c_str(), ceiling, bestLufs, maximizeText (best).c_str());
                choice.search = SearchOutcome { SearchOutcome::tooQuiet, best, bestLufs, choice.renders };
                return choice;
            }

            const auto level = measured.at (least.step);
            const double highestOutput = std::min (outputDb (topOutputStep), ceiling - marginDb - level.truePeakDb);
            int step = (int) std::lround (outputStepFor (t.lufs - level.lufs));
            while (step >= 0 && outputDb (step) > highestOutput)
                --step;

            const double lufs = level.lufs + outputDb (std::max (step, 0));
            choice.maximizeStep = least.step;
            choice.search = SearchOutcome { SearchOutcome::reached, least.step, lufs, choice.renders };
            if (step < 0)
            {
                choice.met = false;
                choice.error = outputFloorMissed (t, lufs, least.step);
                choice.search->kind = SearchOutcome::tooLoud;
            }
            else if (std::abs (lufs - t.lufs) > t.tolerance)
            {
                choice.met = false;
                choice.error = text ("%s not met under %.1f dBTP: nearest is %.2f LUFS at maximize %s",
                                     targetText (t).c_str(), ceiling, lufs, maximizeText (least.step).c_str());
                choice.search->kind = SearchOutcome::notWithinTolerance;
            }
            else
                choice.outputStep = step;
            return choice;
        }
    }

    double outputDb (int step) { return params::inUnit (params::output, gridValue (step)); }

    double outputStepFor (double db) { return params::declarationOf (params::output).scale.toNormalised (db) * gridSteps; }

    double roundingMarginDb (Encoding encoding, bool dither, double ceilingDbtp)
    {
        // The largest change rounding makes to a sample: half a step, plus one step of triangular
        // dither; a float keeps 24 significant bits of the peak itself. The true-peak meter
        // interpolates between samples, which can enlarge such an error: twice its size is left
        // for that, and the file as written is measured anyway.
        const double ceiling = std::pow (10.0, ceilingDbtp / 20.0);
        const double error = encoding == Encoding::float32 ? ceiling * std::ldexp (1.0, -24)
                                                           : (dither ? 1.5 : 0.5) * std::ldexp (1.0, 1 - bitsOf (encoding));
        constexpr double interpolationGain = 2.0;
        return korvel::gain::factorToDb (1.0 + interpolationGain * error / ceiling);
    }

    DeliveryChoice chooseDelivery (const DeliveryGoal& goal, const MeasureProgramme& measure, const std::vector<float>& settings,
                                   double inputLufs, double marginDb, const KeepRender& keep)
    {
        if (goal.target && goal.ceilingDbtp)
            return targetUnderCeiling (*goal.target, *goal.ceilingDbtp, measure, settings, inputLufs, marginDb, keep);
        if (goal.ceilingDbtp)
            return ceilingAlone (*goal.ceilingDbtp, measure, settings, marginDb, keep);
        if (goal.target)
            return targetAlone (goal, measure, settings, inputLufs);
        return {};
    }
}
