#include "LoudnessSearch.h"

#include <algorithm>
#include <cmath>

namespace korvel::render
{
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

        int lo = 0, hi = maximizeSteps;
        double loLufs = 0.0, hiLufs = 0.0;

        // A setting below the target becomes the bracket's low end, any other its high end.
        const auto narrow = [&] (int step, double lufs)
        {
            if (lufs < target)
            {
                lo = step;
                loLufs = lufs;
            }
            else
            {
                hi = step;
                hiLufs = lufs;
            }
        };

        const int guess = std::clamp (firstGuess, 0, maximizeSteps);
        const double guessLufs = evaluate (guess);
        if (within (guessLufs))
            return finish (SearchOutcome::reached);

        narrow (guess, guessLufs);
        if (guessLufs < target)
        {
            hiLufs = guess == maximizeSteps ? guessLufs : evaluate (maximizeSteps);
            if (within (hiLufs) || hiLufs < target)
                return finish (SearchOutcome::tooQuiet);
        }
        else
        {
            loLufs = guess == 0 ? guessLufs : evaluate (0);
            if (within (loLufs) || loLufs > target)
                return finish (SearchOutcome::tooLoud);
        }

        bool bisectNext = false;
        while (hi - lo > 1)
        {
            int x = lo + (hi - lo) / 2;
            if (! bisectNext && std::isfinite (loLufs) && std::isfinite (hiLufs) && hiLufs > loLufs)
            {
                const double t = (target - loLufs) / (hiLufs - loLufs);
                x = std::clamp ((int) std::lround (lo + t * (hi - lo)), lo + 1, hi - 1);
            }

            const int widthBefore = hi - lo;
            const double lufs = evaluate (x);
            if (within (lufs))
                return finish (SearchOutcome::reached);

            narrow (x, lufs);
            bisectNext = (hi - lo) * 2 > widthBefore;
        }

        return finish (SearchOutcome::notWithinTolerance);
    }
}
