// One full repaint of the editor (what the 50 ms timer asks for), also on scaled displays, an
// editor opened and painted for the first time, the 2x pictures decoded, the Maximize knob
// turned through all its positions with an empty and with a filled frame cache, and the
// resident memory the 2x face costs.
#include "PluginEditor.h"
#include "JuceBenchmarkMain.h"
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <ctime>
#include <fstream>
#include <string>

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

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

    // Gives freed memory the allocator keeps back to the system, where it can.
    void releaseFreedMemory()
    {
       #if defined (__GLIBC__)
        malloc_trim (0);
       #endif
    }

    // What a window at a scale paints into, kept while the window is open, already drawn into:
    // the framework's window and the host's, not the face's pictures.
    juce::Image windowSurface (float scale)
    {
        juce::Image surface (juce::Image::ARGB, juce::roundToInt (960 * scale), juce::roundToInt (512 * scale), false);
        surface.clear (surface.getBounds());
        return surface;
    }

    // Paints the whole editor into a window's surface at a scale.
    void paintInto (juce::Image& surface, juce::Component& editor, float scale)
    {
        juce::Graphics g (surface);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }

    // Paints the whole editor at a scale, the 2x pictures decoded first where it asks for them.
    void paintAt (juce::Image& surface, juce::Component& editor, float scale)
    {
        paintInto (surface, editor, scale);
        const auto dense = korvel::skin::DensePictures::existing();
        while (dense != nullptr && ! dense->complete())
            juce::Thread::sleep (10);
        paintInto (surface, editor, scale);
    }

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
        auto surface = windowSurface (scale);

        for (auto _ : state)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();

            auto e = std::make_unique<OpenEditor>();
            paintInto (surface, *e->editor, scale);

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
        auto surface = windowSurface (scale);
        OpenEditor e;
        paintAt (surface, *e.editor, scale);

        for (auto _ : state)
            paintInto (surface, *e.editor, scale);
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

    // The process's resident memory in MB as the system counts it: all of it, and the part
    // read from files (the module's compiled-in pictures among it). Zero where the system does
    // not say.
    struct Resident
    {
        double total = 0, file = 0;
    };

    Resident residentMemory()
    {
        Resident r;
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
        {
            const auto kilobytes = [&] { return std::stod (line.substr (line.find (':') + 1)) / 1024.0; };
            if (line.rfind ("VmRSS:", 0) == 0)
                r.total = kilobytes();
            else if (line.rfind ("RssFile:", 0) == 0)
                r.file = kilobytes();
        }
        return r;
    }

    // Every knob turned through each frame of its strip, a whole paint at each, then the face
    // shown dark once and lit again: every picture the face has drawn at least once.
    void turnEveryKnob (OpenEditor& e, juce::Image& surface, float scale)
    {
        namespace layout = korvel::layout;
        const auto show = [&]
        {
            e.editor->timerCallback();
            paintInto (surface, *e.editor, scale);
        };

        for (const auto& k : layout::knobFaces)
        {
            const int last = k.large() ? layout::maximizeIndices - 1 : layout::smallKnobSteps;
            for (int step = 0; step <= last; ++step)
            {
                e.host.param (k.parameter).setValue ((float) step / (float) last);
                show();
            }
        }

        for (const auto power : { 0.0f, 1.0f })
        {
            e.host.param (korvel::params::enable).setValue (power);
            show();
        }
    }

    // What the 2x face costs a process: its resident memory with one editor at a scale
    // (percent) over the same editor at 100 %, both after every knob has turned through its
    // whole travel; then what a second editor, its knobs elsewhere, adds at that scale (its
    // plug-in instance not counted). In MB, each as read and ("Held") once the allocator has
    // given back the freed memory it keeps; "2xSetMB" is what the set itself holds. The windows'
    // surfaces are the host's and are there before the first reading. Memory a process has taken
    // is not all given back, so run one scale per process (--benchmark_filter=denseFaceMemory/200).
    void denseFaceMemory (benchmark::State& state)
    {
        struct Reading
        {
            Resident read, held;
        };
        const auto measure = []
        {
            Reading r;
            r.read = residentMemory();
            releaseFreedMemory();
            r.held = residentMemory();
            return r;
        };

        const auto scale = (float) state.range (0) / 100.0f;
        for (auto _ : state)
        {
            auto surfaceAtOne = windowSurface (1.0f), surfaceAtScale = windowSurface (scale), secondSurface = windowSurface (scale);
            OpenEditor first;
            turnEveryKnob (first, surfaceAtOne, 1.0f);
            const auto atOne = measure();

            paintAt (surfaceAtScale, *first.editor, scale);
            turnEveryKnob (first, surfaceAtScale, scale);
            const auto atScale = measure();

            korvel::testing::ProcessorHarness secondHost;
            const auto beforeSecond = measure();
            std::unique_ptr<juce::AudioProcessorEditor> second (secondHost.processor->createEditorIfNeeded());
            second->setVisible (true);
            paintAt (secondSurface, *second, scale);
            const auto withSecond = measure();
            secondHost.processor->editorBeingDeleted (second.get());

            const auto dense = korvel::skin::DensePictures::existing();
            state.counters["riseMB"] = atScale.read.total - atOne.read.total;
            state.counters["riseHeldMB"] = atScale.held.total - atOne.held.total;
            state.counters["riseFromFilesMB"] = atScale.held.file - atOne.held.file;
            state.counters["secondEditorMB"] = withSecond.read.total - beforeSecond.read.total;
            state.counters["secondEditorHeldMB"] = withSecond.held.total - beforeSecond.held.total;
            state.counters["2xSetMB"] = dense != nullptr ? (double) dense->memoryInUse() / (1024.0 * 1024.0) : 0.0;
        }
    }

    // CPU time of the calling thread, in ms: what a step costs the message thread, whatever
    // else the machine runs meanwhile.
    double threadCpuMs()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    }

    // What a paint above 100 % pays the first time it draws a knob frame: a Maximize frame cut
    // from its strip and decoded, or a small knob's frame inflated, on the message thread.
    // Every frame of every strip once (the time per frame), the slowest one, and the dark
    // background decoded as the power goes off, as counters of CPU time in ms.
    void denseFrameDecode (benchmark::State& state)
    {
        namespace layout = korvel::layout;
        using korvel::skin::Picture;
        struct Strip { Picture picture; int frames, height; };
        const Strip strips[] {
            { Picture::maximize_knob_strip_a, layout::maximizeFramesPerStrip, layout::maximizeFrameSize * korvel::skin::denseFactor },
            { Picture::maximize_knob_strip_b, layout::maximizeFramesPerStrip, layout::maximizeFrameSize * korvel::skin::denseFactor },
            { Picture::knob_strip_left, layout::smallKnobFrames, layout::smallKnobHeight * korvel::skin::denseFactor },
            { Picture::knob_strip_right, layout::smallKnobFrames, layout::smallKnobHeight * korvel::skin::denseFactor },
        };

        double slowestFrame = 0, slowestDark = 0;
        std::int64_t frames = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            const auto set = std::make_shared<korvel::skin::DensePictures>();
            while (! set->complete())
                juce::Thread::sleep (1);
            state.ResumeTiming();

            for (const auto& strip : strips)
                for (int frame = 0; frame < strip.frames; ++frame)
                {
                    const auto start = threadCpuMs();
                    benchmark::DoNotOptimize (set->rows (strip.picture, frame * strip.height, strip.height));
                    slowestFrame = juce::jmax (slowestFrame, threadCpuMs() - start);
                    ++frames;
                }

            for (int toggle = 0; toggle < 3; ++toggle)
            {
                const auto start = threadCpuMs();
                benchmark::DoNotOptimize (set->rows (Picture::background_off, 0, 1));
                slowestDark = juce::jmax (slowestDark, threadCpuMs() - start);
                benchmark::DoNotOptimize (set->rows (Picture::background_on, 0, 1));
            }
        }
        state.SetItemsProcessed (frames);
        state.counters["slowestFrameCpuMs"] = slowestFrame;
        state.counters["darkBackgroundCpuMs"] = slowestDark;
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
BENCHMARK (denseFrameDecode)->Unit (benchmark::kMillisecond);
BENCHMARK (denseFaceMemory)->Arg (125)->Arg (150)->Arg (200)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (maximizeSweepCold, stripsDecoded, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (maximizeSweepCold, stripsDecodedAgain, true)->Unit (benchmark::kMillisecond);
BENCHMARK (maximizeSweepWarm)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return korvel::bench::runBenchmarksInJuce (argc, argv);
}
