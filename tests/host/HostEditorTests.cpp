#include "Vst3Host.h"

#include "skin/FaceLayout.h"
#include "support/PixelDetail.h"
#include "support/Screenshots.h"
#include "support/WindowSystem.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace korvel::host;

namespace
{
    void pumpMessages (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // A DAW session goes on after an editor closes. The plug-in's image cache lets go of the
    // face's pictures a few seconds after their last use; unloading the plug-in before then
    // makes JUCE 7 (in Debug builds) assert while it shuts down its own runtime on the host's
    // thread, a framework limitation unrelated to what these tests check.
    void keepSessionOpenAfterClosingEditors()
    {
        pumpMessages (7500);
    }

    // The plug-in's editor in a top-level window of its own, as a DAW shows it.
    // At a content scale other than 1 the host tells the editor, once it is on screen, and the
    // window follows the editor's new size, as a DAW does on a scaled display.
    struct EditorWindow
    {
        explicit EditorWindow (juce::AudioPluginInstance& plugin, float contentScale = 1.0f)
        {
            editor.reset (plugin.createEditorIfNeeded());
            if (editor == nullptr)
                return;
            window.setSize (editor->getWidth(), editor->getHeight());
            korvel::testing::prepareHostWindow (window);
            window.addAndMakeVisible (*editor);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);

            if (contentScale != 1.0f)
            {
                editor->setScaleFactor (contentScale);
                window.setSize (editor->getWidth(), editor->getHeight());
            }
        }

        ~EditorWindow()
        {
            window.removeAllChildren();
            editor.reset();
        }

        juce::Image screenshot() { return korvel::testing::readBackWindow (window); }

        juce::Component window;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    juce::Image resourcePicture (const char* fileName)
    {
        return juce::ImageFileFormat::loadFrom (juce::File (KORVEL_RESOURCES_DIR).getChildFile (fileName));
    }

    // Whether a picture is one colour all over, as a window is before anything draws in it.
    bool isBlank (const juce::Image& picture)
    {
        const auto first = picture.getPixelAt (0, 0);
        for (int y = 0; y < picture.getHeight(); y += 7)
            for (int x = 0; x < picture.getWidth(); x += 7)
                if (picture.getPixelAt (x, y) != first)
                    return false;
        return true;
    }

    // Share of sample points where two pictures agree within a small tolerance per channel.
    double agreement (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int same = 0, total = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 3)
            for (int x = area.getX(); x < area.getRight(); x += 3)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                ++total;
                if (std::abs (p.getRed() - q.getRed()) < 12 && std::abs (p.getGreen() - q.getGreen()) < 12
                    && std::abs (p.getBlue() - q.getBlue()) < 12)
                    ++same;
            }
        return total > 0 ? (double) same / total : 0.0;
    }
}

TEST (Vst3HostEditor, OpensAFixedSizeFaceInARealWindow)
{
    if (! korvel::testing::haveDesktop())
        GTEST_SKIP() << "needs a desktop (the test script runs under Xvfb)";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, 2, 48000.0, 512));
    findParameter (*plugin, "dbMaximize")->setValueNotifyingHost (0.6f);

    EXPECT_TRUE (plugin->hasEditor());
    auto shown = std::make_unique<EditorWindow> (*plugin);
    ASSERT_NE (shown->editor, nullptr);
    const auto opened = shown->screenshot();
    EXPECT_EQ (shown->editor->getWidth(), 960);
    EXPECT_EQ (shown->editor->getHeight(), 512);
    EXPECT_FALSE (shown->editor->isResizable());

    // Audio flows while the face is open, so the meters light up.
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            const float v = 0.7f * (float) std::sin (6.283185307179586 * 110.0 * (block * 512 + i) / 48000.0);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v * 0.8f);
        }
        plugin->processBlock (buffer, midi);
        pumpMessages (20);
    }
    pumpMessages (1500);

    // The face shows the settings once the editor's timer has run. Under Wine the first ticks
    // can come late, so the shot waits (a while at most) until the Maximize readout has left
    // the picture the window opened with.
    const auto r = korvel::layout::largeKnob.readout();
    const juce::Rectangle<int> readout { r.x, r.y, (r.cells + 1) * korvel::layout::largeCellWidth, korvel::layout::largeCellHeight };
    auto shot = shown->screenshot();
    for (int waited = 0; waited < 15000 && opened.isValid() && agreement (shot, opened, readout) > 0.99; waited += 250)
    {
        pumpMessages (250);
        shot = shown->screenshot();
    }
    ASSERT_TRUE (shot.isValid());
    const auto background = resourcePicture ("background_on.png");
    ASSERT_TRUE (background.isValid());

    // The logo strip and the panels away from the controls show the background as printed.
    EXPECT_GT (agreement (shot, background, { 300, 10, 350, 60 }), 0.9);
    EXPECT_GT (agreement (shot, background, { 280, 420, 100, 80 }), 0.9);

    korvel::testing::saveIfAsked (shot, "KORVEL_SCREENSHOT");

    shown.reset();
    keepSessionOpenAfterClosingEditors();
}

