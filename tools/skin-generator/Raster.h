#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

// Pixel-level helpers for the artwork: deterministic noise, per-pixel shading, blurs, crops and
// encoding. Everything here is seeded explicitly, so the pictures come out the same every run.
namespace korvel::skingen
{
    // The artwork is drawn in face pixels. At a density above 1 every picture is made with that
    // many pixels to a face pixel: images are that much larger, a context given useFacePixels
    // draws in face pixels, and the shaders run at every pixel of the larger image. One
    // catalogue is drawn at a time, at the density set while it is drawn.
    int density() noexcept;

    class ScopedDensity
    {
    public:
        explicit ScopedDensity (int pixelsPerFacePixel) noexcept;
        ~ScopedDensity();

    private:
        int previous;
    };

    // Makes a graphics context on a picture of the current density draw in face pixels.
    void useFacePixels (juce::Graphics& g);

    // A small, fast, seeded generator (xorshift64*).
    class Rng
    {
    public:
        explicit Rng (uint64_t seed) noexcept : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

        uint32_t next() noexcept
        {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            return static_cast<uint32_t> ((state * 0x2545F4914F6CDD1Dull) >> 32);
        }

        // Uniform in [0, 1).
        float uniform() noexcept { return static_cast<float> (next() >> 8) * (1.0f / 16777216.0f); }

        // Roughly normal, mean 0 and deviation 1 (sum of four uniforms).
        float normal() noexcept
        {
            return (uniform() + uniform() + uniform() + uniform() - 2.0f) * 1.7320508f;
        }

    private:
        uint64_t state;
    };

    // White noise in [0, 1) addressed by position, for textures that must not depend on order.
    float hashNoise (int x, int y, uint32_t seed) noexcept;

    // Straight (not premultiplied) floating-point colour used by the shaders.
    struct Rgba
    {
        float r = 0, g = 0, b = 0, a = 0;
    };

    float smoothStep (float edge0, float edge1, float x) noexcept;

    // Replaces every pixel of the image with what fn returns for it, given in the image's own
    // pixels; fn gets the pixel's current colour, so it can blend.
    void shadePixels (juce::Image& image, const std::function<juce::Colour (int x, int y, juce::Colour current)>& fn);

    // Supersampled coverage shading: fn(x, y) is called, in face pixels, at n x n sample points
    // inside each pixel of the image and returns a straight colour with alpha; the averaged
    // result is composited over what is there (or replaces it when replace is true).
    void supersample (juce::Image& image, int n, bool replace, const std::function<Rgba (float x, float y)>& fn);

    // Noise blurred along x only, in [-1, 1]-ish, for brushed metal grain.
    std::vector<float> brushedNoise (int width, int height, int streakLength, uint32_t seed);

    // Lays a brushed-metal finish over the whole image: base colour, streak contrast, fine grain.
    void brushMetal (juce::Image& image, juce::Colour base, float streaks, float grain, uint32_t seed);

    // A Gaussian blur of all four (premultiplied) channels; sigma in face pixels.
    juce::Image blurred (const juce::Image& source, float sigma);

    // Draws a picture of the current density at full opacity, its top left at (x, y) in face
    // pixels: a plain drawImageAt takes its opacity from whatever colour was set last.
    void drawOpaque (juce::Graphics& g, const juce::Image& image, int x, int y);

    // Draws the blurred silhouette of path, tinted, offset: shadows and glows.
    void drawSoftShape (juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                        float sigma, juce::Point<float> offset = {});

    // Images of the current density: a part of one (area in face pixels), and a new one of a size
    // in face pixels.
    juce::Image cropped (const juce::Image& source, juce::Rectangle<int> area);
    juce::Image withoutAlpha (const juce::Image& source);
    juce::Image transparentImage (int width, int height);
    juce::Image opaqueImage (int width, int height);

    juce::MemoryBlock encodePng (const juce::Image& image);
    juce::MemoryBlock encodeJpeg (const juce::Image& image, float quality);

    // A Windows icon file holding each image (square, at most 256 pixels). The 256-pixel image
    // is stored as PNG, the smaller ones as 32-bit bitmaps, which every Windows reader takes.
    juce::MemoryBlock encodeIco (const std::vector<juce::Image>& images);
}
