/*
 * Renders the knob frames pixel by pixel from a shading model. smallKnobSample and maximizeSample
 * return a colour for any point. Each first decides which ring of the knob the point falls in,
 * then builds a surface normal from radial and tangential slopes and lights it with shade() or
 * paint(). The render functions hand these samplers to supersample at a fixed angle. sweepAngle,
 * smallKnobAngle and maximizeStripAngle turn frame numbers into that angle over a 300 degree
 * sweep. All shading shares one lamp direction and its halfway vector, fixed at start-up.
 */
#include "KnobRenderer.h"
#include "Raster.h"

#include <cmath>

namespace korvel::skingen
{
    namespace
    {
        constexpr float pi = juce::MathConstants<float>::pi;
        constexpr float twoPi = juce::MathConstants<float>::twoPi;

        struct V3
        {
            float x, y, z;
        };

        // Divides by the length, so a zero vector must not be passed; each call here passes a
        // vector with a positive z.
        V3 normalised (V3 v) noexcept
        {
            const auto l = std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
            return { v.x / l, v.y / l, v.z / l };
        }

        float dot (V3 a, V3 b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }

        // The lamp sits above the upper left of the face, as for every other part of it.
        const V3 light = normalised ({ -0.42f, -0.62f, 0.66f });
        // Halfway vector between the lamp and a viewer looking straight down the z axis, for the
        // highlight. lightAzimuth is the lamp's direction in the picture plane, used by
        // spunHighlight.
        const V3 halfway = normalised ({ light.x, light.y, light.z + 1.0f });
        const float lightAzimuth = std::atan2 (light.y, light.x);

        struct Material
        {
            Rgba albedo;
            float gloss;        // share of mirror-like reflection
            float shininess;    // highlight exponent
        };

        // Lambert plus a reflected studio: bright ceiling towards the lamp, dark floor.
        Rgba shade (V3 n, const Material& m, float occlusion = 1.0f) noexcept
        {
            // Diffuse never drops below 0.25, so surfaces turned away from the lamp stay visible.
            // r reflects the view direction (0, 0, 1) about n, and sky rises as r points up and
            // left on screen.
            const auto diffuse = 0.25f + 0.85f * juce::jmax (0.0f, dot (n, light));
            const V3 r { 2.0f * n.z * n.x, 2.0f * n.z * n.y, 2.0f * n.z * n.z - 1.0f };
            const auto sky = smoothStep (-0.45f, 0.8f, -(r.y * 0.85f + r.x * 0.4f)) ;
            const auto environment = 0.16f + 0.95f * sky;
            const auto highlight = std::pow (juce::jmax (0.0f, dot (n, halfway)), m.shininess) * (0.25f + 0.85f * m.gloss);

            // gloss splits each channel between diffuse light and reflected environment; occlusion
            // darkens both, the highlight is added uncoloured afterwards, and the sum is clamped
            // to 0 ... 1.
            auto channel = [&] (float a)
            {
                return juce::jlimit (0.0f, 1.0f, (a * diffuse * (1.0f - m.gloss) + a * environment * m.gloss) * occlusion + highlight);
            };

            return { channel (m.albedo.r), channel (m.albedo.g), channel (m.albedo.b), 1.0f };
        }

        // Normal of a surface of revolution with radial slope sr and tangential slope st.
        V3 surfaceNormal (float ux, float uy, float sr, float st) noexcept
        {
            // t = (-uy, ux) is the tangent in the direction in which phi grows. The normal is
            // minus the height gradient with z set to 1, so sr > 0 tilts it inward, sr < 0 tilts
            // it outward, and sr = st = 0 gives (0, 0, 1).
            const auto tx = -uy, ty = ux;
            return normalised ({ -sr * ux - st * tx, -sr * uy - st * ty, 1.0f });
        }

        float wrapAngle (float a) noexcept
        {
            // Maps any angle into [-pi, pi); for example, 3pi/2 becomes -pi/2.
            a = std::fmod (a + pi, twoPi);
            return (a < 0 ? a + twoPi : a) - pi;
        }

        // Concentric lathe marks of spun metal, the same at every angle.
        float latheMarks (float r, uint32_t seed) noexcept
        {
            // Five bands per pixel of radius. The value blends linearly between the noise at band
            // i and band i + 1, so it changes smoothly with r, and is then shifted down by 0.5.
            const auto p = r * 5.0f;
            const auto i = static_cast<int> (p);
            const auto f = p - static_cast<float> (i);
            return (hashNoise (i, 0, seed) * (1.0f - f) + hashNoise (i + 1, 0, seed) * f) - 0.5f;
        }

