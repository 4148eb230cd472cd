// korvel-render: Korvel's maximizer for audio files, outside a host.

#include "Batch.h"
#include "DemoLoop.h"
#include "OutputPlan.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "Platform.h"
#include "RenderOptions.h"
#include "Report.h"
#include "StateFile.h"
#include "TempFiles.h"

#include <cstdio>
#include <deque>

using namespace korvel::render;

namespace
{
    // Every early rejection in main goes through here, so each prints one line on stderr prefixed
    // with the tool's name and exits with exitBadInput.
    int usageError (const std::string& message)
    {
        std::fprintf (stderr, "korvel-render: %s\n", message.c_str());
        return exitBadInput;
    }
}

int main (int argc, char** argv)
{
    // A parse error is reported before help is looked at, so a bad argument next to --help still
    // fails instead of printing help.
    const auto parsed = parseCommandLine (platform::arguments (argc, argv));
    if (! parsed.error.empty())
        return usageError (parsed.error);

    const auto& options = parsed.options;
    if (options.help)
    {
        std::fputs (helpText().c_str(), stdout);
        return exitOk;
    }

    // Set up only once the run gets past help, so it is in place before the demo loop or any
    // render writes files.
    tempfiles::removeOnInterrupt();

    if (! options.makeDemo.empty())
    {
        if (const auto written = writeDemoLoop (options.makeDemo); written.failed())
            return usageError (options.makeDemo + ": " + written.error());
        return exitOk;
    }

    ProcessorSettings settings;
    settings.assignments = options.assignments;
    settings.blockSize = options.blockSize;
    if (! options.stateFile.empty())
        if (const auto loaded = loadStateBlock (options.stateFile, settings.state); loaded.failed())
            return usageError (loaded.error());

    // A throwaway processor for two channels at demoSampleRate is built from the assignments and
    // loaded state only to read the monitor parameter; delivery with monitoring on is refused
    // before any output is planned.
    if (options.delivering() && korvel::params::isOn (parameterValues (*makeProcessor (settings, 2, demoSampleRate))[korvel::params::monitor]))
        return usageError (std::string (monitorNotDeliverable) + ": leave out --monitor with --ceiling-dbtp, --for or --album");

    const auto plan = planOutputs (options);
    if (! plan.error.empty())
    {
        removeFoldersLeftEmpty (plan);
        return usageError (plan.error);
    }

    std::vector<Programme> programmes;
    // With --album every job goes into one programme that carries the preset path; otherwise each
    // job becomes its own programme with no preset.
    if (options.album)
        programmes.push_back ({ plan.jobs, true, options.savePreset });
    else
        for (const auto& job : plan.jobs)
            programmes.push_back ({ { job }, false, {} });

    const DeliveryGoal goal { options.target, options.ceilingDbtp, options.outputGiven };
    std::deque<FileProgress> progress (plan.jobs.size());
    ProgressDisplay display (progress, ! options.quiet && platform::progressTerminal());
    const auto batch = runBatch (programmes, goal, settings, options.jobs, progress, display);
    // The progress display is stopped before anything is printed, so the report does not mix with
    // progress lines.
    display.stop();
    if (batch.exitStatus != exitOk)
        removeFoldersLeftEmpty (plan);

    if (options.json)
        std::fputs (formatJson (batch).c_str(), stdout);
    else
    {
        // Tables are separated by one blank line; the album summary follows after another.
        for (size_t i = 0; i < batch.files.size(); ++i)
            std::printf ("%s%s", i > 0 ? "\n" : "", formatTable (batch.files[i]).c_str());
        if (batch.album)
            std::printf ("\n%s", formatAlbum (*batch.album).c_str());
    }
    std::fflush (stdout);

    // The summary goes to stderr, leaving stdout to the table or JSON report.
    if (! options.quiet && batch.audioSeconds > 0.0)
        std::fprintf (stderr, "%s\n", formatSummary (batch).c_str());

    return batch.exitStatus;
}
