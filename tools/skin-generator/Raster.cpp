/*
 * Renders and encodes the skin's artwork at a pixel density held in one file-wide value, which
 * ScopedDensity sets for a scope and restores afterwards. Sizes and positions handed to these
 * functions are in face pixels. transparentImage, opaqueImage and cropped multiply them by the
 * density, while useFacePixels and drawOpaque scale a context and a picture so the two units meet.
 * blurred, brushMetal and supersample scale blur widths, streak lengths and sample positions the
 * same way. Finished images leave as PNG, JPEG or Windows icon bytes.
 */
#include "Raster.h"

#include <cmath>

namespace korvel::skingen
{
    namespace
    {
        // Read by every function below. An image made under one density must be shaded and drawn
        // under that same density, since its size was multiplied by it.
        int currentDensity = 1;
    }

    int density() noexcept { return currentDensity; }

    // Keeps the density in force so that nested scopes restore in reverse order: a scope of 2
    // inside one of 3 leaves 3 in force when it ends.
    ScopedDensity::ScopedDensity (int pixelsPerFacePixel) noexcept : previous (currentDensity)
    {
        currentDensity = pixelsPerFacePixel;
    }

    ScopedDensity::~ScopedDensity() { currentDensity = previous; }

    void useFacePixels (juce::Graphics& g)
    {
        if (currentDensity != 1)
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (currentDensity)));
    }

    float hashNoise (int x, int y, uint32_t seed) noexcept
    {
        // Mixes both coordinates and the seed into one word, then scrambles it with shift-xor and
        // multiply rounds so that neighbouring positions give unrelated values. The result depends
        // only on (x, y, seed), never on the order of calls.
        auto h = static_cast<uint32_t> (x) * 0x8da6b343u ^ static_cast<uint32_t> (y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        h *= 0x297a2d39u;
        h ^= h >> 15;
        // Keeps the top 24 bits and divides by 2^24, so the value lies in [0, 1) and is held
        // exactly by a float.
        return static_cast<float> (h >> 8) * (1.0f / 16777216.0f);
    }

    float smoothStep (float edge0, float edge1, float x) noexcept
    {
        // t is x's place between the edges, clamped to [0, 1]. The cubic 3t² − 2t³ then eases both
        // ends: a quarter of the way gives 0.15625, halfway gives 0.5.
        const auto t = juce::jlimit (0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
        return t * t * (3.0f - 2.0f * t);
    }

    void shadePixels (juce::Image& image, const std::function<juce::Colour (int, int, juce::Colour)>& fn)
    {
        const auto area = image.getBounds();
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        // Each pixel is read, handed to fn with its image-pixel coordinates, and written back in
        // place, row by row, while the bitmap stays locked.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                data.setPixelColour (x, y, fn (x, y, data.getPixelColour (x, y)));
    }

    void supersample (juce::Image& image, int n, bool replace, const std::function<Rgba (float, float)>& fn)
    {
        const auto area = image.getBounds();
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        // Every one of the n × n samples counts equally; with n = 4 each adds 1/16.
        const auto weight = 1.0f / static_cast<float> (n * n);
        const auto facePixel = static_cast<float> (currentDensity);

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                float r = 0, g = 0, b = 0, a = 0;   // premultiplied sums

                for (int sy = 0; sy < n; ++sy)
                {
                    for (int sx = 0; sx < n; ++sx)
                    {
                        // The sample sits at the centre of its cell in the pixel's n × n grid and
                        // is then divided by the density to land in face pixels. At density 2 with
                        // n = 4, pixel x = 3 and sx = 0 give (3 + 0.125) / 2 = 1.5625.
                        const auto c = fn ((static_cast<float> (x) + (static_cast<float> (sx) + 0.5f) / static_cast<float> (n)) / facePixel,
                                           (static_cast<float> (y) + (static_cast<float> (sy) + 0.5f) / static_cast<float> (n)) / facePixel);
                        // Each colour is weighted by its alpha before summing, so a transparent
                        // sample adds nothing to the colour whatever its r, g and b.
                        r += c.r * c.a;
                        g += c.g * c.a;
                        b += c.b * c.a;
                        a += c.a;
                    }
                }

                r *= weight; g *= weight; b *= weight; a *= weight;

                // Source-over in premultiplied form: the existing pixel shows through by whatever
                // coverage the samples leave. Averaged a = 0.5 over an opaque pixel adds half its
                // colour and ends with a = 1.
                if (! replace)
                {
                    const auto under = data.getPixelColour (x, y);
                    const auto ua = under.getFloatAlpha() * (1.0f - a);
                    r += under.getFloatRed() * ua;
                    g += under.getFloatGreen() * ua;
                    b += under.getFloatBlue() * ua;
                    a += ua;
                }

                // Dividing by a turns the premultiplied sums back into a straight colour. With no
                // coverage at all the pixel becomes transparent black instead of being divided by
                // zero.
                const auto out = a > 0.0f ? juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, r / a),
                                                                         juce::jlimit (0.0f, 1.0f, g / a),
                                                                         juce::jlimit (0.0f, 1.0f, b / a),
                                                                         juce::jlimit (0.0f, 1.0f, a))
                                          : juce::Colours::transparentBlack;
                data.setPixelColour (x, y, out);
            }
        }
    }

    namespace
    {
        // A moving average of width 2·radius + 1 kept as a running sum, so its cost does not grow
        // with the radius. Indices past either end clamp to the end sample, so edges repeat rather
        // than fade: with radius 1, out[0] = (row[0] + row[0] + row[1]) / 3.
        void boxBlurRow (std::vector<float>& row, int radius)
        {
            const auto n = static_cast<int> (row.size());
            std::vector<float> out (row.size());
            double sum = 0;

            // Primes the sum with the window around index 0 before the loop slides it.
            for (int i = -radius; i <= radius; ++i)
                sum += row[static_cast<size_t> (juce::jlimit (0, n - 1, i))];

            for (int i = 0; i < n; ++i)
            {
                out[static_cast<size_t> (i)] = static_cast<float> (sum / (2 * radius + 1));
                // Slides the window one step: adds the sample entering on the right and drops the
                // one leaving on the left.
                sum += row[static_cast<size_t> (juce::jlimit (0, n - 1, i + radius + 1))]
                     - row[static_cast<size_t> (juce::jlimit (0, n - 1, i - radius))];
            }

            // The result replaces the input, so repeated calls blur the previous pass.
            row.swap (out);
        }

        // One pass of a centred 1-D kernel along the rows, or down the columns; pixels past the
        // edge count as empty.
        void convolvePass (const std::vector<float>& in, std::vector<float>& out, int w, int h, bool down,
                           const std::vector<float>& kernel)
        {
            const int radius = static_cast<int> (kernel.size()) / 2;
            // The run along which the kernel slides; taps outside it are skipped, so sums near an
            // edge carry less weight.
            const int length = down ? h : w;

            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const int at = down ? y : x;
                    float s = 0;
                    for (int i = -radius; i <= radius; ++i)
                    {
                        const int p = at + i;
                        if (p >= 0 && p < length)
                            s += in[static_cast<size_t> (down ? p * w + x : y * w + p)] * kernel[static_cast<size_t> (i + radius)];
                    }
                    out[static_cast<size_t> (y * w + x)] = s;
                }
        }
    }

    std::vector<float> brushedNoise (int width, int height, int streakLength, uint32_t seed)
    {
        std::vector<float> field (static_cast<size_t> (width * height));
        std::vector<float> row (static_cast<size_t> (width));
        // The generator is drawn in a fixed order per row (width values, then one tone), so the
        // same seed and size always give the same field.
        Rng rng (seed);

        // Three box passes shrink the deviation by about sqrt(streak); scale it back.
        const auto gain = std::sqrt (static_cast<float> (2 * streakLength + 1)) * 0.9f;

        for (int y = 0; y < height; ++y)
        {
            for (auto& v : row)
                v = rng.normal();

            // Three box passes in a row approach a Gaussian along x only; rows are never mixed,
            // which keeps the streaks horizontal.
            for (int pass = 0; pass < 3; ++pass)
                boxBlurRow (row, streakLength);

            // A brightness offset for the whole row makes some streaks light or dark across the
            // full width.
            const auto rowTone = rng.normal() * 0.35f;

            for (int x = 0; x < width; ++x)
                field[static_cast<size_t> (y * width + x)] = row[static_cast<size_t> (x)] * gain * 0.7f + rowTone;
        }

        return field;
    }

    void brushMetal (juce::Image& image, juce::Colour base, float streaks, float grain, uint32_t seed)
    {
        // Streaks as long in face pixels at every density; the grain is as fine as the pixels.
        const auto width = image.getWidth();
        // The field is made at image size, so 14 × density image pixels keeps the streaks 14 face
        // pixels long.
        const auto field = brushedNoise (width, image.getHeight(), 14 * currentDensity, seed);

        // The current colour is ignored and alpha is set to 1: the finish covers the whole image.
        shadePixels (image, [&] (int x, int y, juce::Colour)
        {
            const auto streak = field[static_cast<size_t> (y * width + x)];
            // Per-pixel grain centred on zero, taken from the position hash rather than the
            // generator.
            const auto fine = hashNoise (x, y, seed + 17) - 0.5f;
            // k scales the base colour. Streak 0.5 at contrast 0.2 with grain 0.1 at strength 0.1
            // gives k = 1.11, a slightly lighter pixel, clamped per channel.
            const auto k = 1.0f + streak * streaks + fine * grain;
            return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, base.getFloatRed() * k),
                                                juce::jlimit (0.0f, 1.0f, base.getFloatGreen() * k),
                                                juce::jlimit (0.0f, 1.0f, base.getFloatBlue() * k), 1.0f);
        });
    }

    juce::Image blurred (const juce::Image& source, float sigma)
    {
        const auto w = source.getWidth(), h = source.getHeight();
        std::vector<float> channels[4];

        for (auto& c : channels)
            c.resize (static_cast<size_t> (w * h));

        {
            // The read lock is confined to this block and released before the result is written.
            const juce::Image::BitmapData data (source, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < h; ++y)
            {
                for (int x = 0; x < w; ++x)
                {
                    const auto c = data.getPixelColour (x, y);
                    const auto i = static_cast<size_t> (y * w + x);
                    const auto a = c.getFloatAlpha();
                    // Premultiplying keeps the colour of transparent pixels from bleeding into the
                    // edges of a shape as it blurs.
                    channels[0][i] = c.getFloatRed() * a;
                    channels[1][i] = c.getFloatGreen() * a;
                    channels[2][i] = c.getFloatBlue() * a;
                    channels[3][i] = a;
                }
            }
        }

        // The caller's sigma is in face pixels, but the kernel works in image pixels, so sigma
        // grows with the density.
        sigma *= static_cast<float> (currentDensity);
        // Taps reach three sigmas each way, and at least one: sigma 1.5 at density 1 gives radius
        // 5 and 11 taps.
        const auto radius = juce::jmax (1, static_cast<int> (std::ceil (sigma * 3.0f)));
        std::vector<float> kernel (static_cast<size_t> (2 * radius + 1));
        float total = 0;

        for (int i = -radius; i <= radius; ++i)
            total += kernel[static_cast<size_t> (i + radius)] = std::exp (-0.5f * static_cast<float> (i * i) / (sigma * sigma));

        // Normalised to sum to 1, so areas away from the edges keep their level.
        for (auto& k : kernel)
            k /= total;

        std::vector<float> temp (static_cast<size_t> (w * h));

        // Separable: a pass along rows into temp, then down columns back into the channel. Because
        // convolvePass counts outside pixels as empty, alpha fades toward the image border.
        for (auto& c : channels)
        {
            convolvePass (c, temp, w, h, false, kernel);
            convolvePass (temp, c, w, h, true, kernel);
        }

        // The result is ARGB at the source's size, whatever format the source had.
        juce::Image result (juce::Image::ARGB, w, h, true);
        juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto i = static_cast<size_t> (y * w + x);
                const auto a = juce::jlimit (0.0f, 1.0f, channels[3][i]);
                out.setPixelColour (x, y, a > 0.0f ? juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, channels[0][i] / a),
                                                                                  juce::jlimit (0.0f, 1.0f, channels[1][i] / a),
                                                                                  juce::jlimit (0.0f, 1.0f, channels[2][i] / a), a)
                                                   : juce::Colours::transparentBlack);
            }

        return result;
    }

    void drawOpaque (juce::Graphics& g, const juce::Image& image, int x, int y)
    {
        g.setOpacity (1.0f);
        // Scaling by 1/density before translating means (x, y) is read in the context's units. In
        // a context set up by useFacePixels, a picture of the current density therefore lands one
        // image pixel per device pixel.
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / static_cast<float> (currentDensity))
                                           .translated (static_cast<float> (x), static_cast<float> (y)));
    }

    void drawSoftShape (juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                        float sigma, juce::Point<float> offset)
    {
        // Three sigmas of blur plus two spare face pixels, so the glow is not cut off at the
        // layer's edge.
        const auto margin = static_cast<int> (std::ceil (sigma * 3.0f)) + 2;
        // The layer's box in face pixels: the offset path's integer bounds grown by the margin.
        const auto bounds = path.getBounds().translated (offset.x, offset.y).getSmallestIntegerContainer().expanded (margin);

        auto layer = transparentImage (bounds.getWidth(), bounds.getHeight());
        {
            juce::Graphics lg (layer);
            useFacePixels (lg);
            lg.setColour (colour);
            // Moves the path so the layer's top left matches the box's origin; drawOpaque puts it
            // back there.
            lg.fillPath (path, juce::AffineTransform::translation (offset.x - static_cast<float> (bounds.getX()),
                                                                   offset.y - static_cast<float> (bounds.getY())));
        }

        drawOpaque (g, blurred (layer, sigma), bounds.getX(), bounds.getY());
    }

    juce::Image cropped (const juce::Image& source, juce::Rectangle<int> area)
    {
        // Turns face pixels into source pixels: area (10, 20, 30, 40) at density 2 selects (20,
        // 40, 60, 80).
        const auto pixels = area * currentDensity;
        juce::Image result (source.getFormat(), pixels.getWidth(), pixels.getHeight(), true);
        juce::Graphics g (result);
        // Shifting the source by minus the corner copies just that region; any part of the area
        // beyond the source stays cleared.
        g.drawImageAt (source, -pixels.getX(), -pixels.getY());
        return result;
    }

    juce::Image withoutAlpha (const juce::Image& source)
    {
        return source.convertedToFormat (juce::Image::RGB);
    }

    juce::Image transparentImage (int width, int height)
    {
        // Width and height are in face pixels; the image holds density times as many each way,
        // cleared.
        return juce::Image (juce::Image::ARGB, width * currentDensity, height * currentDensity, true);
    }

    juce::Image opaqueImage (int width, int height)
    {
        return juce::Image (juce::Image::RGB, width * currentDensity, height * currentDensity, true);
    }

    juce::MemoryBlock encodePng (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat png;
        png.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock encodeJpeg (const juce::Image& image, float quality)
    {
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (quality);
        jpeg.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    namespace
    {
        void writeLE (juce::MemoryOutputStream& out, uint32_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
        }

        // A bitmap as an icon holds it: the header with twice the height (colour and mask),
        // straight BGRA rows bottom up, then the 1-bit transparency mask, rows padded to 4 bytes.
        juce::MemoryBlock iconBitmap (const juce::Image& image)
        {
            const auto w = image.getWidth(), h = image.getHeight();
            // Each mask row is padded to whole 32-bit words: 16 pixels take 4 bytes, 48 take 8.
            const auto maskRow = ((w + 31) / 32) * 4;
            juce::MemoryOutputStream out;
            // A 40-byte bitmap header: its size, width, doubled height, one plane, 32 bits, no
            // compression, data size, then four zero fields.
            writeLE (out, 40, 4);
            writeLE (out, static_cast<uint32_t> (w), 4);
            writeLE (out, static_cast<uint32_t> (2 * h), 4);
            writeLE (out, 1, 2);
            writeLE (out, 32, 2);
            writeLE (out, 0, 4);
            writeLE (out, static_cast<uint32_t> ((w * 4 + maskRow) * h), 4);
            for (int i = 0; i < 4; ++i)
                writeLE (out, 0, 4);

            // Rows go bottom up. getARGB written little-endian comes out as the bytes B, G, R, A.
            for (int y = h - 1; y >= 0; --y)
                for (int x = 0; x < w; ++x)
                    writeLE (out, image.getPixelAt (x, y).getARGB(), 4);

            for (int y = h - 1; y >= 0; --y)
            {
                std::vector<uint8_t> row (static_cast<size_t> (maskRow), 0);
                for (int x = 0; x < w; ++x)
                    if (image.getPixelAt (x, y).getAlpha() == 0)
                        row[static_cast<size_t> (x / 8)] |= static_cast<uint8_t> (0x80 >> (x % 8));
                out.write (row.data(), row.size());
            }
            return out.getMemoryBlock();
        }
    }

    juce::MemoryBlock encodeIco (const std::vector<juce::Image>& images)
    {
        std::vector<juce::MemoryBlock> entries;
        for (const auto& image : images)
        {
            jassert (image.getWidth() == image.getHeight() && image.getWidth() <= 256);
            entries.push_back (image.getWidth() == 256 ? encodePng (image) : iconBitmap (image));
        }

        juce::MemoryOutputStream out;
        // Directory header: reserved 0, type 1 for an icon, then the image count.
        writeLE (out, 0, 2);
        writeLE (out, 1, 2);
        writeLE (out, static_cast<uint32_t> (images.size()), 2);

        // Image data begins after the 6-byte header and one 16-byte entry per image, so with three
        // images it starts at 54.
        auto offset = static_cast<uint32_t> (6 + 16 * images.size());
        for (size_t i = 0; i < images.size(); ++i)
        {
            const auto size = images[i].getWidth();
            writeLE (out, static_cast<uint32_t> (size % 256), 1);   // 0 stands for 256
            writeLE (out, static_cast<uint32_t> (size % 256), 1);
            // Colour count and reserved byte, both zero, then one plane and 32 bits per pixel.
            writeLE (out, 0, 2);
            writeLE (out, 1, 2);
            writeLE (out, 32, 2);
            writeLE (out, static_cast<uint32_t> (entries[i].getSize()), 4);
            writeLE (out, offset, 4);
            // Entries are written back to back in directory order, so each offset is the previous
            // one plus its size.
            offset += static_cast<uint32_t> (entries[i].getSize());
        }
        for (const auto& entry : entries)
            out << entry;
        return out.getMemoryBlock();
    }
}