        // The bright bow-tie a lamp draws on spun metal, along the line towards the lamp.
        float spunHighlight (float dx, float dy) noexcept
        {
            // Takes the cosine of the angle between the pixel's direction from the centre and the
            // lamp azimuth, squared and raised to the fifth power. The result is 1 toward and away
            // from the lamp, about 0.237 at 30 degrees off and 0 at right angles, which gives two
            // opposite lobes.
            const auto c = std::cos (std::atan2 (dy, dx) - lightAzimuth);
            return std::pow (c * c, 5.0f);
        }

        // Triangle-wave slope of knurl grooves: up one flank, down the other.
        float knurlSlope (float phi, int grooves, float depth, float& valley) noexcept
        {
            // u is the position within one groove, from 0 to 1. The first half gets slope +depth
            // and the second half -depth, and the sign flips sharply at u = 0.5. The smooth step
            // on min(u, 1 - u) + 0.04 softens the slope near u = 0, where grooves join. valley is
            // 1 at u = 0 and 0 at u = 0.5.
            auto u = phi * static_cast<float> (grooves) / twoPi;
            u -= std::floor (u);
            valley = std::abs (2.0f * u - 1.0f);   // 1 on the ridges' flanks meeting, 0 in the valley
            return (u < 0.5f ? depth : -depth) * smoothStep (0.0f, 0.12f, std::min (u, 1.0f - u) + 0.04f);
        }

        const Material aluminium { { 0.80f, 0.81f, 0.83f, 1.0f }, 0.62f, 46.0f };
        const Material darkAnodised { { 0.11f, 0.11f, 0.12f, 1.0f }, 0.55f, 34.0f };
        const Material blackAnodised { { 0.075f, 0.075f, 0.085f, 1.0f }, 0.6f, 28.0f };

        Rgba paint (Rgba colour, V3 n) noexcept
        {
            // Paint is nearly matte (gloss 0.12) with a tight highlight.
            return shade (n, { colour, 0.12f, 60.0f });
        }

        Rgba smallKnobSample (float x, float y, float angle, Rgba pointer) noexcept
        {
            // Three zones by radius: the skirt from rCap out to rSkirt, the knurled rim from 21 to
            // 26, and the spun top inside 21. Points at or beyond rSkirt return an empty Rgba.
            constexpr float rSkirt = smallKnobRadius, rCap = 26.0f, rTop = 21.0f;
            const auto dx = x - smallKnobCentreX, dy = y - smallKnobCentreY;
            const auto r = std::sqrt (dx * dx + dy * dy);

            if (r >= rSkirt)
                return {};

            // At the exact centre, the radial direction falls back to straight up.
            const auto ux = r > 1e-4f ? dx / r : 0.0f, uy = r > 1e-4f ? dy / r : -1.0f;
            // phi is measured clockwise from straight up on screen, less the knob's angle, so
            // grooves and marks turn with the knob.
            const auto phi = std::atan2 (dx, -dy) - angle;   // angle on the knob itself

            if (r >= rCap)
            {
                // Skirt: a flange sloping away, fine ridges, shaded where it meets the cap.
                const auto sr = -(0.45f + 2.2f * smoothStep (rSkirt - 2.5f, rSkirt, r));
                // The skirt's outward fall steepens over its last 2.5 px. Its occlusion drops to
                // 55% where it meets the cap, recovers over 3 px, and is further reduced by up to
                // 15% as valley falls.
                float valley;
                const auto st = knurlSlope (phi, 72, 0.35f, valley);
                const auto occlusion = 0.55f + 0.45f * smoothStep (rCap, rCap + 3.0f, r);
                return shade (surfaceNormal (ux, uy, sr, st), darkAnodised, occlusion * (0.85f + 0.15f * valley));
            }

            if (r >= rTop)
            {
                // Rounded rim of the cap, knurled.
                const auto q = (r - rTop) / (rCap - rTop);
                // q runs from 0 at rTop to 1 at rCap, so the slope goes from flat to -tan(1.2),
                // about -2.57. The knurl fades in between q 0.05 and 0.45; r = 23.5 gives q = 0.5,
                // full knurl.
                const auto sr = -std::tan (q * 1.2f);
                float valley;
                const auto st = knurlSlope (phi, 36, 0.6f, valley) * smoothStep (0.05f, 0.45f, q);
                const auto occlusion = 0.82f + 0.18f * valley;
                return shade (surfaceNormal (ux, uy, sr, st), aluminium, occlusion);
            }

            // Spun top with a painted pointer dot.
            constexpr float rDot = 14.0f, dotRadius = 3.4f;
            // The dot's centre lies 14 px from the knob centre in the pointer's direction; angle 0
            // puts it straight above.
            const auto px = smallKnobCentreX + rDot * std::sin (angle), py = smallKnobCentreY - rDot * std::cos (angle);
            const auto ddx = x - px, ddy = y - py;
            const auto d = std::sqrt (ddx * ddx + ddy * ddy);

            if (d < dotRadius)
            {
                const auto edge = d / dotRadius;
                // The normal tilts outward by up to half a unit at the dot's edge, giving a domed
                // dot. rim darkens the outer 30% of its radius by up to 45%.
                const auto n = normalised ({ ddx / dotRadius * 0.5f * edge, ddy / dotRadius * 0.5f * edge, 1.0f });
                const auto c = paint (pointer, n);
                const auto rim = 1.0f - 0.45f * smoothStep (0.7f, 1.0f, edge);
                return { c.r * rim, c.g * rim, c.b * rim, 1.0f };
            }

            // The top rises slightly outward, with slope 0.05 r / rTop. The sheen adds the lamp's
            // bow-tie, kept off the middle 2 px and full from 8 px, plus lathe noise. edgeShade
            // darkens the last 2 px before the rim by up to 18%.
            auto c = shade (surfaceNormal (ux, uy, 0.05f * r / rTop, 0.0f), aluminium);
            const auto sheen = 0.22f * spunHighlight (dx, dy) * smoothStep (2.0f, 8.0f, r) + 0.05f * latheMarks (r, 7);
            const auto edgeShade = 1.0f - 0.18f * smoothStep (rTop - 2.0f, rTop, r);
            auto adjust = [&] (float v) { return juce::jlimit (0.0f, 1.0f, (v + sheen) * edgeShade); };
            return { adjust (c.r), adjust (c.g), adjust (c.b), 1.0f };
        }

