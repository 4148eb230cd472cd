#include "LoudnessSearch.h"

#include <algorithm>
#include <cmath>

namespace korvel::render
{
    namespace
    {
        // Grid steps lo < hi whose measures lie below and at or above a goal.
        struct Bracket
        {
            int lo, hi;
            double loValue, hiValue;

            // A step below the goal becomes the low end, any other the high end.
            void narrow (int step, double value, double goal)
            {
                if (value < goal)
                {
                    lo = step;
                    loValue = value;
                }
                else
                {
                    hi = step;
                    hiValue = value;
                }
            }
        };

        // Narrows the bracket until its ends are neighbours, or until stop (value) is true for a
        // step measured on the way (then returns true). Plain false position keeps one end while
        // the other creeps in; the loudness search then bisects whenever a step fails to halve
        // the bracket. The search for a least step instead halves the kept end's value each time
        // the same end is kept (the Illinois rule) and steps to the grid point at or above the
        // estimated crossing, so it closes in from both sides onto neighbouring steps.
        enum class Narrowing { bisectWhenSlow, leastStep };

        bool narrowToNeighbours (Bracket& b, double goal, const std::function<double (int)>& measure,
                                 const std::function<bool (double)>& stop, Narrowing how)
        {
            bool bisectNext = false;
            int keptSide = 0;                          // -1: the low end was kept last time, +1: the high end
            double loWeight = 0.0, hiWeight = 0.0;     // goal - value at each end, as false position uses it
            const auto resetWeights = [&] { loWeight = goal - b.loValue; hiWeight = b.hiValue - goal; };
            resetWeights();

            while (b.hi - b.lo > 1)
            {
                int x = b.lo + (b.hi - b.lo) / 2;
                if (how == Narrowing::bisectWhenSlow)
                {
                    if (! bisectNext && std::isfinite (b.loValue) && std::isfinite (b.hiValue) && b.hiValue > b.loValue)
                    {
                        const double t = (goal - b.loValue) / (b.hiValue - b.loValue);
                        x = std::clamp ((int) std::lround (b.lo + t * (b.hi - b.lo)), b.lo + 1, b.hi - 1);
                    }
                }
                else if (std::isfinite (loWeight) && std::isfinite (hiWeight) && loWeight + hiWeight > 0.0)
                {
                    const double t = loWeight / (loWeight + hiWeight);
                    x = std::clamp ((int) std::ceil (b.lo + t * (b.hi - b.lo) - 1e-9), b.lo + 1, b.hi - 1);
                }

                const int widthBefore = b.hi - b.lo;
                const double value = measure (x);
                if (stop (value))
                    return true;

                const int side = value < goal ? +1 : -1;   // which end stays
                b.narrow (x, value, goal);
                bisectNext = (b.hi - b.lo) * 2 > widthBefore;

                const double keptLo = loWeight, keptHi = hiWeight;
                resetWeights();
                if (side == keptSide)
                    (side > 0 ? hiWeight : loWeight) = (side > 0 ? keptHi : keptLo) / 2.0;
                keptSide = side;
            }
            return false;
        }
    }

    SearchOutcome searchMaximize (const std::function<double (int)>& loudnessAt,
                                  double target, double tolerance, int firstGuess)
    {
        SearchOutcome best { SearchOutcome::notWithinTolerance, 0, -HUGE_VAL, 0 };
        double bestDistance = HUGE_VAL;

        const auto evaluate = [&] (int step)
        {
            const double lufs = loudnessAt (step);
            ++best.renders;
            const double distance = std::isnan (lufs) ? HUGE_VAL : std::abs (lufs - target);
            if (distance < bestDistance || best.renders == 1)
            {
                bestDistance = distance;
                best.step = step;
                best.lufs = lufs;
            }
            return lufs;
        };

        const auto finish = [&] (SearchOutcome::Kind kind)
        {
            best.kind = bestDistance <= tolerance ? SearchOutcome::reached : kind;
            return best;
        };

        const auto within = [&] (double lufs) { return std::abs (lufs - target) <= tolerance; };

        Bracket bracket { 0, maximizeSteps, 0.0, 0.0 };

        const int guess = std::clamp (firstGuess, 0, maximizeSteps);
        const double guessLufs = evaluate (guess);
        if (within (guessLufs))
            return finish (SearchOutcome::reached);

        bracket.narrow (guess, guessLufs, target);
        if (guessLufs < target)
        {
            bracket.hiValue = guess == maximizeSteps ? guessLufs : evaluate (maximizeSteps);
            if (within (bracket.hiValue) || bracket.hiValue < target)
                return finish (SearchOutcome::tooQuiet);
        }
        else
        {
            bracket.loValue = guess == 0 ? guessLufs : evaluate (0);
            if (within (bracket.loValue) || bracket.loValue > target)
                return finish (SearchOutcome::tooLoud);
        }

        return finish (narrowToNeighbours (bracket, target, evaluate, within, Narrowing::bisectWhenSlow) ? SearchOutcome::reached
                                                                             : SearchOutcome::notWithinTolerance);
    }

    LeastStep searchLeastMaximize (const std::function<double (int)>& shortfallAt, int firstGuess)
    {
        LeastStep result { LeastStep::found, 0, 0 };

        // The bracket runs on the negated shortfall, which rises with Maximize: a step meets the
        // condition when that reaches 0.
        const auto measure = [&] (int step)
        {
            ++result.renders;
            const double shortfall = shortfallAt (step);
            return std::isnan (shortfall) ? -HUGE_VAL : -shortfall;
        };

        Bracket bracket { 0, maximizeSteps, 0.0, 0.0 };
        const int guess = std::clamp (firstGuess, 0, maximizeSteps);
        const double atGuess = measure (guess);
        bracket.narrow (guess, atGuess, 0.0);

        if (atGuess < 0.0)
        {
            if (guess == maximizeSteps || (bracket.hiValue = measure (maximizeSteps)) < 0.0)
                return { LeastStep::never, maximizeSteps, result.renders };
        }
        else if (guess == 0 || (bracket.loValue = measure (0)) >= 0.0)
            return { LeastStep::found, 0, result.renders };

        (void) narrowToNeighbours (bracket, 0.0, measure, [] (double) { return false; }, Narrowing::leastStep);
        result.step = bracket.hi;
        return result;
    }
}
