/*
 * Draws a progress bar on stderr from a thread of its own, which redraws every 100 ms or when
 * woken. The overall fraction comes from atomic counters in each FileProgress, which other threads
 * update while this one reads them. Every write to stderr goes through one mutex: message() clears
 * the bar before its line, and the next draw repaints it. stop() runs at most once, joins the
 * thread and erases the bar; the destructor calls it too.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>

namespace korvel::render
{
    namespace
    {
        // The number of search passes is not known ahead, so this many are assumed. Once a file
        // goes past it, the assumed total grows to pass + 1.
        constexpr int expectedSearchPasses = 6;
    }

    ProgressDisplay::ProgressDisplay (std::deque<FileProgress>& f, bool bar)
        : files (f), drawBar (bar)
    {
        if (drawBar)
            thread = std::thread ([this] { run(); });
    }

    ProgressDisplay::~ProgressDisplay() { stop(); }

    double ProgressDisplay::fractionDone (const std::deque<FileProgress>& files)
    {
        if (files.empty())
            return 1.0;

        double sum = 0.0;
        for (const auto& f : files)
        {
            if (f.finished)
            {
                sum += 1.0;
                continue;
            }
            const auto total = f.totalFrames.load();
            const double inPass = total > 0 ? std::min (1.0, (double) f.framesDone.load() / (double) total) : 0.0;
            const int pass = f.pass.load();
            const bool searching = f.searching.load();
            // Example: searching, pass 3, half done: passes = max(6, 4) = 6, passesBefore = 2,
            // fraction = 2.5 / 6 ≈ 0.42. Pass 0 counts as not started, and a searching file is
            // capped at 0.9, so the last tenth waits for finished.
            const int passes = searching ? std::max (expectedSearchPasses, pass + 1) : 1;
            const int passesBefore = searching ? pass - 1 : 0;
            const double fraction = pass == 0 ? 0.0 : (passesBefore + inPass) / passes;
            sum += searching ? std::min (fraction, 0.9) : fraction;
        }
        return sum / (double) files.size();
    }

    void ProgressDisplay::run()
    {
        // The lock is held while drawing and released only inside wait_for, so message() cannot
        // print in the middle of a draw.
        std::unique_lock<std::mutex> guard (lock);
        while (! stopping)
        {
            draw();
            wake.wait_for (guard, std::chrono::milliseconds (100));
        }
    }

    void ProgressDisplay::draw()
    {
        constexpr int width = 30;
        const double fraction = fractionDone (files);
        // Truncated, so the bar fills completely only when the fraction reaches 1.0.
        const int filled = (int) (fraction * width);
        const auto done = std::count_if (files.begin(), files.end(), [] (const FileProgress& f) { return f.finished.load(); });
        const bool searching = std::any_of (files.begin(), files.end(), [] (const FileProgress& f) { return f.searching.load(); });
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        // \r goes back to the start of the line, and \033[K erases whatever is left of a longer
        // earlier line.
        std::fprintf (stderr, "\r[%s%s] %3d%%  %d/%d files  %.0f s%s\033[K",
                      std::string ((size_t) filled, '#').c_str(), std::string ((size_t) (width - filled), '.').c_str(),
                      (int) (fraction * 100.0), (int) done, (int) files.size(), elapsed,
                      searching ? "  (searching loudness)" : "");
        std::fflush (stderr);
        barShown = true;
    }

    void ProgressDisplay::clearLine()
    {
        if (barShown)
            std::fputs ("\r\033[K", stderr);
        barShown = false;
    }

    void ProgressDisplay::message (const std::string& line)
    {
        std::lock_guard<std::mutex> guard (lock);
        clearLine();
        std::fprintf (stderr, "%s\n", line.c_str());
        std::fflush (stderr);
    }

    void ProgressDisplay::stop()
    {
        {
            // Checking and setting stopping under the lock makes a second call, such as the
            // destructor's after an explicit stop(), return early.
            std::lock_guard<std::mutex> guard (lock);
            if (stopping)
                return;
            stopping = true;
        }
        wake.notify_all();
        // Joinable only when drawBar started the thread in the constructor.
        if (thread.joinable())
            thread.join();

        std::lock_guard<std::mutex> guard (lock);
        clearLine();
        std::fflush (stderr);
    }
}
