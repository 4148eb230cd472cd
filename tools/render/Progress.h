#pragma once

#include "FileRender.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// The progress bar on stderr, and the messages that must not tear it: a line drawn by a
// thread of its own ten times a second from the files' live progress. Drawn only when stderr
// is a terminal; messages are printed either way.
namespace korvel::render
{
    class ProgressDisplay
    {
    public:
        ProgressDisplay (std::deque<FileProgress>& files, bool drawBar);
        ~ProgressDisplay();

        // Prints one line on stderr, clearing the bar first.
        void message (const std::string& line);

        // Stops drawing and removes the bar.
        void stop();

        // Overall done fraction: each file weighs the same; a file that is searching for its
        // loudness target counts its renders against an expected number of passes.
        static double fractionDone (const std::deque<FileProgress>& files);

    private:
        void run();
        void draw();
        void clearLine();

        std::deque<FileProgress>& files;
        const bool drawBar;
        std::mutex lock;
        std::condition_variable wake;
        bool stopping = false;
        bool barShown = false;
        std::thread thread;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    };
}
