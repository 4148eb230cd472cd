#include "skin/JpegRows.h"

namespace korvel::skin
{
    namespace
    {
        constexpr unsigned char markerByte = 0xff;
        constexpr unsigned char firstRestart = 0xd0, lastRestart = 0xd7, endOfImage = 0xd9;
        constexpr unsigned char baseline = 0xc0, extendedSequential = 0xc1, restartInterval = 0xdd, startOfScan = 0xda;

        int bigEndian16 (const unsigned char* p) noexcept { return (p[0] << 8) | p[1]; }

        // Frame types other than the two sequential Huffman ones: progressive, lossless,
        // hierarchical, arithmetic. Their data cannot be cut at restart markers this way.
        bool isOtherFrame (unsigned char m) noexcept
        {
            return m >= 0xc2 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
        }
    }

    JpegRows::JpegRows (EncodedPicture file)
    {
        if (file.data == nullptr || file.size < 4 || file.data[0] != markerByte || file.data[1] != 0xd8)
            return;

        const auto* d = file.data;
        const auto n = (std::size_t) file.size;
        int components = 0, scanComponents = 0, maxH = 1, maxV = 1, interval = 0;

        // The header: segments of a marker and a length, up to the start of the scan.
        std::size_t pos = 2;
        while (headerEnd == 0)
        {
            if (pos + 4 > n || d[pos] != markerByte)
                return;

            const auto marker = d[pos + 1];
            if (marker == markerByte)
            {
                ++pos;
                continue;
            }

            const auto length = (std::size_t) bigEndian16 (d + pos + 2);
            const auto end = pos + 2 + length;
            if (length < 2 || end > n || marker == endOfImage || isOtherFrame (marker))
                return;

            if (marker == baseline || marker == extendedSequential)
            {
                if (length < 8 || d[pos + 4] != 8)
                    return;
                heightAt = pos + 5;
                height = bigEndian16 (d + pos + 5);
                width = bigEndian16 (d + pos + 7);
                components = d[pos + 9];
                if (components < 1 || components > 4 || length < 8 + 3 * (std::size_t) components)
                    return;
                for (int c = 0; c < components; ++c)
                {
                    const auto sampling = d[pos + 11 + 3 * c];
                    maxH = juce::jmax (maxH, sampling >> 4);
                    maxV = juce::jmax (maxV, sampling & 15);
                }
            }
            else if (marker == restartInterval && length >= 4)
            {
                interval = bigEndian16 (d + pos + 4);
            }
            else if (marker == startOfScan && length >= 3)
            {
                scanComponents = d[pos + 4];
                headerEnd = end;
            }

            pos = end;
        }

        // A scan of one component has blocks of 8 x 8 for its units, whatever its sampling.
        if (components == 1)
            maxH = maxV = 1;
        if (heightAt == 0 || width <= 0 || height <= 0 || scanComponents != components || maxH > 4 || maxV > 4 || interval <= 0)
            return;

        const int unitsPerRow = (width + 8 * maxH - 1) / (8 * maxH);
        if (interval % unitsPerRow != 0)
            return;
        rowsPerInterval = interval / unitsPerRow * 8 * maxV;

        // The scan: a restart marker closes each interval, the end of the image the last one.
        // A marker byte followed by zero is a stuffed data byte, by another marker byte a fill.
        std::vector<std::size_t> s { headerEnd }, e;
        bool ended = false;
        for (pos = headerEnd; ! ended && pos + 1 < n; ++pos)
        {
            if (d[pos] != markerByte || d[pos + 1] == 0 || d[pos + 1] == markerByte)
                continue;

            const auto marker = d[pos + 1];
            if (marker != endOfImage && (marker < firstRestart || marker > lastRestart))
                return;

            e.push_back (pos);
            ended = marker == endOfImage;
            if (! ended)
                s.push_back (pos + 2);
            ++pos;
        }

        if (! ended || s.size() != (std::size_t) ((height + rowsPerInterval - 1) / rowsPerInterval))
            return;

        data = d;
        starts = std::move (s);
        ends = std::move (e);
    }

    JpegRows::Intervals JpegRows::intervalsOf (int firstRow, int rows) const noexcept
    {
        if (! isValid() || firstRow < 0 || rows <= 0 || rows > height - firstRow)
            return {};

        // One more interval above and below where there is one: the colour planes are stored at
        // half height and smoothed across neighbouring rows, so the band's edge rows need them.
        return { (std::size_t) juce::jmax (0, firstRow / rowsPerInterval - 1),
                 juce::jmin (starts.size(), (std::size_t) ((firstRow + rows - 1) / rowsPerInterval + 2)) };
    }

    int JpegRows::bandHeight (int firstRow, int rows) const noexcept
    {
        const auto band = intervalsOf (firstRow, rows);
        if (band.last == 0)
            return 0;
        return juce::jmin (height, (int) band.last * rowsPerInterval) - (int) band.first * rowsPerInterval;
    }

    juce::Image JpegRows::decode (int firstRow, int rows) const
    {
        const auto [first, last] = intervalsOf (firstRow, rows);
        if (last == 0)
            return {};

        const int bandTop = (int) first * rowsPerInterval;
        const int bandRows = bandHeight (firstRow, rows);

        std::size_t size = headerEnd + 2 * (last - first);
        for (auto i = first; i < last; ++i)
            size += ends[i] - starts[i];

        std::vector<unsigned char> band;
        band.reserve (size);
        band.insert (band.end(), data, data + headerEnd);
        band[heightAt] = (unsigned char) (bandRows >> 8);
        band[heightAt + 1] = (unsigned char) (bandRows & 0xff);

        for (auto i = first; i < last; ++i)
        {
            // The decoder expects the markers numbered from 0 again, modulo 8.
            if (i > first)
                band.insert (band.end(), { markerByte, (unsigned char) (firstRestart + ((i - first - 1) & 7)) });
            band.insert (band.end(), data + starts[i], data + ends[i]);
        }
        band.insert (band.end(), { markerByte, endOfImage });

        juce::MemoryInputStream in (band.data(), band.size(), false);
        const auto decoded = juce::JPEGImageFormat().decodeImage (in);
        if (! decoded.isValid() || decoded.getWidth() != width || decoded.getHeight() != bandRows)
            return {};

        return decoded.getClippedImage ({ 0, firstRow - bandTop, width, rows });
    }
}
