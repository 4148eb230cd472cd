// The 2x pictures as the editor gets them: the knob strips a frame at a time, never whole, yet
// every frame pixel for pixel what the generator's files decode to.
#include "skin/DensePictures.h"
#include "skin/FaceLayout.h"
#include "skin/FilePages.h"
#include "skin/JpegRows.h"
#include "skin/PngRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    using namespace korvel::skin;
    namespace layout = korvel::layout;

    // The generator's file in resources/2x, before the build marked its rows.
    juce::Image generatorsFile (Picture p)
    {
        const juce::File file (juce::String (KORVEL_RESOURCES_DIR) + "/" + denseFolder + "/" + fileNameOf (p));
        return juce::ImageFileFormat::loadFrom (file);
    }

    // Whether two pictures hold the same pixels, byte for byte, over `a`'s whole size and
    // `b`'s rows from `firstRow`.
    bool samePixels (const juce::Image& a, const juce::Image& b, int firstRow = 0)
    {
        if (! a.isValid() || ! b.isValid() || a.getFormat() != b.getFormat() || a.getWidth() != b.getWidth()
            || firstRow + a.getHeight() > b.getHeight())
            return false;

        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, 0, firstRow, b.getWidth(), a.getHeight());
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
                return false;
        return true;
    }

    std::shared_ptr<DensePictures> decodedSet()
    {
        auto set = DensePictures::shared();
        for (int waited = 0; ! set->complete() && waited < 30000; waited += 10)
            juce::Thread::sleep (10);
        return set;
    }

    // The process's resident pages read from files, in KB (Linux).
    long residentFromFilesKb()
    {
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("RssFile:", 0) == 0)
                return std::stol (line.substr (8));
        return -1;
    }

   #if defined (__linux__)
    constexpr bool systemTakesPagesBack = true;
   #else
    constexpr bool systemTakesPagesBack = false;
   #endif

    constexpr int maximizeSize = layout::maximizeFrameSize * denseFactor;
    constexpr int smallHeight = layout::smallKnobHeight * denseFactor;
}

// Bands of rows cut at the restart markers: every frame, bands that start or end inside a row of
// blocks or across several, the first and last rows, the whole strip.
TEST (JpegRows, EveryBandOfTheMarkedStripsIsThePixelsOfTheGeneratorsFile)
{
    for (const auto strip : { Picture::maximize_knob_strip_a, Picture::maximize_knob_strip_b })
    {
        SCOPED_TRACE (nameOf (strip));
        const auto whole = generatorsFile (strip);
        ASSERT_TRUE (whole.isValid());

        const JpegRows rows (encodedDense (strip));
        ASSERT_TRUE (rows.isValid());
        EXPECT_EQ (rows.getWidth(), whole.getWidth());
        EXPECT_EQ (rows.getHeight(), whole.getHeight());

        for (int frame = 0; frame < layout::maximizeFramesPerStrip; ++frame)
            EXPECT_TRUE (samePixels (rows.decode (frame * maximizeSize, maximizeSize), whole, frame * maximizeSize)) << "frame " << frame;

        struct Band { int firstRow, count; };
        const int h = whole.getHeight();
        for (const auto band : { Band { 0, 1 }, Band { 15, 2 }, Band { 16, 16 }, Band { 7, 45 }, Band { 1000, 333 },
                                 Band { h - 1, 1 }, Band { h - 17, 17 }, Band { 0, h } })
            EXPECT_TRUE (samePixels (rows.decode (band.firstRow, band.count), whole, band.firstRow)) << band.firstRow << " + " << band.count;

        for (const auto band : { Band { -1, 10 }, Band { 0, 0 }, Band { h - 10, 11 }, Band { h, 1 } })
            EXPECT_FALSE (rows.decode (band.firstRow, band.count).isValid()) << band.firstRow << " + " << band.count;
    }
}

