// Draws every picture of Korvel's face and writes them, encoded, to the resources folder under
// their catalogue names, and again at twice the density to its subfolder for scaled displays, then writes the two previews of the whole face and the app's icon (as
// PNG, and as a Windows icon file for the installer).
//
//   korvel-skin-generator <resources dir> [<docs dir> [<packaging dir>]]

#include "AppIcon.h"
#include "FacePainter.h"
#include "Glyphs.h"
#include "KnobRenderer.h"
#include "Parts.h"
#include "Preview.h"
#include "Raster.h"
#include "Typography.h"
#include "skin/Skin.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <iostream>
#include <map>
#include <vector>

namespace
{
    using namespace korvel::skingen;
    using korvel::skin::Picture;

    // Stacks smallKnobFrames renders of the small knob in one column on a transparent image, frame
    // f drawn at smallKnobAngle (f) and starting f frame heights down. The two small-knob strips
    // differ only in the pointer colour passed in.
    juce::Image smallKnobStrip (juce::Colour pointer)
    {
        auto strip = transparentImage (korvel::layout::smallKnobWidth, korvel::layout::smallKnobHeight * smallKnobFrames);
        juce::Graphics g (strip);
        useFacePixels (g);

        for (int f = 0; f < smallKnobFrames; ++f)
            drawOpaque (g, renderSmallKnob (smallKnobAngle (f), pointer), 0, f * korvel::layout::smallKnobHeight);

        return strip;
    }

    juce::Image maximizeStrip (bool second)
    {
        // Opaque, unlike the small strip, which is why both Maximize strips can be stored as JPEG
        // below.
        auto strip = opaqueImage (maximizeFrameSize, maximizeFrameSize * maximizeFramesPerStrip);
        juce::Graphics g (strip);
        useFacePixels (g);

        // secondStrip picks the angles maximizeStripAngle returns for strip b; each frame is one
        // square below the last.
        for (int f = 0; f < maximizeFramesPerStrip; ++f)
            drawOpaque (g, renderMaximizeKnob (maximizeStripAngle (second, f)), 0, f * maximizeFrameSize);

        return strip;
    }

    // Cuts a control's box out of a whole painted face and drops the alpha channel.
    juce::Image cropFace (const juce::Image& face, korvel::layout::Box b)
    {
        return withoutAlpha (cropped (face, { b.x, b.y, b.w, b.h }));
    }

    const juce::Colour processingPointer { 0xffff8a1e };   // the dynamics knobs
    const juce::Colour gainPointer { 0xfff2f2ee };         // input and output gain

    // Builds the encoded bytes for every Picture, keyed by Picture. writeCatalogue looks each one
    // up with at(), so any Picture not filled here makes it throw. main calls this once per
    // density, redrawing everything under the density in force.
    std::map<Picture, juce::MemoryBlock> drawCatalogue()
    {
        std::map<Picture, juce::MemoryBlock> files;
        // Assigning through operator[] means a Picture written twice keeps only its last image.
        auto png = [&] (Picture p, const juce::Image& image) { files[p] = encodePng (image); };

        // The strips, mask and plate are drawn first because the painted face shows them too: the
        // face gets the first frame of each small strip and the mask.
        const auto leftStrip = smallKnobStrip (processingPointer);
        const auto rightStrip = smallKnobStrip (gainPointer);
        const auto mask = renderMaximizeMask();
        const auto plateImage = namePlate();

        // The top-left frame of a strip, that is frame 0, drawn at smallKnobAngle (0).
        const juce::Rectangle<int> firstSmallFrame { korvel::layout::smallKnobWidth, korvel::layout::smallKnobHeight };
        const KnobArt knobs { cropped (leftStrip, firstSmallFrame), cropped (rightStrip, firstSmallFrame), mask };
        using namespace korvel::layout;

        // The first face flag separates background_on from background_off. Each switch picture
        // below sets one more flag on a lit face and keeps only that control's box.
        png (Picture::background_off, withoutAlpha (paintFace ({ false, false, false, false }, knobs, plateImage)));
        png (Picture::background_on, withoutAlpha (paintFace ({ true, false, false, false }, knobs, plateImage)));

        // The switch pictures are the face itself with the lever thrown or the lamp lit, cut out
        // at the control's bounds so they fit the background seamlessly.
        png (Picture::monitor_switch_on, cropFace (paintFace ({ true, true, false, false }, knobs, plateImage), monitorSwitch));
        png (Picture::channel_mode_switch_ms, cropFace (paintFace ({ true, false, true, false }, knobs, plateImage), channelModeSwitch));
        png (Picture::safe_led_on, cropFace (paintFace ({ true, false, false, true }, knobs, plateImage), safeSwitch));

        // JPEG at quality 0.9 for the opaque Maximize strips; the mask stays PNG because its alpha
        // is the point of it.
        files[Picture::maximize_knob_strip_a] = encodeJpeg (maximizeStrip (false), 0.9f);
        files[Picture::maximize_knob_strip_b] = encodeJpeg (maximizeStrip (true), 0.9f);
        png (Picture::maximize_knob_mask, mask);
        png (Picture::knob_strip_left, leftStrip);
        png (Picture::knob_strip_right, rightStrip);

        png (Picture::unit_db, unitGlyph ("dB"));
        png (Picture::unit_percent, unitGlyph ("%"));
        png (Picture::digits_large, digitStrip (largeCellWidth, largeCellHeight, GlyphStyle::led));
        png (Picture::digits_small, digitStrip (smallCellWidth, smallCellHeight, GlyphStyle::lcd));
        png (Picture::glyph_minus_small, signGlyph (false));
        png (Picture::glyph_plus_small, signGlyph (true));

        png (Picture::power_switch, powerSwitchStrip());
        // Only the Maximize window's overlay gets rounded corners; the meter and small overlays
        // pass 0 and start with a dark row.
        png (Picture::scanlines_maximize, scanlines (111, 38, false, maximizeWindowCorner));
        png (Picture::scanlines_meter, scanlines (268, 244, true, 0.0f));
        png (Picture::scanlines_small, scanlines (83, 53, true, 0.0f));
        png (Picture::meter_bar_gr, meterBar (true));
        png (Picture::meter_bar_level, meterBar (false));
        png (Picture::name_plate, plateImage);
        png (Picture::reset_button, resetTab());
        return files;
    }

