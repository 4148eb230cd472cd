/*
 * Reads a PNG's chunks once, in the constructor, then inflates and unfilters its pixel rows on
 * demand, one band per call to read. The constructor checks the signature and header, gathers the
 * IDAT data (where it lies for one chunk, copied into joined for several) and opens the inflating
 * stream over it; a non-null stream is what makes the object valid. readRow inflates one filtered
 * row into current and leaves the unfiltered row in previous, which is both the next row's upper
 * neighbour and the source read converts into framework pixels. Rows come strictly from the top
 * down, and a failure drops the stream for good.
 */
#include "skin/PngRows.h"

#include <cstdlib>
#include <cstring>

namespace korvel::skin
{
    namespace
    {
        std::uint32_t bigEndian32 (const unsigned char* p) noexcept
        {
            return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
        }

        // Picks whichever neighbour lies nearest the estimate left + up - upLeft, preferring left,
        // then up, on ties; e.g. left 10, up 20, upLeft 15 gives estimate 15 and returns upLeft.
        std::uint8_t paeth (int left, int up, int upLeft) noexcept
        {
            const int estimate = left + up - upLeft;
            const int toLeft = std::abs (estimate - left), toUp = std::abs (estimate - up), toUpLeft = std::abs (estimate - upLeft);
            if (toLeft <= toUp && toLeft <= toUpLeft)
                return (std::uint8_t) left;
            return (std::uint8_t) (toUp <= toUpLeft ? up : upLeft);
        }
    }

    PngRows::PngRows (EncodedPicture file)
    {
        static constexpr unsigned char signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        // Any early return leaves inflate null, so isValid stays false.
        if (file.data == nullptr || file.size < (int) sizeof (signature) || std::memcmp (file.data, signature, sizeof (signature)) != 0)
            return;

        // Chunks of a length, a type, the data and a check sum; the picture's data is the
        // IDAT chunks' joined.
        const auto n = (std::size_t) file.size;
        bool headerRead = false, ended = false;
        const unsigned char* onlyData = nullptr;
        std::size_t onlyLength = 0, dataChunks = 0;
        // Each chunk needs at least 12 bytes besides its data (length, type, check sum); the check
        // sum is skipped, not checked.
        for (std::size_t pos = sizeof (signature); ! ended && pos + 12 <= n;)
        {
            const auto length = (std::size_t) bigEndian32 (file.data + pos);
            const auto* type = file.data + pos + 4;
            const auto* data = type + 4;
            // Written as a subtraction, which cannot wrap because pos + 12 <= n, whereas pos +
            // length + 12 could overflow for a huge length.
            if (length > n - pos - 12)
                return;

            if (std::memcmp (type, "IHDR", 4) == 0)
            {
                // 8 bits per channel, colour type 2 (RGB) or 6 (RGBA), the one compression and
                // filtering method, no interlacing.
                if (length != 13 || data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0)
                    return;
                bytesPerPixel = data[9] == 6 ? 4 : 3;
                const auto w = bigEndian32 (data), h = bigEndian32 (data + 4);
                // The cap keeps width * bytesPerPixel (at most 262140) and the int casts in range.
                if (w == 0 || h == 0 || w > 65535 || h > 65535)
                    return;
                width = (int) w;
                height = (int) h;
                headerRead = true;
            }
            else if (std::memcmp (type, "IDAT", 4) == 0)
            {
                // For three chunks the first is copied in when the second arrives, and joined ends
                // up as first, second, third in file order.
                if (++dataChunks == 1)
                {
                    onlyData = data;
                    onlyLength = length;
                }
                else
                {
                    if (dataChunks == 2)
                        joined.append (onlyData, onlyLength);
                    joined.append (data, length);
                }
            }
            else if (std::memcmp (type, "tRNS", 4) == 0)
            {
                // A transparent colour: the framework would give alpha to an RGB picture.
                return;
            }
            else if (std::memcmp (type, "IEND", 4) == 0)
            {
                ended = true;
            }

            pos += length + 12;
        }

        // IEND must be reached as well, so a file cut short is refused even with its IDAT data
        // whole.
        if (! headerRead || ! ended || dataChunks == 0)
            return;

        const auto rowBytes = (std::size_t) (width * bytesPerPixel);
        // previous starts as zeros, which is how filters treat the row above the first; current
        // holds one more byte for the filter type.
        previous.assign (rowBytes, 0);
        current.assign (rowBytes + 1, 0);
        // Data in one chunk (as the build writes the 2x files) is read where it lies.
        auto* source = dataChunks == 1 ? new juce::MemoryInputStream (onlyData, onlyLength, false)
                                       : new juce::MemoryInputStream (joined, false);
        // The decompressor owns and deletes the memory stream (true).
        inflate = std::make_unique<juce::GZIPDecompressorInputStream> (source, true);
    }