        Rgba maximizeSample (float x, float y, float angle) noexcept
        {
            // Zones: the grip ring from 99 out to rOuter, a groove from 94.5 to 99, and the cap
            // inside 94.5.
            constexpr float rOuter = maximizeKnobRadius, rGrip = 99.0f, rCap = 94.5f;
            const auto dx = x - maximizeCentre, dy = y - maximizeCentre;
            const auto r = std::sqrt (dx * dx + dy * dy);

            // The frame is opaque, so points outside the knob return solid black rather than an
            // empty colour.
            if (r >= rOuter)
                return { 0.0f, 0.0f, 0.0f, 1.0f };

            const auto ux = r > 1e-4f ? dx / r : 0.0f, uy = r > 1e-4f ? dy / r : -1.0f;
            // phi is wrapped to [-pi, pi) before sin and cos. across is the sideways distance from
            // the pointer's line, and along is true only on the pointer's half, so index marks do
            // not repeat on the opposite side.
            const auto phi = wrapAngle (std::atan2 (dx, -dy) - angle);
            const auto across = std::sin (phi) * r;   // distance from the pointer's centre line
            const auto along = std::cos (phi) > 0.0f;

            if (r >= rGrip)
            {
                // Black knurled grip ring with a white index line.
                const auto sr = -(0.12f + 1.9f * smoothStep (rOuter - 9.0f, rOuter, r)) + 1.1f * (1.0f - smoothStep (rGrip, rGrip + 3.5f, r));
                // The grip falls away over its outer 9 px, while a lip over its inner 3.5 px
                // slopes the other way. The knurl fades in between 2 and 6 px outside rGrip. The
                // white index line is 3.4 px wide and stays 4 px clear of both edges of the ring.
                float valley;
                const auto st = knurlSlope (phi, 64, 0.55f, valley) * smoothStep (rGrip + 2.0f, rGrip + 6.0f, r);
                const auto n = surfaceNormal (ux, uy, sr, st);

                if (along && std::abs (across) < 1.7f && r > rGrip + 4.0f && r < rOuter - 4.0f)
                    return paint ({ 0.93f, 0.93f, 0.9f, 1.0f }, n);

                return shade (n, blackAnodised, 0.7f + 0.3f * valley);
            }

            if (r >= rCap)
            {
                // The gap between grip and cap.
                const auto t = (r - rCap) / (rGrip - rCap);
                // t runs from 0 to 1 across the gap, giving a slope from -1.25 to +1.25, a
                // V-shaped groove darkened to 35%.
                const auto n = surfaceNormal (ux, uy, (t - 0.5f) * 2.5f, 0.0f);
                return shade (n, darkAnodised, 0.35f);
            }

            // Spun aluminium cap, a gentle dome, an engraved ring and the orange pointer line.
            const auto sr = -0.38f * std::pow (r / rCap, 3.0f);
            // The dome slope is -0.38 (r / rCap)^3: -0.38 at the cap's edge and about -0.048 at
            // half radius.
            auto n = surfaceNormal (ux, uy, sr, 0.0f);

            // The orange line runs from r 50 to 87 and is 5.6 px wide. It darkens by up to half
            // over the outer 40% of its half-width and over its last 1.5 px at each end. Its
            // normal gets z + 0.2 before normalising, which flattens its shading.
            if (along && std::abs (across) < 2.8f && r > 50.0f && r < 87.0f)
            {
                const auto edge = std::abs (across) / 2.8f;
                const auto ends = juce::jmin (r - 50.0f, 87.0f - r);
                const auto rim = 1.0f - 0.5f * juce::jmax (smoothStep (0.6f, 1.0f, edge), 1.0f - smoothStep (0.0f, 1.5f, ends));
                const auto c = paint ({ 1.0f, 0.47f, 0.08f, 1.0f }, normalised ({ n.x, n.y, n.z + 0.2f }));
                return { c.r * rim, c.g * rim, c.b * rim, 1.0f };
            }

            // The engraved ring sits at r = 24 and is 2.4 px wide. Its slope runs from -1.08 to
            // +1.08 across it, cutting a V, and occlusion 0.75 darkens it.
            const auto ringDistance = std::abs (r - 24.0f);
            if (ringDistance < 1.2f)
                n = surfaceNormal (ux, uy, (r - 24.0f) * 0.9f, 0.0f);

            auto c = shade (n, aluminium, ringDistance < 1.2f ? 0.75f : 1.0f);
            // The bow-tie sheen fades in from r 4 to r 20; the outer 4 px of the cap darken by up
            // to 25%.
            const auto sheen = 0.2f * spunHighlight (dx, dy) * smoothStep (4.0f, 20.0f, r) + 0.045f * latheMarks (r, 11);
            const auto edgeShade = 1.0f - 0.25f * smoothStep (rCap - 4.0f, rCap, r);
            auto adjust = [&] (float v) { return juce::jlimit (0.0f, 1.0f, (v + sheen) * edgeShade); };
            return { adjust (c.r), adjust (c.g), adjust (c.b), 1.0f };
        }