// What cannot be cut is refused, never misread: a JPEG without restart markers, other formats,
// files cut short or damaged.
TEST (JpegRows, RefusesFilesItCannotCut)
{
    const auto marked = encodedDense (Picture::maximize_knob_strip_a);
    std::vector<unsigned char> bytes (marked.data, marked.data + marked.size);
    const auto withSize = [&] (int size) { return EncodedPicture { bytes.data(), size }; };

    EXPECT_FALSE (JpegRows (encoded (Picture::maximize_knob_strip_a)).isValid()) << "the 100 % strip has no restart markers";
    EXPECT_FALSE (JpegRows (encodedDense (Picture::knob_strip_left)).isValid()) << "a PNG";
    EXPECT_FALSE (JpegRows ({ nullptr, 0 }).isValid());
    EXPECT_FALSE (JpegRows (withSize (3)).isValid());
    EXPECT_FALSE (JpegRows (withSize (600)).isValid()) << "the header alone";
    EXPECT_FALSE (JpegRows (withSize (marked.size / 2)).isValid()) << "half the scan";
    EXPECT_FALSE (JpegRows (withSize (marked.size - 2)).isValid()) << "no end of image";

    // A restart marker inside the scan made into another marker.
    const auto find = [&] (auto from, unsigned char marker)
    {
        const unsigned char pair[] { 0xff, marker };
        return std::search (from, bytes.end(), std::begin (pair), std::end (pair));
    };
    const auto rst = find (find (bytes.begin(), 0xda), 0xd3);
    ASSERT_NE (rst, bytes.end());
    rst[1] = 0xc4;
    EXPECT_FALSE (JpegRows (withSize (marked.size)).isValid());
}

// A PNG read a band at a time gives the framework's pixels, RGBA as premultiplied ARGB and RGB
// as RGB (the small strips and the backgrounds at 2x are compared below too); what it cannot
// read it refuses, and damage met on the way ends the reading without a crash.
TEST (PngRows, ReadsBandsInOrderAndRefusesWhatItCannotRead)
{
    for (const auto picture : { Picture::knob_strip_left, Picture::background_on, Picture::name_plate })
    {
        SCOPED_TRACE (nameOf (picture));
        PngRows rows (encoded (picture));
        ASSERT_TRUE (rows.isValid());
        const auto whole = get (picture);
        ASSERT_EQ (rows.getWidth(), whole.getWidth());
        ASSERT_EQ (rows.getHeight(), whole.getHeight());
        EXPECT_EQ (rows.getFormat(), whole.getFormat());

        int firstRow = 0;
        for (const int count : { 1, 2, juce::jmax (1, whole.getHeight() / 3), whole.getHeight() - 3 - juce::jmax (1, whole.getHeight() / 3) })
        {
            EXPECT_TRUE (samePixels (rows.read (count), whole, firstRow)) << firstRow << " + " << count;
            firstRow += count;
        }
        EXPECT_EQ (firstRow, whole.getHeight());
        EXPECT_FALSE (rows.read (1).isValid()) << "past the last row";
    }

    const auto strip = Picture::knob_strip_left;
    const auto whole = get (strip);
    const auto file = encoded (strip);
    std::vector<unsigned char> bytes (file.data, file.data + file.size);
    const auto withSize = [&] (int size) { return EncodedPicture { bytes.data(), size }; };

    EXPECT_FALSE (PngRows (encoded (Picture::maximize_knob_strip_a)).isValid()) << "a JPEG";
    EXPECT_FALSE (PngRows ({ nullptr, 0 }).isValid());
    EXPECT_FALSE (PngRows (withSize (40)).isValid()) << "the header alone";
    EXPECT_FALSE (PngRows (withSize (file.size - 12)).isValid()) << "no end chunk";

    // The compressed data damaged a third of the way in: the rows before it still read.
    bytes[bytes.size() / 3] ^= 0x55;
    bytes[bytes.size() / 3 + 1] ^= 0xaa;
    PngRows damaged (withSize (file.size));
    ASSERT_TRUE (damaged.isValid());
    EXPECT_TRUE (samePixels (damaged.read (10), whole));
    int band = 0;
    while (band < whole.getHeight() / 89 && damaged.read (89).isValid())
        ++band;
    EXPECT_LT (band, whole.getHeight() / 89);
}

