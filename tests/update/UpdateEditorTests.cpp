/*
 * Exercises the editor's update badge and its About and update alerts on a real X display, driving
 * the editor through EditorHarness and the message pump. Each editor reads the server and language
 * from environment variables that are set before it is built, and a LoopbackServer decides what
 * the check hears. BrowserStub puts a logging xdg-open first on PATH, so a test can read back
 * which address the editor opened. The badge and the About plate are found by the component at
 * fixed editor coordinates, and alerts are found as the current modal component. Tests that need a
 * window skip when DISPLAY is unset.
 */
#include "support/EditorHarness.h"
#include "support/MessagePump.h"
#include "support/X11Errors.h"
#include "update/LoopbackServer.h"
#include "update/UpdateCheck.h"

#include "support/Screenshots.h"

#include <gtest/gtest.h>

using korvel::testing::EditorHarness;
using korvel::testing::pump;
using korvel::testing::pumpUntil;
using korvel::testing::LoopbackServer;
using korvel::testing::ScopedEnvironment;

namespace
{
    // Only the DISPLAY variable decides the result; the X error helper is called first either way.
    bool haveDisplay()
    {
        korvel::testing::ignoreXErrors();
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    // A stand-in for the desktop's browser launcher that records the address it was given.
    struct BrowserStub
    {
        // The script appends its first argument as one line to the log. Prepending the stub's
        // folder to PATH makes it the first xdg-open found, for as long as the ScopedEnvironment
        // lives.
        BrowserStub()
        {
            dir.createDirectory();
            auto script = dir.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\n", false, false, "\n");
            script.setExecutePermission (true);
            path = std::make_unique<ScopedEnvironment> ("PATH", dir.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}));
        }

        // PATH is restored before the folder holding the script is deleted.
        ~BrowserStub()
        {
            path.reset();
            dir.deleteRecursively();
        }

        // trim drops the trailing newline. Two openings would give two lines, so comparing the
        // result with a single address also checks that the browser opened once. The result stays
        // empty until the script first runs.
        juce::String opened() const { return log.loadFileAsString().trim(); }

        // A fresh, nonexistent name per stub keeps the logs of separate tests apart. dir must stay
        // declared before log, because log's initializer reads it.
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("korvel-browser", {}, false);
        juce::File log = dir.getChildFile ("opened.txt");
        std::unique_ptr<ScopedEnvironment> path;
    };

    // An editor on screen (so its timer shows the badge), asking the given server.
    struct ShownEditor
    {
        // Both variables are set in the member initializers before the harness exists, so the
        // editor's check sees this server and this language from its first moment.
        explicit ShownEditor (const LoopbackServer& server, const juce::String& language = "en_GB.UTF-8")
            : serverEnv ("KORVEL_UPDATE_SERVER", server.address()), languageEnv ("LANGUAGE", language)
        {
            harness = std::make_unique<EditorHarness>();
            harness->editor->addToDesktop (0);
            harness->editor->setVisible (true);
        }

        // The editor goes first and queued messages get 50 ms to run; the environment members are
        // restored only after this body.
        ~ShownEditor()
        {
            harness.reset();
            pump (50);
        }

        KorvelAudioProcessorEditor& editor() { return *harness->editor; }

        // The point (941, 17) lies inside the 24 by 24 box at (930, 6). A component there with
        // exactly those bounds, and visible, is taken as the badge.
        bool badgeShown()
        {
            auto* c = editor().getComponentAt (juce::Point<int> { 941, 17 });
            return c != nullptr && c->getBounds() == juce::Rectangle<int> (930, 6, 24, 24) && c->isVisible();
        }

        void clickAboutPlate() { EditorHarness::click (*editor().getComponentAt (juce::Point<int> { 760, 24 })); }

        ScopedEnvironment serverEnv, languageEnv;
        std::unique_ptr<EditorHarness> harness;
    };

    // Returns null when nothing is modal or when the modal component is not an AlertWindow.
    juce::AlertWindow* openAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    // Searches direct children only and compares labels exactly, so the About window's button must
    // be looked up with its spaces, as "  OK  ".
    juce::Button* buttonLabelled (juce::Component& window, const juce::String& text)
    {
        for (auto* child : window.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child))
                if (b->getButtonText() == text)
                    return b;
        return nullptr;
    }

    // Reads the bytes as UTF-8, so multi-byte letters survive the conversion to juce::String.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    // An editor on screen whose server has announced a newer version: the badge is up.
    class UpdateOffered : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The skip comes before the server check, so machines without a display skip rather
            // than fail.
            if (! haveDisplay())
                GTEST_SKIP() << "needs an X display (the test script runs under Xvfb)";
            ASSERT_TRUE (server.isRunning());
        }

        void open (const juce::String& language = "en_GB.UTF-8")
        {
            shown = std::make_unique<ShownEditor> (server, language);
            // Waiting for the badge means every fixture test starts with an update already
            // offered.
            ASSERT_TRUE (pumpUntil ([&] { return shown->badgeShown(); }, 10000));
        }

        // The browser stub is in place before any editor opens, so any browser launch lands in its
        // log.
        LoopbackServer server { "202" };
        BrowserStub browser;
        std::unique_ptr<ShownEditor> shown;
    };
}