        Rgba toRgba (juce::Colour c) noexcept
        {
            return { c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), 1.0f };
        }
    }

    float sweepAngle (float proportion) noexcept
    {
        // Proportion 0 gives -150 degrees, 0.5 points straight up and 1 gives +150 degrees.
        return juce::degreesToRadians (-150.0f + 300.0f * proportion);
    }

    float smallKnobAngle (int frame) noexcept
    {
        // Frame 0 sits at the start of the sweep and the last frame at its end, with frames evenly
        // spaced between.
        return sweepAngle (static_cast<float> (frame) / static_cast<float> (smallKnobFrames - 1));
    }

    float maximizeStripAngle (bool secondStrip, int frame) noexcept
    {
        // The knob shows strip a's frames but its last, then all of strip b's: one even sweep
        // over the shown positions. Strip a's last frame is never shown and repeats strip b's first.
        const auto position = juce::jmin (secondStrip ? frame + maximizeFramesPerStrip - 1 : frame, maximizeShownPositions - 1);
        return sweepAngle (static_cast<float> (position) / static_cast<float> (maximizeShownPositions - 1));
    }

    juce::Image renderSmallKnob (float angle, juce::Colour pointerColour)
    {
        auto frame = transparentImage (layout::smallKnobWidth, layout::smallKnobHeight);
        const auto pointer = toRgba (pointerColour);
        supersample (frame, 4, true, [&] (float x, float y) { return smallKnobSample (x, y, angle, pointer); });
        return frame;
    }

    juce::Image renderMaximizeKnob (float angle)
    {
        // An opaque frame, matching the sampler's solid black outside the knob, sampled at a
        // factor of 3 rather than 4.
        auto frame = opaqueImage (maximizeFrameSize, maximizeFrameSize);
        supersample (frame, 3, true, [&] (float x, float y) { return maximizeSample (x, y, angle); });
        return frame;
    }

    juce::Image renderMaximizeMask()
    {
        auto mask = transparentImage (maximizeFrameSize, maximizeFrameSize);
        // Always uses the knob at its minimum angle. Each sample keeps the knob's colour but gets
        // alpha 1 only strictly inside maximizeMaskRadius, and 0 elsewhere.
        const auto angle = sweepAngle (0.0f);
        supersample (mask, 4, true, [&] (float x, float y)
        {
            const auto dx = x - maximizeCentre, dy = y - maximizeCentre;
            auto c = maximizeSample (x, y, angle);
            c.a = dx * dx + dy * dy < maximizeMaskRadius * maximizeMaskRadius ? 1.0f : 0.0f;
            return c;
        });
        return mask;
    }
}
