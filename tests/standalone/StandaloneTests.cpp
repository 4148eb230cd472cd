// The standalone app as a user runs it: on a JACK server (the dummy driver, so no sound card is
// needed), with its face in a window of the X display. The test plays a signal into the app's
// inputs and records its outputs through JACK clients of its own; what comes back must equal
// the processor's own output for that signal. A close request quits it cleanly, and a second
// start runs from the settings the first one wrote.

#include "PluginProcessor.h"
#include "support/FilesAndPrograms.h"
#include "support/PixelDetail.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

using namespace korvel::testing;

namespace
{
    constexpr int rate = 48000, period = 512;

    bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr; }

    // Waits for a condition that a separate process brings about, giving up after a while.
    template <typename Condition>
    bool eventually (Condition&& condition, double seconds = 30.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return true;
    }

    jack_client_t* openClient (const char* name)
    {
        return jack_client_open (name, JackNoStartServer, nullptr);
    }

    // A JACK server of this test's own, on the dummy driver, reached through its name.
    struct JackServer
    {
        JackServer()
        {
            ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
            ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
            pid = startProgram ({ "/usr/bin/jackd", "-n", name, "-d", "dummy", "-r", std::to_string (rate),
                                  "-p", std::to_string (period), "-C", "2", "-P", "2" },
                                logs / "jackd.out", logs / "jackd.err");
            running = eventually ([] {
                auto* probe = openClient ("korvel-test-probe");
                if (probe != nullptr)
                    jack_client_close (probe);
                return probe != nullptr;
            });
        }

        ~JackServer()
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }

        ScratchFolder logs;
        std::string name = "korvel-test-" + std::to_string (::getpid());
        pid_t pid = -1;
        bool running = false;
    };

    // The app, started with its configuration folder under a scratch home.
    struct App
    {
        App (const ScratchFolder& home, const std::string& log, const std::vector<std::string>& arguments = {})
            : errPath (log + ".err")
        {
            ::setenv ("HOME", home.path.c_str(), 1);
            std::vector<std::string> argv { KORVEL_STANDALONE_EXE };
            argv.insert (argv.end(), arguments.begin(), arguments.end());
            pid = startProgram (argv, log + ".out", errPath);
        }

        ~App()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        // Waits for the process to end: its exit status, or -1 when a signal ended it or it
        // did not end (then it is killed).
        int wait()
        {
            int status = 0;
            const bool ended = eventually ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; });
            if (! ended)
                return -1;
            pid = -1;
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        std::string errPath;
        pid_t pid = -1;
    };

    // The app's top-level window on the display, found by its title.
    struct XDisplay
    {
        // The window manager's atoms exist before any client starts, as on a desktop: clients
        // look them up once, and without them a close request would mean nothing to the app.
        XDisplay() : x (XOpenDisplay (nullptr))
        {
            if (x != nullptr)
                for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                    XInternAtom (x, atom, False);
        }
        ~XDisplay() { if (x != nullptr) XCloseDisplay (x); }

        Window find (const char* title, Window from = 0)
        {
            if (from == 0)
                from = DefaultRootWindow (x);
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree (x, from, &root, &parent, &children, &count) == 0)
                return 0;
            for (unsigned i = 0; i < count && found == 0; ++i)
            {
                // The title as the window sets it, in whichever encoding.
                XTextProperty name {};
                if (XGetWMName (x, children[i], &name) != 0 && name.value != nullptr)
                {
                    XWindowAttributes a {};
                    if (std::string ((const char*) name.value, name.nitems) == title && XGetWindowAttributes (x, children[i], &a)
                        && a.map_state == IsViewable)
                        found = children[i];
                    XFree (name.value);
                }
            }
            XFree (children);
            return found;
        }

        juce::Image grab (Window w, int& width, int& height)
        {
            XWindowAttributes a {};
            XGetWindowAttributes (x, w, &a);
            width = a.width;
            height = a.height;
            juce::Image image (juce::Image::RGB, width, height, false);
            if (auto* xi = XGetImage (x, w, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
            {
                juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
                for (int py = 0; py < height; ++py)
                    for (int px = 0; px < width; ++px)
                    {
                        const auto p = XGetPixel (xi, px, py);
                        pixels.setPixelColour (px, py, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
                    }
                XDestroyImage (xi);
            }
            return image;
        }

        // Plays a desktop on a scaled display: its window manager's work area, without which
        // the framework does not ask for each monitor's scale, and its settings daemon owning
        // the settings selection and publishing Gdk/WindowScalingFactor, as GNOME's does.
        void announceScale (int scale)
        {
            const auto root = DefaultRootWindow (x);
            const long workArea[] { 0, 0, DisplayWidth (x, DefaultScreen (x)), DisplayHeight (x, DefaultScreen (x)) };
            XChangeProperty (x, root, XInternAtom (x, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (workArea), 4);

            const std::string name = "Gdk/WindowScalingFactor";
            std::vector<unsigned char> settings { LSBFirst, 0, 0, 0 };
            const auto card16 = [&] (unsigned v) { settings.insert (settings.end(), { (unsigned char) v, (unsigned char) (v >> 8) }); };
            const auto card32 = [&] (unsigned v) { card16 (v & 0xffff); card16 (v >> 16); };
            card32 (1);   // serial
            card32 (1);   // one setting
            settings.insert (settings.end(), { 0, 0 });   // an integer, padding
            card16 ((unsigned) name.size());
            settings.insert (settings.end(), name.begin(), name.end());
            settings.resize ((settings.size() + 3) & ~(size_t) 3, 0);
            card32 (0);   // the setting's serial
            card32 ((unsigned) scale);

            const auto owner = XCreateSimpleWindow (x, root, 0, 0, 1, 1, 0, 0, 0);
            const auto property = XInternAtom (x, "_XSETTINGS_SETTINGS", False);
            XChangeProperty (x, owner, property, property, 8, PropModeReplace, settings.data(), (int) settings.size());
            XSetSelectionOwner (x, XInternAtom (x, "_XSETTINGS_S0", False), owner, CurrentTime);
            XSync (x, False);
        }

        // What a window manager sends when the user clicks the close box.
        void requestClose (Window w)
        {
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = XInternAtom (x, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = (long) XInternAtom (x, "WM_DELETE_WINDOW", False);
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent (x, w, False, NoEventMask, &e);
            XFlush (x);
        }

        // A key pressed in the window as a user presses it, through the server's test extension:
        // the app gets it as it gets a keyboard's.
        void press (Window w, KeySym key, bool control = false)
        {
            XSetInputFocus (x, w, RevertToParent, CurrentTime);
            XSync (x, False);
            const auto controlKey = XKeysymToKeycode (x, XK_Control_L), code = XKeysymToKeycode (x, key);
            if (control)
                XTestFakeKeyEvent (x, controlKey, True, 0);
            XTestFakeKeyEvent (x, code, True, 0);
            XTestFakeKeyEvent (x, code, False, 0);
            if (control)
                XTestFakeKeyEvent (x, controlKey, False, 0);
            XSync (x, False);
        }

        // The clipboard's text, asked of its owner as any program pastes it; empty when nobody
        // answers within a few seconds.
        std::string clipboard()
        {
            const Window own = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 1, 1, 0, 0, 0);
            const Atom property = XInternAtom (x, "KORVEL_TEST_PASTE", False);
            XConvertSelection (x, XInternAtom (x, "CLIPBOARD", False), XInternAtom (x, "UTF8_STRING", False), property, own, CurrentTime);
            XFlush (x);
            std::string text;
            XEvent e {};
            if (eventually ([&] { return XCheckTypedWindowEvent (x, own, SelectionNotify, &e) != 0; }, 5.0)
                && e.xselection.property != None)
            {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty (x, own, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &data) == Success
                    && data != nullptr)
                {
                    text.assign ((const char*) data, count);
                    XFree (data);
                }
            }
            XDestroyWindow (x, own);
            return text;
        }

        ::Display* x;
    };

    // Where the face sits in the window (below the title bar): the offset at which the logo
    // strip of the background picture matches best, and how well; for a face drawn at a scale,
    // against the background picture of that density.
    std::pair<juce::Point<int>, double> locateFace (const juce::Image& shot, const juce::Image& face, int scale = 1)
    {
        std::pair<juce::Point<int>, double> best { {}, 0.0 };
        for (int dy = 0; dy + face.getHeight() <= shot.getHeight(); ++dy)
            for (int dx = 0; dx + face.getWidth() <= shot.getWidth(); ++dx)
            {
                int same = 0, total = 0;
                for (int y = 10 * scale; y < 70 * scale; y += 4)
                    for (int x = 300 * scale; x < 650 * scale; x += 4, ++total)
                    {
                        const auto p = shot.getPixelAt (x + dx, y + dy), q = face.getPixelAt (x, y);
                        same += std::abs (p.getRed() - q.getRed()) < 12 && std::abs (p.getGreen() - q.getGreen()) < 12
                                && std::abs (p.getBlue() - q.getBlue()) < 12;
                    }
                const double share = (double) same / total;
                if (share > best.second)
                    best = { { dx, dy }, share };
            }
        return best;
    }

    // Two JACK clients: one plays a signal into the app after a few periods of silence, the
    // other records, in the same periods, both what was played and what the app gave back.
    class Loop
    {
    public:
        explicit Loop (const Audio& signalToPlay) : signal (signalToPlay)
        {
            player = openClient ("korvel-test-player");
            recorder = openClient ("korvel-test-recorder");
            if (player == nullptr || recorder == nullptr)
                return;
            for (int c = 0; c < 2; ++c)
            {
                played[c] = jack_port_register (player, ("out_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
                reference[c] = jack_port_register (recorder, ("sent_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
                returned[c] = jack_port_register (recorder, ("back_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            }
            const auto frames = (size_t) signal.frames() + 16 * period;
            for (auto* track : { &sent, &back })
                track->assign (2, std::vector<float> (frames, 0.0f));

            jack_set_process_callback (player, [] (jack_nframes_t n, void* self) { return static_cast<Loop*> (self)->play (n); }, this);
            jack_set_process_callback (recorder, [] (jack_nframes_t n, void* self) { return static_cast<Loop*> (self)->record (n); }, this);
            jack_set_xrun_callback (recorder, [] (void* self) { ++static_cast<Loop*> (self)->xruns; return 0; }, this);
            ready = jack_activate (player) == 0 && jack_activate (recorder) == 0;
            for (int c = 0; c < 2 && ready; ++c)
            {
                const auto n = std::to_string (c + 1);
                ready = jack_connect (player, ("korvel-test-player:out_" + n).c_str(), ("Korvel:in_" + n).c_str()) == 0
                     && jack_connect (recorder, ("korvel-test-player:out_" + n).c_str(), ("korvel-test-recorder:sent_" + n).c_str()) == 0
                     && jack_connect (recorder, ("Korvel:out_" + n).c_str(), ("korvel-test-recorder:back_" + n).c_str()) == 0;
            }
        }

        ~Loop()
        {
            for (auto* c : { player, recorder })
                if (c != nullptr)
                    jack_client_close (c);
        }

        bool finished() const { return recordedFrames.load() >= sent[0].size(); }

        // What the app received and what it returned, from the first recorded period on.
        Audio received() const { return interleave (sent); }
        Audio returnedAudio() const { return interleave (back); }

        bool ready = false;
        std::atomic<int> xruns { 0 };   // periods some client of the server missed

    private:
        int play (jack_nframes_t n)
        {
            // Silence until the recorder has started, so the app's state at the first recorded
            // sample is the state of a fresh instance.
            const bool start = recordedFrames.load() >= 4 * period;
            for (int c = 0; c < 2; ++c)
            {
                auto* out = static_cast<float*> (jack_port_get_buffer (played[c], n));
                for (jack_nframes_t i = 0; i < n; ++i)
                {
                    const auto frame = (sf_count_t) playedFrames + i;
                    out[i] = start && frame < signal.frames() ? signal.at (frame, c) : 0.0f;
                }
            }
            if (start)
                playedFrames += n;
            return 0;
        }

        int record (jack_nframes_t n)
        {
            const size_t at = recordedFrames.load();
            const size_t count = std::min<size_t> (n, sent[0].size() - at);
            for (int c = 0; c < 2; ++c)
            {
                std::copy_n (static_cast<const float*> (jack_port_get_buffer (reference[c], n)), count, sent[(size_t) c].begin() + (long) at);
                std::copy_n (static_cast<const float*> (jack_port_get_buffer (returned[c], n)), count, back[(size_t) c].begin() + (long) at);
            }
            recordedFrames = at + count;
            return 0;
        }

        static Audio interleave (const std::vector<std::vector<float>>& tracks)
        {
            Audio a { 2, rate, std::vector<float> (tracks[0].size() * 2) };
            for (size_t i = 0; i < tracks[0].size(); ++i)
                for (size_t c = 0; c < 2; ++c)
                    a.samples[i * 2 + c] = tracks[c][i];
            return a;
        }

        const Audio& signal;
        jack_client_t* player = nullptr;
        jack_client_t* recorder = nullptr;
        jack_port_t* played[2] {};
        jack_port_t* reference[2] {};
        jack_port_t* returned[2] {};
        std::vector<std::vector<float>> sent, back;
        size_t playedFrames = 0;   // player's thread only
        std::atomic<size_t> recordedFrames { 0 };
    };

    // The processor's own output for a stereo signal, as a fresh instance gives it.
    Audio processedInProcess (const Audio& input)
    {
        KorvelAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, period);
        processor.prepareToPlay (rate, period);
        Audio out = input;
        juce::MidiBuffer midi;
        for (sf_count_t start = 0; start < input.frames(); start += period)
        {
            const int n = (int) std::min<sf_count_t> (period, input.frames() - start);
            juce::AudioBuffer<float> block (2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, input.at (start + i, c));
            processor.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    out.samples[(size_t) ((start + i) * 2 + c)] = block.getSample (c, i);
        }
        return out;
    }

    // The settings a first start is given: JACK with its input live, as a user would choose in
    // the audio settings dialog; everything else the app finds and writes itself.
    fs::path writeJackSettings (const ScratchFolder& home)
    {
        const auto settingsFile = home.path / ".config" / "Korvel.settings";
        fs::create_directories (settingsFile.parent_path());
        std::ofstream (settingsFile) << R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/></VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
)";
        return settingsFile;
    }

    juce::MemoryBlock defaultStateBlock()
    {
        KorvelAudioProcessor processor;
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Whether the app's four JACK ports are there.
    bool appPortsAppeared()
    {
        auto* c = openClient ("korvel-test-ports");
        const char** ports = c != nullptr ? jack_get_ports (c, "^Korvel:", nullptr, 0) : nullptr;
        int n = 0;
        while (ports != nullptr && ports[n] != nullptr)
            ++n;
        jack_free (ports);
        if (c != nullptr)
            jack_client_close (c);
        return n == 4;
    }

    // Asks the app's window to close, as its close button does: the app ends with status 0 and
    // without a JUCE assertion. Returns what it wrote to stderr.
    std::string closeAndCollectErrors (XDisplay& display, Window window, App& app)
    {
        display.requestClose (window);
        const int status = app.wait();
        auto errors = readText (app.errPath);
        EXPECT_EQ (status, 0) << errors;
        EXPECT_EQ (errors.find ("JUCE Assertion failure"), std::string::npos) << errors;
        return errors;
    }

    // The value of one entry of the app's settings file.
    std::string setting (const std::string& settingsText, const std::string& name)
    {
        auto xml = juce::parseXML (juce::String (settingsText));
        if (xml == nullptr)
            return {};
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == juce::String (name))
                return value->getFirstChildElement() != nullptr ? value->getFirstChildElement()->toString().toStdString()
                                                                 : value->getStringAttribute ("val").toStdString();
        return {};
    }
}

TEST (StandaloneApp, PlaysThroughJackShowsTheFaceQuitsOnCloseAndKeepsItsSettings)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (the test script runs under Xvfb)";

    JackServer server;
    ASSERT_TRUE (server.running) << readText (server.logs / "jackd.err");

    ScratchFolder home;
    const auto settingsFile = writeJackSettings (home);

    const auto face = juce::ImageFileFormat::loadFrom (juce::File (KORVEL_RESOURCES_DIR).getChildFile ("background_on.png"));
    ASSERT_TRUE (face.isValid());
    const auto signal = pinkNoise (2, 1.0, -12.0);
    const auto expected = processedInProcess (signal);
    std::string savedByFirstRun;

    // One connection for both starts: with no client left between them, the virtual display
    // resets, and a connection made during the reset fails.
    XDisplay display;
    ASSERT_NE (display.x, nullptr);

    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE ("start " + std::to_string (run));
        auto app = std::make_unique<App> (home, home / ("app" + std::to_string (run)));

        Window window = 0;
        ASSERT_TRUE (eventually ([&] { return (window = display.find ("Korvel")) != 0; })) << readText (app->errPath);

        // Look until the face is painted (later on a loaded machine); the checks say what was seen.
        int width = 0, height = 0;
        juce::Point<int> offset;
        double agreement = 0.0;
        eventually ([&] {
            std::tie (offset, agreement) = locateFace (display.grab (window, width, height), face);
            return agreement > 0.9;
        });
        EXPECT_GT (agreement, 0.9);
        EXPECT_EQ (width - offset.x, 960 + offset.x) << "the face is 960 wide, centred between the window's borders";
        EXPECT_GE (height - offset.y, 512);

        ASSERT_TRUE (eventually (appPortsAppeared)) << "the app's JACK ports did not appear";

        // On a loaded machine a client of the dummy server now and then misses a period (an
        // xrun), and the audio of that pass is damaged on its way; only a pass without one says
        // anything of Korvel. A damaged pass leaves the app's engine in a state the in-process
        // reference never reached, so the next pass runs in a new app.
        bool intact = false;
        for (int attempt = 1; attempt <= 4 && ! intact; ++attempt)
        {
            SCOPED_TRACE ("pass " + std::to_string (attempt));
            if (attempt > 1)
            {
                closeAndCollectErrors (display, window, *app);
                app = std::make_unique<App> (home, home / ("app" + std::to_string (run) + "-" + std::to_string (attempt)));
                ASSERT_TRUE (eventually ([&] { return (window = display.find ("Korvel")) != 0; })) << readText (app->errPath);
                ASSERT_TRUE (eventually (appPortsAppeared)) << "the app's JACK ports did not appear";
            }
            Loop loop (signal);
            ASSERT_TRUE (loop.ready);
            ASSERT_TRUE (eventually ([&] { return loop.finished(); }));

            // Find where the signal entered the app and compare from there on.
            const auto received = loop.received();
            const auto returned = loop.returnedAudio();
            sf_count_t first = 0;
            while (first < received.frames() && received.at (first, 0) == 0.0f && received.at (first, 1) == 0.0f)
                ++first;
            if (received.frames() - first < signal.frames())
                continue;   // periods were dropped: the signal arrived short

            size_t differences = 0, inputDifferences = 0;
            for (sf_count_t i = 0; i < signal.frames(); ++i)
                for (int c = 0; c < 2; ++c)
                {
                    inputDifferences += received.at (first + i, c) != signal.at (i, c);
                    differences += returned.at (first + i, c) != expected.at (i, c);
                }
            intact = inputDifferences == 0 && loop.xruns == 0;
            if (intact)
            {
                EXPECT_EQ (differences, 0u);
            }
        }
        EXPECT_TRUE (intact) << "no pass of four went through without an xrun";

        const auto errors = closeAndCollectErrors (display, window, *app);
        EXPECT_EQ (errors.find ("Leaked objects"), std::string::npos) << errors;

        const auto saved = readText (settingsFile);
        if (run == 1)
        {
            savedByFirstRun = saved;
            EXPECT_NE (setting (saved, "audioSetup").find ("audioDeviceRate=\"48000"), std::string::npos) << saved;
            juce::MemoryBlock state;
            ASSERT_TRUE (state.fromBase64Encoding (setting (saved, "filterState"))) << saved;
            EXPECT_EQ (state, defaultStateBlock());
        }
        else
        {
            EXPECT_EQ (setting (saved, "audioSetup"), setting (savedByFirstRun, "audioSetup"));
            EXPECT_EQ (setting (saved, "filterState"), setting (savedByFirstRun, "filterState"));
        }
    }
}

// On a desktop scaled to 200 % the app's window holds the face at twice its size, drawn from the
// 2x pictures: the 2x background found in it, and the detail a doubled face lacks (99 % of its
// 2 x 2 blocks are uniform).
TEST (StandaloneApp, OnADesktopScaledTo200PercentShowsTheFaceAtTwiceItsSizeWithRealDetail)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (the test script runs under Xvfb)";

    JackServer server;
    ASSERT_TRUE (server.running) << readText (server.logs / "jackd.err");
    ScratchFolder home;
    writeJackSettings (home);

    const auto face = juce::ImageFileFormat::loadFrom (juce::File (KORVEL_RESOURCES_DIR).getChildFile ("2x/background_on.png"));
    ASSERT_TRUE (face.isValid());

    XDisplay display;
    ASSERT_NE (display.x, nullptr);
    display.announceScale (2);

    App app (home, home / "app");
    Window window = 0;
    ASSERT_TRUE (eventually ([&] { return (window = display.find ("Korvel")) != 0; })) << readText (app.errPath);

    int width = 0, height = 0;
    std::this_thread::sleep_for (std::chrono::milliseconds (3000));   // let it paint and decode
    const auto shot = display.grab (window, width, height);
    const auto [offset, agreement] = locateFace (shot, face, 2);
    EXPECT_GT (agreement, 0.9);
    EXPECT_GE (width - offset.x, 1920);
    EXPECT_GE (height - offset.y, 1024);
    EXPECT_GE (korvel::testing::nonUniformBlockShare (shot.getClippedImage ({ offset.x, offset.y, 1920, 1024 })), 0.25);

    closeAndCollectErrors (display, window, app);
}


namespace
{
    // One figure of the app's Copy figures text ("name<TAB>before<TAB>after" lines): the column
    // asked for, or empty when the row is missing.
    std::string shownFigure (const std::string& text, const std::string& row, int column)
    {
        std::istringstream lines (text);
        for (std::string line; std::getline (lines, line);)
        {
            std::vector<std::string> parts (1);
            for (const char c : line)
                if (c == '\t')
                    parts.emplace_back();
                else
                    parts.back().push_back (c);
            if (parts.size() == 3 && parts[0] == row)
                return parts[(size_t) column];
        }
        return {};
    }

    // One figure of korvel-render's report: the before or after column of a table row, or the
    // number after a label in another line.
    std::string reportedFigure (const std::string& report, const std::string& row, int column)
    {
        std::istringstream lines (report);
        for (std::string line; std::getline (lines, line);)
            if (const auto at = line.find (row); at != std::string::npos)
            {
                std::istringstream rest (line.substr (at + row.size()));
                std::string first, second;
                rest >> first >> second;
                return column == 1 ? first : second;
            }
        return {};
    }

    // `korvel song.wav`, then Master for streaming and Export through the keys of the app's
    // commands (the commands its buttons trigger), on a desktop at the given scale: the export
    // equals korvel-render --for streaming of the same song sample for sample, and the figures the
    // window shows (copied by its Copy figures command and pasted here) equal the report's.
    void masterAndExportAsTheRendererDoes (XDisplay& display, int scale, const char* screenshot)
    {
        ScratchFolder home, reference;
        const auto song = home / "song.wav";
        writeAudio (song, pinkNoise (2, 3.0, -30.0), SF_FORMAT_WAV | SF_FORMAT_PCM_24);

        App app (home, home / "app", { song });
        Window window = 0;
        ASSERT_TRUE (eventually ([&] { return (window = display.find ("Korvel")) != 0; })) << readText (app.errPath);

        std::string figures;
        const auto shown = [&] (const char* row, int column)
        {
            display.press (window, XK_c, true);
            figures = display.clipboard();
            return shownFigure (figures, row, column);
        };
        ASSERT_TRUE (eventually ([&] { return ! shown ("integrated (LUFS)", 1).empty(); })) << figures << readText (app.errPath);

        display.press (window, XK_m, true);
        ASSERT_TRUE (eventually ([&] { return ! shown ("integrated (LUFS)", 2).empty(); }, 120.0)) << figures << readText (app.errPath);

        display.press (window, XK_e, true);
        Window dialog = 0;
        ASSERT_TRUE (eventually ([&] { return (dialog = display.find ("Export the master")) != 0; })) << readText (app.errPath);
        display.press (dialog, XK_Return);
        const auto exported = home / "song-master.wav";
        ASSERT_TRUE (eventually ([&] { return fs::exists (exported); }, 120.0)) << readText (app.errPath);

        const auto run = runProgram ({ KORVEL_RENDER_EXE, "--for", "streaming", "--quiet", song, "-o", reference / "song.wav" });
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        const auto expected = readAudio (reference / "song.wav"), got = readAudio (exported);
        EXPECT_EQ (got.format, expected.format);
        EXPECT_TRUE (got.samples == expected.samples) << "the export differs from korvel-render's master";

        // The export's figures replace the master's once it is done.
        eventually ([&] { return shown ("max reduction (dB)", 2) == reportedFigure (run.out, "max gain reduction (dB)", 2); });
        const struct { const char* shownRow; const char* reportRow; int column; } rows[] {
            { "integrated (LUFS)", "integrated loudness (LUFS)", 1 }, { "integrated (LUFS)", "integrated loudness (LUFS)", 2 },
            { "range (LU)", "loudness range (LU)", 1 },                { "range (LU)", "loudness range (LU)", 2 },
            { "true peak (dBTP)", "true peak (dBTP) *", 1 },           { "true peak (dBTP)", "true peak (dBTP) *", 2 },
            { "sample peak (dBFS)", "sample peak (dBFS)", 1 },         { "sample peak (dBFS)", "sample peak (dBFS)", 2 },
            { "max reduction (dB)", "max gain reduction (dB)", 2 },    { "PLR (dB)", "PLR", 1 },
        };
        for (const auto& r : rows)
        {
            const auto reported = reportedFigure (run.out, r.reportRow, r.column);
            EXPECT_FALSE (reported.empty()) << r.reportRow << "\n" << run.out;
            // The report's PLR is the master's, in its delivery line; the window shows it under "after".
            EXPECT_EQ (shownFigure (figures, r.shownRow, std::string (r.reportRow) == "PLR" ? 2 : r.column), reported)
                << r.shownRow << " column " << r.column << "\n" << figures << "\n" << run.out;
        }

        int width = 0, height = 0;
        eventually ([&] { return display.find ("Export the master") == 0; });
        const auto shot = display.grab (window, width, height);
        EXPECT_GE (width, 960 * scale);
        korvel::testing::saveIfAsked (shot, screenshot);

        closeAndCollectErrors (display, window, app);
        // Beside the song only the export (and the home's own hidden folders, the test's logs); the
        // master's scratch file is gone from the temporary folder.
        std::set<std::string> names;
        for (const auto& name : home.names())
            if (name[0] != '.')
                names.insert (name);
        EXPECT_EQ (names, (std::set<std::string> { "song.wav", "song-master.wav", "app.out", "app.err" }));
        for (const auto& e : fs::directory_iterator (fs::temp_directory_path()))
            EXPECT_NE (e.path().filename().string().rfind ("korvel-master", 0), 0u) << e.path();
    }
}

// The app as a user runs it on a song, on an unscaled desktop and on one scaled to 200 %, where
// the window is twice the size.
TEST (StandaloneApp, MastersAndExportsASongOpenedOnItsCommandLineAsTheRendererDoes)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (the test script runs under Xvfb)";

    XDisplay display;
    ASSERT_NE (display.x, nullptr);
    // The unscaled desktop first: once announced, a scale stays for the rest of the connection.
    const struct { int scale; const char* screenshot; } desktops[] { { 1, "KORVEL_SCREENSHOT_APP" }, { 2, "KORVEL_SCREENSHOT_APP_200" } };
    for (const auto& desktop : desktops)
    {
        SCOPED_TRACE ("desktop scale " + std::to_string (desktop.scale));
        if (desktop.scale != 1)
            display.announceScale (desktop.scale);
        masterAndExportAsTheRendererDoes (display, desktop.scale, desktop.screenshot);
    }
}

// A song played in the app (`korvel song.wav`, then the space bar) goes through the processor
// to the app's JACK outputs: what comes out equals korvel-render's output for the song at the
// same settings, sample for sample. The app's inputs get silence meanwhile and are not heard.
TEST (StandaloneApp, PlaysASongThroughJackAsTheRendererRendersIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (the test script runs under Xvfb)";

    JackServer server;
    ASSERT_TRUE (server.running) << readText (server.logs / "jackd.err");
    ScratchFolder home, reference;
    writeJackSettings (home);
    const auto song = home / "song.wav";
    writeAudio (song, pinkNoise (2, 1.0, -20.0));
    const auto run = runProgram ({ KORVEL_RENDER_EXE, "--quiet", song, "-o", reference / "song.wav" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    const auto expected = readAudio (reference / "song.wav");

    XDisplay display;
    ASSERT_NE (display.x, nullptr);
    App app (home, home / "app", { song });
    Window window = 0;
    ASSERT_TRUE (eventually ([&] { return (window = display.find ("Korvel")) != 0; })) << readText (app.errPath);
    ASSERT_TRUE (eventually (appPortsAppeared)) << "the app's JACK ports did not appear";
    // The song is open once its figures show.
    ASSERT_TRUE (eventually ([&] {
        display.press (window, XK_c, true);
        return display.clipboard().find ("integrated (LUFS)\t-") != std::string::npos;
    })) << readText (app.errPath);

    const Audio silence { 2, rate, std::vector<float> ((size_t) (3 * rate * 2), 0.0f) };
    bool intact = false;
    for (int attempt = 1; attempt <= 4 && ! intact; ++attempt)
    {
        SCOPED_TRACE ("pass " + std::to_string (attempt));
        display.press (window, XK_Home);   // Stop: back to the start
        Loop loop (silence);
        ASSERT_TRUE (loop.ready);
        display.press (window, XK_space);
        ASSERT_TRUE (eventually ([&] { return loop.finished(); }));
        if (loop.xruns != 0)
            continue;   // periods were dropped

        const auto played = loop.returnedAudio();
        sf_count_t first = 0;
        while (first < played.frames() && played.at (first, 0) == 0.0f && played.at (first, 1) == 0.0f)
            ++first;
        sf_count_t expectedFirst = 0;
        while (expectedFirst < expected.frames() && expected.at (expectedFirst, 0) == 0.0f && expected.at (expectedFirst, 1) == 0.0f)
            ++expectedFirst;
        const auto length = expected.frames() - expectedFirst;
        if (played.frames() - first < length)
            continue;   // the song arrived short

        intact = true;
        size_t differences = 0;
        for (sf_count_t i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                differences += played.at (first + i, c) != expected.at (expectedFirst + i, c);
        EXPECT_EQ (differences, 0u);
    }
    EXPECT_TRUE (intact) << "no pass of four went through whole";

    closeAndCollectErrors (display, window, app);
}