TEST (UpdateEditor, TheBadgeFollowsTheServersAnswer)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (the test script runs under Xvfb)";

    struct Case { const char* status; bool badge; };
    for (const Case c : { Case { "202", true }, Case { "200", false }, Case { "204", false } })
    {
        LoopbackServer server (c.status);
        ASSERT_TRUE (server.isRunning());
        ShownEditor shown (server);
        // Right after opening, the answer cannot have been shown yet, whatever the status.
        EXPECT_FALSE (shown.badgeShown());

        // Waiting for the request and then pumping covers both the network round trip and the
        // timer tick that shows the badge.
        ASSERT_TRUE (pumpUntil ([&] { return server.requests().size() == 1; }, 10000)) << c.status;
        pump (400);   // the answer is read, then the next tick shows it
        EXPECT_EQ (shown.badgeShown(), c.badge) << c.status;
    }
}

TEST (UpdateEditor, EachOpeningAsksOnceAndAnUnreachableServerDelaysNothing)
{
    LoopbackServer server ("200");
    ASSERT_TRUE (server.isRunning());
    {
        ScopedEnvironment env ("KORVEL_UPDATE_SERVER", server.address());
        // Each editor is opened and destroyed at once. The requests still arrive, three in all,
        // each carrying the version.
        for (int i = 0; i < 3; ++i)
            EditorHarness opened;
    }
    ASSERT_TRUE (pumpUntil ([&] { return server.requests().size() == 3; }, 10000));
    for (auto& r : server.requests())
        EXPECT_EQ (r["body"].toString(), "v=" JucePlugin_VersionString);

    // A server that accepts and never answers: the editor opens and works. An editor that waited
    // for the answer would be held up at least for the connection time-out, or for ever. The time
    // is taken against an opening whose server refuses at once, measured here and now, so a slow
    // build or a busy machine slows both alike.
    const auto timedOpening = [] (const juce::String& address)
    {
        ScopedEnvironment env ("KORVEL_UPDATE_SERVER", address);
        const auto start = juce::Time::getMillisecondCounter();
        EditorHarness opened;
        opened.tick();
        EXPECT_TRUE (opened.snapshot().isValid());
        return juce::Time::getMillisecondCounter() - start;
    };
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto closedPort = "https://127.0.0.1:" + juce::String (probe.getBoundPort());
    probe.close();
    timedOpening (closedPort);   // the first painted face loads what later ones reuse: not compared
    const auto withoutServer = timedOpening (closedPort);

    LoopbackServer silent ("silent");
    ASSERT_TRUE (silent.isRunning());
    const auto withSilentServer = timedOpening (silent.address());
    // For example, if the refused opening takes 150 ms, the silent-server opening must finish
    // under 150 ms plus connectionTimeoutMs.
    EXPECT_LT (withSilentServer, withoutServer + (juce::uint32) korvel::update::connectionTimeoutMs)
        << "without a server " << withoutServer << " ms";
}

