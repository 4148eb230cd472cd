// How long the app's message thread is held while it opens a 10-minute song (48 kHz stereo,
// 24-bit, the demo loop repeated), masters it for streaming and exports it: the session and panel
// the window uses, with a 1 ms timer on the message thread whose longest gap between two ticks is
// the longest stall. Counters: longestStallMs, and each step's wall time in seconds. The panel is
// not on a display here, so painting is not counted.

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

    // Runs the message loop until the session is idle again; the step's seconds.
    double untilIdle (const app::Session& session)
    {
        const auto started = Clock::now();
        while (session.work() != app::Session::Work::none)
            if (! testing::dispatchNextMessage())
                juce::Thread::sleep (1);
        return std::chrono::duration<double> (Clock::now() - started).count();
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
            const double opening = untilIdle (session);
            session.master (app::goalOf (*std::find_if (render::deliveryTargets.begin(), render::deliveryTargets.end(),
                                                        [] (const auto& t) { return t.name == "streaming"; })));
            const double mastering = untilIdle (session);
            session.exportTo (juce::File (exported), false);
            const double exporting = untilIdle (session);

            if (session.newsIsError())
                state.SkipWithError (session.news().toRawUTF8());
            state.counters["longestStallMs"] = meter.longest;
            state.counters["openSeconds"] = opening;
            state.counters["masterSeconds"] = mastering;
            state.counters["exportSeconds"] = exporting;
        }
        fs::remove (exported);
    }
}

BENCHMARK (openMasterExport)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

int main (int argc, char** argv)
{
    return korvel::bench::runBenchmarksInJuce (argc, argv);
}
