// One full repaint of the editor (what the 50 ms timer asks for), also on scaled displays, an
// editor opened and painted for the first time, the 2x pictures decoded, and the Maximize knob turned through all its positions with an empty and
// with a filled frame cache.
#include "PluginEditor.h"
#include "JuceBenchmarkMain.h"
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    struct OpenEditor
    {
        OpenEditor()
        {
            editor.reset (dynamic_cast<KorvelAudioProcessorEditor*> (host.processor->createEditorIfNeeded()));
            editor->setVisible (true);
            editor->timerCallback();
        }

        ~OpenEditor() { host.processor->editorBeingDeleted (editor.get()); }

        void paint()
        {
            juce::Graphics g (canvas);
            editor->paintEntireComponent (g, true);
        }

        korvel::testing::ProcessorHarness host;
        std::unique_ptr<KorvelAudioProcessorEditor> editor;
        juce::Image canvas { juce::Image::ARGB, 960, 512, true };
    };

    // Nothing changes between paints: cached readouts, bars at rest.
    void repaintAtRest (benchmark::State& state)
    {
        OpenEditor e;
        auto& p = *e.host.processor;
        p.inputLedsL = p.inputLedsR = 8;
        p.outputLedsL = p.outputLedsR = 7;
        p.grLeds = 3;
        for (int i = 0; i < 40; ++i)
            e.paint();

        for (auto _ : state)
            e.paint();
    }

    // Every paint sees new LED counts and new held readouts, as with music playing.
    void repaintWithMovingMeters (benchmark::State& state)
    {
        OpenEditor e;
        auto& p = *e.host.processor;
        int step = 0;

        for (auto _ : state)
        {
            const int leds = step % 12;
            p.inputLedsL = leds;
            p.inputLedsR = 11 - leds;
            p.outputLedsL = (leds + 3) % 12;
            p.outputLedsR = (leds + 7) % 12;
            p.grLeds = (leds * 5) % 12;
            p.inputHoldDb = -0.1 * (step % 300);
            p.outputHoldDb = -0.1 * ((step + 50) % 300);
            p.grHoldDb = 0.1 * (step % 200);
            e.editor->timerCallback();
            e.paint();
            ++step;
        }
    }

    // A host opening the editor on a display at a scale (in percent): construction, the first
    // tick and the first whole paint, with the pictures decoded afresh as in a new session.
    void openAndPaint (benchmark::State& state)
    {
        const auto scale = (float) state.range (0) / 100.0f;
        juce::Image canvas (juce::Image::ARGB, juce::roundToInt (960 * scale), juce::roundToInt (512 * scale), true);

        for (auto _ : state)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();

            auto e = std::make_unique<OpenEditor>();
            {
                juce::Graphics g (canvas);
                g.addTransform (juce::AffineTransform::scale (scale));
                e->editor->paintEntireComponent (g, true);
            }

            state.PauseTiming();
            e.reset();
            state.ResumeTiming();
        }
    }

    // A repaint on a scaled display (percent) once the 2x pictures are decoded: what the timer
    // asks of the message thread every 50 ms there.
    void repaintAtScale (benchmark::State& state)
    {
        const auto scale = (float) state.range (0) / 100.0f;
        juce::Image canvas (juce::Image::ARGB, juce::roundToInt (960 * scale), juce::roundToInt (512 * scale), true);
        OpenEditor e;
        const auto paint = [&]
        {
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));
            e.editor->paintEntireComponent (g, true);
        };

        paint();
        const auto dense = korvel::skin::DensePictures::existing();
        while (dense != nullptr && ! dense->complete())
            juce::Thread::sleep (10);
        paint();

        for (auto _ : state)
            paint();
    }

    // How long an editor above 100 % stands in with the 100 % pictures: the whole 2x set decoded
    // on its own thread.
    void decodeDenseSet (benchmark::State& state)
    {
        for (auto _ : state)
        {
            const auto set = std::make_shared<korvel::skin::DensePictures>();
            while (! set->complete())
                juce::Thread::sleep (1);
        }
    }

    void sweep (CustomLookAndFeel_RotarySliderCenter& look, juce::Slider& slider, juce::Image& target)
    {
        juce::Graphics g (target);
        for (int k = 0; k < CustomLookAndFeel_RotarySliderCenter::numIndices; ++k)
            look.drawRotarySlider (g, 0, 0, 270, 270, (float) k / 143.0f, 0.0f, 0.0f, slider);
    }

    // A new editor's first turn over the whole range: every position decoded and masked once.
    // With `decodeStrips`, the two JPEG strips are decoded again too, as after the image cache
    // has dropped them.
    void maximizeSweepCold (benchmark::State& state, bool decodeStrips)
    {
        juce::Slider slider;
        juce::Image target (juce::Image::ARGB, 270, 270, true);

        for (auto _ : state)
        {
            state.PauseTiming();
            if (decodeStrips)
                juce::ImageCache::releaseUnusedImages();
            auto look = std::make_unique<CustomLookAndFeel_RotarySliderCenter>();
            state.ResumeTiming();

            sweep (*look, slider, target);

            state.PauseTiming();
            look.reset();
            state.ResumeTiming();
        }
        state.SetItemsProcessed (state.iterations() * CustomLookAndFeel_RotarySliderCenter::numIndices);
    }

    // The same turn once every position is cached: one copy and one draw per position.
    void maximizeSweepWarm (benchmark::State& state)
    {
        juce::Slider slider;
        juce::Image target (juce::Image::ARGB, 270, 270, true);
        auto look = std::make_unique<CustomLookAndFeel_RotarySliderCenter>();
        sweep (*look, slider, target);

        for (auto _ : state)
            sweep (*look, slider, target);
        state.SetItemsProcessed (state.iterations() * CustomLookAndFeel_RotarySliderCenter::numIndices);
    }
}

BENCHMARK (repaintAtRest)->Unit (benchmark::kMicrosecond);
BENCHMARK (repaintWithMovingMeters)->Unit (benchmark::kMicrosecond);
BENCHMARK (openAndPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (repaintAtScale)->Arg (125)->Arg (150)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (decodeDenseSet)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (maximizeSweepCold, stripsDecoded, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (maximizeSweepCold, stripsDecodedAgain, true)->Unit (benchmark::kMillisecond);
BENCHMARK (maximizeSweepWarm)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return korvel::bench::runBenchmarksInJuce (argc, argv);
}
