#pragma once

#include "FileRender.h"

#include <atomic>
#include <deque>
#include <functional>
#include <thread>

// One render of the song by the renderer's own code (search, final pass, writer), on a thread
// of its own, with its progress and a Cancel. Mastering and export are both one of these.
namespace korvel::app
{
    struct RenderRequest
    {
        render::FileJob job;
        render::DeliveryGoal goal;
        render::ProcessorSettings settings;
        // A master's scratch file: only its figures and overview are kept. The job removes it on
        // its own thread, as unlinking a long song's file takes the message thread too long.
        bool discardOutput = false;
    };

    class RenderJob
    {
    public:
        // Starts at once. whenDone runs on the job's thread after the result is in place.
        RenderJob (RenderRequest, std::function<void()> whenDone = {});
        ~RenderJob();   // cancels, and waits for the thread
        RenderJob (const RenderJob&) = delete;
        RenderJob& operator= (const RenderJob&) = delete;

        void cancel() noexcept;
        double fractionDone() const;
        bool isDone() const noexcept { return done; }
        bool wasCancelled() const noexcept;

        // Once isDone(): the renderer's result for the file, as its report prints it.
        const render::FileResult& result() const noexcept { return fileResult; }

        // Once isDone(): the overview of the file written (Overview.h), empty when none was.
        const std::vector<float>& overview() const noexcept { return writtenOverview; }

    private:
        const RenderRequest request;
        std::deque<render::FileProgress> progress { 1 };
        render::FileResult fileResult;
        std::vector<float> writtenOverview;
        std::atomic<bool> done { false };
        std::thread thread;
    };
}
