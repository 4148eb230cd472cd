#include "LoudnessSearch.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
        // step measured on the way (then returns true): false-position steps, with bisection
        // whenever a step fails to halve the bracket (plain false position keeps one end while the
        // other creeps in).
        bool narrowToNeighbours (Bracket& b, double goal, const std::function<double (int)>& measure,
                                 const std::function<bool (double)>& stop)
        {
            bool bisectNext = false;
            while (b.hi - b.lo > 1)
            {
                int x = b.lo + (b.hi - b.lo) / 2;
                if (! bisectNext && std::isfinite (b.loValue) && std::isfinite (b.hiValue) && b.hiValue > b.loValue)
                {
                    const double t = (goal - b.loValue) / (b.hiValue - b.loValue);
                    x = std::clamp ((int) std::lround (b.lo + t * (b.hi - b.lo)), b.lo + 1, b.hi - 1);
                }

                const int widthBefore = b.hi - b.lo;
                const double value = measure (x);
                if (stop (value))
                    return true;
                b.narrow (x, value, goal);
                bisectNext = (b.hi - b.lo) * 2 > widthBefore;
            }
            return false;
        }

        // An estimate this close above a grid point counts as that point (rounding in the lines).
        constexpr double gridSlack = 1e-6;

        bool meetsAll (const Shortfalls& v) { return std::all_of (v.begin(), v.end(), [] (double s) { return s <= 0.0; }); }

        // A step of the least-step search and its conditions' shortfalls.
        struct Point
        {
            int step;
            Shortfalls value;
        };

        // Where condition i's shortfall reaches 0 on the line through two points; NaN when that
        // line does not fall with Maximize.
        double alongLine (const Point& a, const Point& b, size_t i)
        {
            const double fall = (a.value[i] - b.value[i]) / (b.step - a.step);
            return fall > 0.0 && std::isfinite (fall) ? b.step + b.value[i] / fall : NAN;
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

        return finish (narrowToNeighbours (bracket, target, evaluate, within) ? SearchOutcome::reached : SearchOutcome::notWithinTolerance);
    }

    LeastStep searchLeastMaximize (const std::function<Shortfalls (int)>& shortfallsAt, int firstGuess)
    {
        int renders = 0;
        std::optional<Point> earlier;   // the step measured before the last one
        Point last { 0, {} };
        const auto measure = [&] (int step)
        {
            ++renders;
            auto value = shortfallsAt (std::clamp (step, 0, maximizeSteps));
            for (auto& v : value)
                v = std::isnan (v) ? HUGE_VAL : v;
            if (renders > 1)
                earlier = std::move (last);
            last = Point { std::clamp (step, 0, maximizeSteps), std::move (value) };
            return meetsAll (last.value);
        };

        // Until a step that meets every condition and one that fails are known, the search steps
        // out from the last step towards the nearest crossing: each condition's on the line
        // through the last two steps, or, with no falling line, at half Maximize's own rate of
        // change in dB (loudness and peak-to-loudness ratio move by at most that rate). A jump
        // made at that rate at least doubles the one before, so a flat stretch is crossed quickly.
        std::optional<Point> lo, hi;   // lo fails a condition, hi meets them all
        for (bool meets = measure (firstGuess);; )
        {
            (meets ? hi : lo) = last;
            if (lo && hi)
                break;
            if (meets && last.step == 0)
                return { LeastStep::found, 0, renders };
            if (! meets && last.step == maximizeSteps)
                return { LeastStep::never, maximizeSteps, renders };

            const int a = std::max (last.step - 1, 0), b = std::min (last.step + 1, maximizeSteps);
            const double rate = std::max (0.5 * (maximizeDb (b) - maximizeDb (a)) / (b - a), 1e-6);
            double nearest = -HUGE_VAL;   // going down, the first to fail; going up, the last to be met
            bool flat = false;
            for (size_t i = 0; i < last.value.size(); ++i)
            {
                if (! meets && last.value[i] <= 0.0)
                    continue;
                double c = earlier ? alongLine (*earlier, last, i) : NAN;
                if (std::isnan (c))
                {
                    c = last.step + last.value[i] / rate;
                    flat = earlier.has_value();
                }
                nearest = std::max (nearest, c);
            }

            const int jump = flat ? 2 * std::abs (last.step - earlier->step) : 1;
            const double onGrid = std::ceil (std::clamp (nearest, -1.0, (double) maximizeSteps + 1.0) - gridSlack);
            meets = measure (meets ? std::min ((int) onGrid - 1, last.step - jump)    // expected to fail
                                   : std::max ((int) onGrid, last.step + jump));
        }

        // Then across the bracket: the least step meeting every condition lies at the highest of
        // their crossings (they cross at different slopes, so one shortfall made of them all
        // would bend where they swap). Each is estimated on the line through the last two steps
        // when that falls inside the bracket, else by false position between the bracket's ends,
        // where an end kept twice in a row counts half (the Illinois rule), so that a curved
        // shortfall is closed in on from both sides. The grid point at or above the estimate is
        // measured, which leaves the step below it for last; bisection after three steps in a row
        // that fail to halve the bracket.
        double loWeight = 1.0, hiWeight = 1.0;
        int lastMoved = 0;   // -1: lo moved last, +1: hi did
        int slowSteps = 0;
        while (hi->step - lo->step > 1)
        {
            double estimate = -HUGE_VAL;
            for (size_t i = 0; i < lo->value.size(); ++i)
            {
                if (lo->value[i] <= 0.0)
                    continue;
                double c = alongLine (*earlier, last, i);
                if (! (c > lo->step && c <= hi->step))
                {
                    const double a = loWeight * lo->value[i], b = hiWeight * hi->value[i];
                    c = lo->step + a / (a - b) * (hi->step - lo->step);
                }
                estimate = std::max (estimate, c);
            }

            int x = lo->step + (hi->step - lo->step) / 2;
            if (slowSteps < 3 && std::isfinite (estimate))
                x = std::clamp ((int) std::ceil (estimate - gridSlack), lo->step + 1, hi->step - 1);

            const int widthBefore = hi->step - lo->step;
            const int moved = measure (x) ? +1 : -1;
            (moved > 0 ? hi : lo) = last;
            (moved > 0 ? hiWeight : loWeight) = 1.0;
            if (moved == lastMoved)
                (moved > 0 ? loWeight : hiWeight) /= 2.0;
            lastMoved = moved;
            slowSteps = (hi->step - lo->step) * 2 > widthBefore ? slowSteps + 1 : 0;
        }
        return { LeastStep::found, hi->step, renders };
    }
}