TEST (UpdateEditor, AnAnswerAfterTheEditorClosedTouchesNothing)
{
    LoopbackServer server ("late:1.0:202");
    ASSERT_TRUE (server.isRunning());
    ScopedEnvironment env ("KORVEL_UPDATE_SERVER", server.address());
    {
        EditorHarness opened;
        // The request must reach the server while the editor is still open, so the delayed answer
        // comes after the editor is gone.
        ASSERT_TRUE (pumpUntil ([&] { return server.requests().size() == 1; }, 10000));
    }
    // The server answers 202 now, to an editor that is gone (a write into it would show under
    // AddressSanitizer). The answer is not remembered: the next editor asks again, and shows no
    // badge when its own answer says so.
    pump (1800);
    // Without a display, only the closed-editor part runs, which still exercises the late answer.
    if (! haveDisplay())
        return;
    LoopbackServer noNews ("200");
    ASSERT_TRUE (noNews.isRunning());
    ShownEditor reopened (noNews);
    ASSERT_TRUE (pumpUntil ([&] { return noNews.requests().size() == 1; }, 10000));
    pump (300);
    EXPECT_FALSE (reopened.badgeShown());
    // The first server still holds a single request: reopening asks only the newly configured
    // server.
    EXPECT_EQ (server.requests().size(), 1);
}

TEST_F (UpdateOffered, AboutButtonOffersTheUpdateFirstAndYesOpensOnlyTheWebSite)
{
    open();

    shown->clickAboutPlate();
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "New Korvel is released");
    // Exactly two buttons: yes and no, with no third way out.
    EXPECT_EQ (alert->getNumButtons(), 2);
    auto* yes = buttonLabelled (*alert, "Yes, open the webpage");
    ASSERT_NE (yes, nullptr);
    ASSERT_NE (buttonLabelled (*alert, "No, check later"), nullptr);

    EditorHarness::click (*yes);
    ASSERT_TRUE (pumpUntil ([&] { return browser.opened().isNotEmpty(); }, 5000));
    // Equality with a single address also shows the page was opened only once.
    EXPECT_EQ (browser.opened(), korvel::update::websiteAddress());
    EXPECT_EQ (openAlert(), nullptr) << "no About window after Yes";
    EXPECT_FALSE (alert->isVisible());
}

TEST_F (UpdateOffered, NoEscapeAndTheBadgeLeadOnToTheAboutWindow)
{
    open();

    // "No, check later" on the alert opened from the About plate.
    shown->clickAboutPlate();
    ASSERT_NE (openAlert(), nullptr);
    EditorHarness::click (*buttonLabelled (*openAlert(), "No, check later"));
    // The About window follows the closed alert asynchronously, hence the wait.
    ASSERT_TRUE (pumpUntil ([&] { return openAlert() != nullptr && openAlert()->getName() == "About Korvel"; }, 5000));
    EXPECT_EQ (openAlert()->getNumButtons(), 1);
    ASSERT_NE (buttonLabelled (*openAlert(), "  OK  "), nullptr);

    // OK hides it.
    auto* about = openAlert();
    EditorHarness::click (*buttonLabelled (*about, "  OK  "));
    ASSERT_TRUE (pumpUntil ([&] { return openAlert() == nullptr; }, 5000));

    // Escape on the alert opened from the badge.
    EditorHarness::click (*shown->editor().getComponentAt (juce::Point<int> { 941, 17 }));
    ASSERT_NE (openAlert(), nullptr);
    EXPECT_EQ (openAlert()->getName(), "New Korvel is released");
    // Called through the Component base, virtual dispatch still runs the alert's own key handling.
    static_cast<juce::Component*> (openAlert())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return openAlert() != nullptr && openAlert()->getName() == "About Korvel"; }, 5000));
    // Neither "No" nor Escape may launch the browser.
    EXPECT_TRUE (browser.opened().isEmpty());
}