// The whole set once decoded: the strips are not held whole, each small knob's frame and each
// Maximize frame is the pixels of the generator's file, and what the set holds after every
// frame has been drawn is a fraction of the 177 MB the whole set took decoded.
TEST (DensePictures, KnobStripsComeAFrameAtATimeExactlyAsTheGeneratorDrewThem)
{
    const auto set = decodedSet();
    ASSERT_TRUE (set->complete());

    for (const auto strip : { Picture::knob_strip_left, Picture::knob_strip_right })
    {
        SCOPED_TRACE (nameOf (strip));
        EXPECT_FALSE (set->get (strip).isValid());

        const auto whole = generatorsFile (strip);
        ASSERT_TRUE (whole.isValid());
        for (int frame = 0; frame < layout::smallKnobFrames; ++frame)
            EXPECT_TRUE (samePixels (set->rows (strip, frame * smallHeight, smallHeight), whole, frame * smallHeight)) << "frame " << frame;

        EXPECT_FALSE (set->rows (strip, 1, smallHeight).isValid()) << "rows across two frames";
        EXPECT_FALSE (set->rows (strip, layout::smallKnobFrames * smallHeight, smallHeight).isValid()) << "past the last frame";
    }

    for (const auto strip : { Picture::maximize_knob_strip_a, Picture::maximize_knob_strip_b })
    {
        SCOPED_TRACE (nameOf (strip));
        EXPECT_FALSE (set->get (strip).isValid());
        const auto whole = generatorsFile (strip);
        for (int frame = 0; frame < layout::maximizeFramesPerStrip; ++frame)
            EXPECT_TRUE (samePixels (set->rows (strip, frame * maximizeSize, maximizeSize), whole, frame * maximizeSize)) << "frame " << frame;
    }

    // The other pictures whole, their rows cut from them; the dark background kept as its
    // difference from the lit one and made from the lit one's pixels while it is drawn, back and
    // forth with no picture more held and no pixel lost on the way.
    for (const auto picture : { Picture::maximize_knob_mask, Picture::power_switch, Picture::digits_large })
        EXPECT_TRUE (samePixels (set->get (picture), generatorsFile (picture))) << nameOf (picture);

    const auto lit = generatorsFile (Picture::background_on);
    const auto dark = generatorsFile (Picture::background_off);
    EXPECT_TRUE (samePixels (set->get (Picture::background_on), lit));
    EXPECT_TRUE (samePixels (set->rows (Picture::background_on, 100, 50), lit, 100));
    const auto whileLit = set->memoryInUse();

    for (int toggle = 0; toggle < 3; ++toggle)
    {
        SCOPED_TRACE (toggle);
        EXPECT_TRUE (samePixels (set->rows (Picture::background_off, 0, dark.getHeight()), dark));
        EXPECT_TRUE (samePixels (set->rows (Picture::background_off, 7, 99), dark, 7));
        EXPECT_EQ (set->memoryInUse(), whileLit);
        EXPECT_TRUE (samePixels (set->get (Picture::background_on), lit));
        EXPECT_TRUE (samePixels (set->rows (Picture::background_on, 500, 12), lit, 500));
    }
    EXPECT_TRUE (samePixels (set->get (Picture::background_off), dark));

    EXPECT_LT (whileLit, (std::size_t) 24 * 1024 * 1024);
}

// The compiled-in pictures' pages leave the process when given back and read the same when next
// used; memory of any other kind (the heap, writable data) is never given back, which would
// lose what it holds.
TEST (FilePages, OnlyReadOnlyFilePagesAreGivenBackAndTheyReadTheSameAgain)
{
    const auto file = encodedDense (Picture::knob_strip_left);
    const std::vector<unsigned char> copy (file.data, file.data + file.size);
    const auto before = residentFromFilesKb();
    EXPECT_EQ (releaseFilePages (file.data, (std::size_t) file.size), systemTakesPagesBack);
    if (systemTakesPagesBack)
    {
        EXPECT_GT (before - residentFromFilesKb(), (long) file.size / 2048) << "the pages are still resident";
    }
    EXPECT_TRUE (std::equal (copy.begin(), copy.end(), file.data));

    EXPECT_FALSE (releaseFilePages (file.data + 4096, 100)) << "no whole page";
    EXPECT_FALSE (releaseFilePages (nullptr, 1 << 20));

    std::vector<unsigned char> heap (1 << 20, 0x5a);
    EXPECT_FALSE (releaseFilePages (heap.data(), heap.size()));
    EXPECT_TRUE (std::all_of (heap.begin(), heap.end(), [] (auto b) { return b == 0x5a; }));

    static unsigned char writable[1 << 16] = { 1 };
    std::fill (std::begin (writable), std::end (writable), (unsigned char) 0x33);
    EXPECT_FALSE (releaseFilePages (writable, sizeof (writable)));
    EXPECT_TRUE (std::all_of (std::begin (writable), std::end (writable), [] (auto b) { return b == 0x33; }));
}

// A process that ends while the pictures are still decoding stops the decoding at the
// framework's shutdown. A thread left running past it would hold pictures the framework then
// reports as leaked objects, which fails this case (see tests/CMakeLists.txt).
TEST (DensePictures, AProcessEndingWhileTheyDecodeLeavesNothingBehind)
{
    const auto set = DensePictures::shared();
    EXPECT_FALSE (set->complete());
}