TEST (Vst3HostEditor, AContentScaleGivesALargerSharpFaceThatTakesClicksWhereItDrawsItsControls)
{
    if (! korvel::testing::haveDesktop())
        GTEST_SKIP() << "needs a desktop (the test script runs under Xvfb)";

    struct Case { float scale; int width, height; const char* screenshot; };
    const Case cases[] { { 1.25f, 1200, 640, "KORVEL_SCREENSHOT_125" }, { 1.5f, 1440, 768, "KORVEL_SCREENSHOT_150" },
                         { 2.0f, 1920, 1024, "KORVEL_SCREENSHOT_200" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("content scale " + juce::String (c.scale));
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (prepare (*plugin, 2, 48000.0, 512));
        auto* monitor = findParameter (*plugin, "dbMonitor");
        ASSERT_NE (monitor, nullptr);
        ASSERT_LT (monitor->getValue(), 0.5f);

        {
            EditorWindow shown (*plugin, c.scale);
            ASSERT_NE (shown.editor, nullptr);
            pumpMessages (1500);
            EXPECT_EQ (shown.window.getWidth(), c.width);
            EXPECT_EQ (shown.window.getHeight(), c.height);

            // On a loaded machine the plug-in's window can take a while to come up at its new
            // size and settle: the shot waits (a while at most) until the plug-in's own window is
            // on screen and the window shows more than one colour and the same picture twice in
            // a row. JUCE 8's XEmbedComponent maps the window it embeds the editor in only when
            // it handles the editor window's creation event, and that event can stay queued in
            // Xlib, unhandled, until the next event reaches the host's connection (a desktop sends
            // pointer and focus events all the time; this bare display none): so the host is sent
            // one while the editor's window is not on screen.
            auto shot = shown.screenshot();
            for (int waited = 0; waited < 15000 && shot.isValid(); waited += 250)
            {
                if (! korvel::testing::hostedWindowShown (shown.window))
                    korvel::testing::wakeWindowOwner (shown.window);
                pumpMessages (250);
                const auto next = shown.screenshot();
                const bool settled = korvel::testing::hostedWindowShown (shown.window) && ! isBlank (next)
                                  && agreement (next, shot, next.getBounds()) == 1.0;
                shot = next;
                if (settled)
                    break;
            }
            ASSERT_TRUE (shot.isValid());
            EXPECT_TRUE (korvel::testing::hostedWindowShown (shown.window)) << "the plug-in's window is not on screen";
            EXPECT_EQ (shot.getWidth(), c.width);
            korvel::testing::saveIfAsked (shot, c.screenshot);

            // Pixel-doubling the 100 % face leaves 99 % of the 2 x 2 blocks uniform.
            if (c.scale == 2.0f)
            {
                EXPECT_GE (korvel::testing::nonUniformBlockShare (shot), 0.25);
            }

            // A click where the Monitor switch is drawn, in the window's pixels, throws it. The
            // plug-in's own window follows a new size a little later than the host's, and a click
            // that reaches neither changes nothing: one that has not thrown the switch within a
            // second is made again, twice at most.
            const auto& m = korvel::layout::monitorSwitch;
            for (int attempt = 0; attempt < 3 && monitor->getValue() < 0.5f; ++attempt)
            {
                korvel::testing::clickAt (shown.window, { juce::roundToInt ((m.x + m.w / 2.0f) * c.scale),
                                                          juce::roundToInt ((m.y + m.h / 2.0f) * c.scale) });
                for (int waited = 0; waited < 1000 && monitor->getValue() < 0.5f; waited += 50)
                    pumpMessages (50);
            }
            EXPECT_GE (monitor->getValue(), 0.5f) << "the click did not reach the Monitor switch";
        }
        keepSessionOpenAfterClosingEditors();
    }
}

TEST (Vst3HostEditor, OpensAndClosesFiftyTimesAndTwoInstancesAtOnce)
{
    if (! korvel::testing::haveDesktop())
        GTEST_SKIP() << "needs a desktop (the test script runs under Xvfb)";

    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    for (int i = 0; i < 50; ++i)
    {
        EditorWindow shown (*first);
        ASSERT_NE (shown.editor, nullptr) << "opening " << i;
        pumpMessages (i % 10 == 0 ? 120 : 10);
    }

    {
        EditorWindow a (*first), b (*second);
        ASSERT_NE (a.editor, nullptr);
        ASSERT_NE (b.editor, nullptr);
        // Both faces paint alike once both windows have drawn (slowly, in sanitizer builds).
        double alike = 0.0;
        for (int wait = 0; wait < 50 && alike <= 0.95; ++wait)
        {
            pumpMessages (200);
            alike = agreement (a.screenshot(), b.screenshot(), { 0, 0, 960, 512 });
        }
        EXPECT_GT (alike, 0.95);
    }
    keepSessionOpenAfterClosingEditors();
}
