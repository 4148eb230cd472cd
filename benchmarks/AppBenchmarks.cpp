// How long the app's message thread is held while it opens a 10-minute song (48 kHz stereo,
// 24-bit, the demo loop repeated), masters it for streaming, exports it, and opens it again, which
// replaces the first song (about 230 MB of samples) with a second: the session and panel the
// window uses, with a 1 ms timer on the message thread whose longest gap between two ticks is
// the longest stall. Counters: longestStallMs and each step's own (openStallMs...), each step's
// wall time in seconds, and longestMessageCpuMs and each step's own (openMessageCpuMs...), the
// processor time of the longest message (on a loaded machine the stalls grow with the load, this
// does not). The panel is not on a display here, so painting is not counted.

#include "AudioFile.h"
#include "DeliveryTargets.h"
#include "DemoLoop.h"
#include "JuceBenchmarkMain.h"
#include "PluginProcessor.h"
#include "Session.h"
#include "SongPanel.h"
#include "support/MessagePump.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <time.h>

namespace
{
    using namespace korvel;
    namespace fs = std::filesystem;
    using Clock = std::chrono::steady_clock;

    constexpr double songSeconds = 600.0;

    const std::string& songFile()
    {
        static const std::string path = []
        {
            const auto p = (fs::temp_directory_path() / "korvel-app-benchmark-song.wav").string();
            const auto loop = render::makeDemoLoop (render::demoSampleRate);
            render::AudioFileWriter writer (render::Container::wav, render::Encoding::pcm24, true);
            bool written = ! writer.open (p, 2, render::demoSampleRate).failed();
            std::vector<float> block;
            for (double done = 0.0; written && done < songSeconds; done += render::demoSeconds)
            {
                block = loop;
                written = ! writer.write (block.data(), (int) (block.size() / 2)).failed();
            }
            if (! written || writer.commit().failed())
                std::fprintf (stderr, "cannot write %s\n", p.c_str());
            return p;
        }();
        return path;
    }

    // Ticks every millisecond on the message thread; the longest gap is the longest stall.
    struct StallMeter : juce::Timer
    {
        StallMeter() { startTimer (1); }
        ~StallMeter() override { stopTimer(); }

        void timerCallback() override
        {
            const auto now = Clock::now();
            longest = std::max (longest, std::chrono::duration<double, std::milli> (now - last).count());
            last = now;
        }

        Clock::time_point last = Clock::now();
        double longest = 0.0;
    };

    double threadCpuMs()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1e3 + (double) t.tv_nsec / 1e6;
    }

    // One step of the session, until it is idle again: its seconds, its longest stall, and the
    // most processor time one message took (the app's own work, which a busy machine does not
    // stretch as it stretches the stalls).
    struct Step
    {
        double seconds = 0.0, longestStallMs = 0.0, longestMessageCpuMs = 0.0;
    };

    Step untilIdle (const app::Session& session, StallMeter& meter)
    {
        Step step;
        meter.longest = 0.0;
        const auto started = Clock::now();
        while (session.work() != app::Session::Work::none)
        {
            const double before = threadCpuMs();
            const bool dispatched = testing::dispatchNextMessage();
            step.longestMessageCpuMs = std::max (step.longestMessageCpuMs, threadCpuMs() - before);
            if (! dispatched)
                juce::Thread::sleep (1);
        }
        step.seconds = std::chrono::duration<double> (Clock::now() - started).count();
        // The tick after the step's last message closes its gap.
        testing::pump (20);
        step.longestStallMs = meter.longest;
        return step;
    }

    void openMasterExport (benchmark::State& state)
    {
        const auto song = songFile();
        const auto exported = (fs::temp_directory_path() / "korvel-app-benchmark-master.wav").string();
        for (auto _ : state)
        {
            KorvelAudioProcessor processor;
            juce::AudioProcessorPlayer livePlayer;
            juce::AudioDeviceManager devices;
            app::Session session (processor, livePlayer, devices);
            juce::ApplicationCommandManager commands;
            juce::PropertiesFile settings (juce::File (fs::temp_directory_path().string()).getChildFile ("korvel-app-benchmark.settings"), {});
            app::SongPanel panel (session, commands, settings, juce::Value (true), [] {});
            testing::pump (50);

            StallMeter meter;
            session.open (juce::File (song));
            const auto opening = untilIdle (session, meter);
            session.master (app::goalOf (*std::find_if (render::deliveryTargets.begin(), render::deliveryTargets.end(),
                                                        [] (const auto& t) { return t.name == "streaming"; })));
            const auto mastering = untilIdle (session, meter);
            session.exportTo (juce::File (exported), false);
            const auto exporting = untilIdle (session, meter);
            if (session.newsIsError())
                state.SkipWithError (session.news().toRawUTF8());
            session.open (juce::File (song));
            const auto reopening = untilIdle (session, meter);
            if (session.newsIsError())
                state.SkipWithError (session.news().toRawUTF8());
            double longestStall = 0.0, longestMessage = 0.0;
            for (const auto& [name, step] : { std::pair { "open", opening }, { "master", mastering }, { "export", exporting }, { "reopen", reopening } })
            {
                state.counters[std::string (name) + "Seconds"] = step.seconds;
                state.counters[std::string (name) + "StallMs"] = step.longestStallMs;
                state.counters[std::string (name) + "MessageCpuMs"] = step.longestMessageCpuMs;
                longestStall = std::max (longestStall, step.longestStallMs);
                longestMessage = std::max (longestMessage, step.longestMessageCpuMs);
            }
            state.counters["longestStallMs"] = longestStall;
            state.counters["longestMessageCpuMs"] = longestMessage;
        }
        fs::remove (exported);
    }
}

BENCHMARK (openMasterExport)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

int main (int argc, char** argv)
{
    return korvel::bench::runBenchmarksInJuce (argc, argv);
}