    bool PngRows::readRow()
    {
        // A filter byte, then the row's bytes, each predicted from its left, upper and
        // upper-left neighbours as the filter says.
        const auto size = (int) current.size();
        // A read may return fewer bytes than asked, so it loops until the filter byte and the
        // whole row are in; zero or less means the data ran out or is damaged.
        for (int got = 0; got < size;)
        {
            const int n = inflate->read (current.data() + got, size - got);
            if (n <= 0)
                return false;
            got += n;
        }

        auto* row = current.data() + 1;
        const auto* up = previous.data();
        const auto rowBytes = previous.size();
        const auto bpp = (std::size_t) bytesPerPixel;

        // One loop for each filter, so that none decides the filter again at every byte.
        const auto unfilter = [&] (auto predict)
        {
            for (std::size_t i = 0; i < rowBytes; ++i)
            {
                // The bytes of the first pixel have no left neighbour, and take 0 for left and
                // upper-left.
                const int left = i >= bpp ? row[i - bpp] : 0;
                const int upLeft = i >= bpp ? up[i - bpp] : 0;
                // The cast wraps modulo 256, the arithmetic PNG filters are defined with.
                row[i] = (std::uint8_t) (row[i] + predict (left, (int) up[i], upLeft));
            }
        };

        switch (current[0])
        {
            case 0: break;
            case 1: unfilter ([] (int left, int, int) { return left; }); break;
            case 2: unfilter ([] (int, int above, int) { return above; }); break;
            // The sum is taken in int before halving, so left 200 and up 101 give 150 rather than
            // overflowing a byte.
            case 3: unfilter ([] (int left, int above, int) { return (left + above) >> 1; }); break;
            case 4: unfilter ([] (int left, int above, int upLeft) { return (int) paeth (left, above, upLeft); }); break;
            default: return false;
        }

        // Copying the decoded row into previous is what lets the next row predict from it.
        std::memcpy (previous.data(), row, rowBytes);
        return true;
    }

    juce::Image PngRows::read (int count)
    {
        // count must fit the rows still unread; with height 512 and 500 read, at most 12.
        if (! isValid() || count <= 0 || count > height - rowsRead)
            return {};

        juce::Image band (getFormat(), width, count, false);
        const juce::Image::BitmapData pixels (band, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < count; ++y)
        {
            if (! readRow())
            {
                // Dropping the stream makes isValid false, so no later read continues from a
                // broken position.
                inflate.reset();
                return {};
            }

            // As the framework's PNG loader stores them.
            const auto* rgba = previous.data();
            for (int x = 0; x < width; ++x, rgba += bytesPerPixel)
            {
                if (bytesPerPixel == 4)
                {
                    auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                    // The file's R, G, B, A order becomes ARGB, premultiplied as the framework's
                    // loader leaves it.
                    p->setARGB (rgba[3], rgba[0], rgba[1], rgba[2]);
                    p->premultiply();
                }
                else
                {
                    // PixelRGB keeps no alpha, so the 0 passed for it is not stored.
                    reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))->setARGB (0, rgba[0], rgba[1], rgba[2]);
                }
            }
        }

        // Advanced only after every row decoded, so a failed band counts nothing.
        rowsRead += count;
        return band;
    }
}