TEST (UpdateEditor, WithoutAnUpdateTheAboutWindowOpensDirectlyAndFreshEachTime)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (the test script runs under Xvfb)";

    LoopbackServer server ("200");
    ASSERT_TRUE (server.isRunning());
    ShownEditor shown (server);
    ASSERT_TRUE (pumpUntil ([&] { return server.requests().size() == 1; }, 10000));
    // Gives the answer time to be read, so the click below is handled with the update state
    // settled.
    pump (200);

    // Two rounds show that the window is built again after being closed, not left dismissed.
    for (int i = 0; i < 2; ++i)
    {
        shown.clickAboutPlate();
        auto* about = openAlert();
        ASSERT_NE (about, nullptr);
        EXPECT_EQ (about->getName(), "About Korvel");
        EditorHarness::click (*buttonLabelled (*about, "  OK  "));
        ASSERT_TRUE (pumpUntil ([&] { return openAlert() == nullptr; }, 5000));
    }
}

TEST_F (UpdateOffered, JapaneseSystemsGetJapaneseTextsWithRealGlyphs)
{
    // The language variable is read when the editor is built, so the Japanese texts appear from
    // its first alert.
    open ("ja_JP.UTF-8");

    shown->clickAboutPlate();
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    // The title and both labels are compared with fixed UTF-8 texts; only their presence, not
    // their wording, is asserted here.
    EXPECT_EQ (alert->getName(), utf8 ("\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3\xe3\x81\xae") + "Korvel"
                                 + utf8 ("\xe3\x81\x8c\xe3\x83\xaa\xe3\x83\xaa\xe3\x83\xbc\xe3\x82\xb9\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99"));
    ASSERT_NE (buttonLabelled (*alert, utf8 ("\xe3\x81\xaf\xe3\x81\x84")), nullptr);
    auto* no = buttonLabelled (*alert, utf8 ("\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88"));
    ASSERT_NE (no, nullptr);

    // Every letter of the alert, Japanese and Latin alike, is drawn as its own glyph, not as the
    // empty box a face without it would show: letters leave ink, and each looks different.
    auto glyph = [] (const juce::String& letter) {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowTitleFont().withHeight (30.0f));
        g.drawText (letter, image.getBounds(), juce::Justification::centred);
        return image;
    };
    const juce::String letters[] = { utf8 ("\xe6\x96\xb0"), utf8 ("\xe3\x83\xaa"), utf8 ("\xe3\x81\xaf"), "K", "W", "o" };
    std::vector<juce::Image> drawn;
    for (auto& letter : letters)
        drawn.push_back (glyph (letter));
    // Counts the pixels where exactly one image is more than half opaque, out of 1600.
    auto inkDifference = [] (const juce::Image& a, const juce::Image& b) {
        int differing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                differing += (a.getPixelAt (x, y).getAlpha() > 128) != (b.getPixelAt (x, y).getAlpha() > 128);
        return differing;
    };
    const juce::Image blank (juce::Image::ARGB, 40, 40, true);
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        // More than 20 differing pixels from a blank image means ink was drawn. Letters that all
        // fell back to the same missing-glyph box would also fail the pairwise check below.
        EXPECT_GT (inkDifference (drawn[i], blank), 20) << "letter " << i << " draws nothing";
        for (size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_GT (inkDifference (drawn[i], drawn[j]), 20) << "letters " << i << " and " << j << " look alike";
    }

    const auto shot = alert->createComponentSnapshot (alert->getLocalBounds());
    EXPECT_TRUE (shot.isValid());
    // The snapshot is written only when KORVEL_ALERT_SCREENSHOT asks for it.
    korvel::testing::saveIfAsked (shot, "KORVEL_ALERT_SCREENSHOT");

    EditorHarness::click (*no);
    // Declining leads on to the About window, whose title is itself a fixed UTF-8 text.
    ASSERT_TRUE (pumpUntil ([&] { return openAlert() != nullptr && openAlert()->getName() == utf8 ("Korvel\xe3\x81\xab\xe3\x81\xa4\xe3\x81\x84\xe3\x81\xa6"); }, 5000));
}

TEST_F (UpdateOffered, ClosingTheEditorWithAWindowOpenEndsItQuietly)
{
    open();
    shown->clickAboutPlate();
    ASSERT_NE (openAlert(), nullptr);
    // Destroying the editor with the alert still open must close the alert without choosing Yes.
    shown.reset();
    pump (300);
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_TRUE (browser.opened().isEmpty());
}