    // Replaces the file's whole content; on failure it reports the path on stderr and returns
    // false.
    bool write (const juce::File& file, const juce::MemoryBlock& data)
    {
        if (file.replaceWithData (data.getData(), data.getSize()))
            return true;

        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    // Writes the pictures in Picture order from 0 up to count, stopping at the first failed write,
    // and logs each file's folder, name and size.
    bool writeCatalogue (const juce::File& folder, const std::map<Picture, juce::MemoryBlock>& files)
    {
        for (int i = 0; i < static_cast<int> (Picture::count); ++i)
        {
            const auto p = static_cast<Picture> (i);
            const auto& data = files.at (p);

            if (! write (folder.getChildFile (korvel::skin::fileNameOf (p)), data))
                return false;

            std::cout << folder.getFileName() << "/" << korvel::skin::fileNameOf (p) << "  " << data.getSize() << " bytes\n";
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    // Exit code 2 for wrong usage, 1 for any failure below, 0 on success.
    if (argc < 2 || argc > 4)
    {
        std::cerr << "usage: korvel-skin-generator <resources dir> [<docs dir> [<packaging dir>]]\n";
        return 2;
    }

    // Declared before the typeface guard, so at exit the guard's release runs first, while JUCE is
    // still initialised.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    // Runs on every return from here on, including when loadTypefaces fails.
    const juce::ScopeGuard typefaces { [] { releaseTypefaces(); } };

    if (! loadTypefaces())
        return 1;

    const auto resources = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // JUCE treats an already existing folder as success here.
    if (! resources.createDirectory())
    {
        std::cerr << "cannot create " << resources.getFullPathName() << "\n";
        return 1;
    }

    // Timing covers both densities, the previews and the icons.
    const auto start = std::chrono::steady_clock::now();
    // Kept after writing: the previews below decode these single-density files.
    const auto files = drawCatalogue();

    if (! writeCatalogue (resources, files))
        return 1;

    // The same pictures at twice the density, for displays scaled above 100 %.
    {
        // The double density lasts only for this block, so the previews and icons after it are
        // drawn at single density.
        const ScopedDensity twice (2);
        const auto folder = resources.getChildFile (korvel::skin::denseFolder);
        // The dense catalogue is written straight away and not kept.
        if (! folder.createDirectory() || ! writeCatalogue (folder, drawCatalogue()))
            return 1;
    }

    if (argc >= 3)
    {
        const auto docs = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        // The result is not checked; a folder that cannot be made shows up as a failed write
        // below.
        docs.createDirectory();

        // Decoding the encoded bytes means the previews show exactly what was written, JPEG loss
        // included.
        const PictureSource decoded = [&] (Picture p)
        {
            const auto& data = files.at (p);
            return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        };

        for (auto on : { true, false })
            if (! write (docs.getChildFile (on ? "face-on.png" : "face-off.png"), encodePng (previewFace (on, decoded))))
                return 1;
    }

    if (argc == 4)
    {
        const auto packaging = juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]);
        packaging.createDirectory();
        if (! write (packaging.getChildFile ("korvel.png"), encodePng (appIcon (256))))
            return 1;

        // The Windows installer's icon, also shown in the list of installed programs.
        std::vector<juce::Image> iconSizes;
        // Five sizes go into the one icon file.
        for (auto size : { 16, 24, 32, 48, 256 })
            iconSizes.push_back (appIcon (size));
        if (! write (packaging.getChildFile ("korvel.ico"), encodeIco (iconSizes)))
            return 1;
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // files holds one density's pictures, so the count is that of a single catalogue, not both.
    std::cout << "drew " << files.size() << " pictures in " << seconds << " s\n";
    return 0;
}
