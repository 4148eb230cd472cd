#pragma once

// Helpers for the tests that work on audio files (the renderer's and the LV2 and standalone
// hosts'): a scratch folder, test signals, files written and read with libsndfile directly (not
// through the renderer's own file code), and running programs such as korvel-render as a user
// would.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvel::testing
{
    namespace fs = std::filesystem;

    // A fresh folder, removed with everything in it at the end of the test.
    struct ScratchFolder
    {
        ScratchFolder()
        {
            std::string pattern = (fs::temp_directory_path() / "korvel-test-XXXXXX").string();
            path = ::mkdtemp (pattern.data());
        }
        ~ScratchFolder() { std::error_code ec; fs::remove_all (path, ec); }

        std::string operator/ (const std::string& name) const { return (path / name).string(); }

        std::vector<std::string> names() const
        {
            std::vector<std::string> out;
            for (const auto& e : fs::directory_iterator (path))
                out.push_back (e.path().filename().string());
            return out;
        }

        fs::path path;
    };

    struct Audio
    {
        int channels = 2;
        int sampleRate = 48000;
        std::vector<float> samples;   // interleaved

        int64_t frames() const { return (int64_t) samples.size() / channels; }
        float at (int64_t frame, int ch) const { return samples[(size_t) (frame * channels + ch)]; }
    };

    inline Audio sine (int channels, double seconds, double amplitude, double freq = 997.0, int rate = 48000,
                       double phase = 0.0)
    {
        Audio a { channels, rate, {} };
        const auto frames = (int64_t) std::llround (seconds * rate);
        a.samples.resize ((size_t) (frames * channels));
        for (int64_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                a.samples[(size_t) (i * channels + ch)] = (float) (amplitude * std::sin (6.283185307179586 * freq * (double) i / rate + phase));
        return a;
    }

    // Pink noise (Paul Kellett's filter) at a given RMS level in dBFS, independent per channel.
    inline Audio pinkNoise (int channels, double seconds, double rmsDb, int rate = 48000, unsigned seed = 7)
    {
        Audio a { channels, rate, {} };
        const auto frames = (int64_t) (seconds * rate);
        a.samples.resize ((size_t) (frames * channels));
        std::mt19937 rng (seed);
        std::normal_distribution<double> white;
        for (int ch = 0; ch < channels; ++ch)
        {
            double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
            for (int64_t i = 0; i < frames; ++i)
            {
                const double w = white (rng);
                b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759;
                b2 = 0.96900 * b2 + w * 0.1538520; b3 = 0.86650 * b3 + w * 0.3104856;
                b4 = 0.55000 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.0168980;
                a.samples[(size_t) (i * channels + ch)] = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
                b6 = w * 0.115926;
            }
        }
        double sum = 0;
        for (float s : a.samples)
            sum += (double) s * s;
        const double scale = std::pow (10.0, rmsDb / 20.0) / std::sqrt (sum / (double) a.samples.size());
        for (float& s : a.samples)
            s = (float) (s * scale);
        return a;
    }

    // format: SF_FORMAT_WAV | SF_FORMAT_PCM_24 and so on.
    inline void writeAudio (const std::string& path, const Audio& a, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
    {
        SF_INFO info {};
        info.channels = a.channels;
        info.samplerate = a.sampleRate;
        info.format = format;
        SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
        if (f == nullptr)
            throw std::runtime_error ("cannot write " + path + ": " + sf_strerror (nullptr));
        sf_writef_float (f, a.samples.data(), a.frames());
        sf_close (f);
    }

    struct ReadAudio : Audio
    {
        int format = 0;
    };

    inline ReadAudio readAudio (const std::string& path)
    {
        SF_INFO info {};
        SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
        if (f == nullptr)
            throw std::runtime_error ("cannot read " + path + ": " + sf_strerror (nullptr));
        ReadAudio a;
        a.channels = info.channels;
        a.sampleRate = info.samplerate;
        a.format = info.format;
        a.samples.resize ((size_t) (info.frames * info.channels));
        sf_readf_float (f, a.samples.data(), info.frames);
        sf_close (f);
        return a;
    }

    // Two files hold the same format and the same samples, bit for bit.
    inline void expectSameSamples (const std::string& a, const std::string& b)
    {
        const auto x = readAudio (a), y = readAudio (b);
        EXPECT_EQ (x.format, y.format);
        ASSERT_EQ (x.channels, y.channels);
        ASSERT_EQ (x.samples.size(), y.samples.size());
        size_t differing = 0;
        for (size_t i = 0; i < x.samples.size(); ++i)
            differing += x.samples[i] != y.samples[i];
        EXPECT_EQ (differing, 0u) << a << " and " << b;
    }

    inline std::string readText (const std::string& path)
    {
        std::ifstream in (path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The report's JSON is flat enough to pick numbers out by key, in order of appearance.
    inline std::vector<double> jsonNumbers (const std::string& json, const std::string& key)
    {
        std::vector<double> out;
        const std::string pattern = "\"" + key + "\":";
        for (auto pos = json.find (pattern); pos != std::string::npos; pos = json.find (pattern, pos + 1))
            out.push_back (std::strtod (json.c_str() + pos + pattern.size(), nullptr));
        return out;
    }

    struct ToolRun
    {
        int exitStatus = -1;   // -1 when ended by a signal
        int signal = 0;
        std::string out, err;
    };

    // Starts a program (argv[0] a path) with its stdout and stderr going to files.
    inline pid_t startProgram (std::vector<std::string> all, const std::string& outPath, const std::string& errPath)
    {
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        pid_t pid = -1;
        posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

#ifdef KORVEL_RENDER_EXE   // the tests that run korvel-render say where it is
    // Starts korvel-render with its stdout and stderr going to files in the scratch folder.
    inline pid_t startTool (const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath)
    {
        std::vector<std::string> all { KORVEL_RENDER_EXE };
        all.insert (all.end(), args.begin(), args.end());
        return startProgram (std::move (all), outPath, errPath);
    }
#endif

    inline ToolRun finishTool (pid_t pid, const std::string& outPath, const std::string& errPath)
    {
        ToolRun run;
        int status = 0;
        ::waitpid (pid, &status, 0);
        if (WIFEXITED (status))
            run.exitStatus = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            run.signal = WTERMSIG (status);
        run.out = readText (outPath);

        // Debug builds of the framework print its version at start-up; nothing else is dropped.
        std::istringstream err (readText (errPath));
        for (std::string line; std::getline (err, line);)
            if (line.rfind ("JUCE v", 0) != 0)
                run.err += line + "\n";

        if (run.err.find ("JUCE Assertion failure") != std::string::npos || run.err.find ("Leaked objects") != std::string::npos)
            ADD_FAILURE() << "the program reported a framework assertion or leak:\n" << run.err;
        return run;
    }

    // Runs a program (argv[0] a path) to the end. Its captured output lives outside the folders
    // under test.
    inline ToolRun runProgram (const std::vector<std::string>& argv)
    {
        static ScratchFolder logs;
        static int counter = 0;
        const auto outPath = logs / ("out" + std::to_string (++counter));
        const auto errPath = logs / ("err" + std::to_string (counter));
        return finishTool (startProgram (argv, outPath, errPath), outPath, errPath);
    }

#ifdef KORVEL_RENDER_EXE
    // Runs korvel-render to the end.
    inline ToolRun runTool (const std::vector<std::string>& args)
    {
        std::vector<std::string> all { KORVEL_RENDER_EXE };
        all.insert (all.end(), args.begin(), args.end());
        return runProgram (all);
    }
#endif
}
