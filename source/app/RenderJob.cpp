/*
 * Runs one renderProgramme call on a worker thread that the constructor starts, with progress and
 * the cancel flag in the single FileProgress. The thread fills the result and overview before
 * setting done, so a reader that sees isDone() finds them complete; the destructor cancels and
 * joins, so the thread never outlives the object.
 */
#include "RenderJob.h"

#include "Overview.h"
#include "Progress.h"

#include <filesystem>

namespace korvel::app
{
    RenderJob::RenderJob (RenderRequest r, std::function<void()> whenDone)
        : request (std::move (r))
    {
        thread = std::thread ([this, whenDone = std::move (whenDone)]
        {
            auto rendered = render::renderProgramme ({ { request.job }, false, {} }, request.goal, request.settings,
                                                     { &progress.front() }, 0);
            fileResult = std::move (rendered.files.front());
            if (fileResult.rendered())
            {
                writtenOverview = peaksOfFile (fileResult.output);
                if (request.discardOutput)
                {
                    std::error_code ignored;
                    std::filesystem::remove (std::filesystem::u8path (fileResult.output), ignored);
                }
            }
            done = true;
            if (whenDone)
                whenDone();
        });
    }

    RenderJob::~RenderJob()
    {
        cancel();
        thread.join();
    }

    void RenderJob::cancel() noexcept
    {
        progress.front().cancel = true;
    }

    bool RenderJob::wasCancelled() const noexcept
    {
        return progress.front().cancel;
    }

    double RenderJob::fractionDone() const
    {
        // Done reads exactly 1, whatever fraction the progress last reported.
        return done ? 1.0 : render::ProgressDisplay::fractionDone (progress);
    }
}
