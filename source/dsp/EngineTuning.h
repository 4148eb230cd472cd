#pragma once

// The engine's own voicing: the numbers that shape its sound and that no setting changes. Each
// says what it does to the sound. The formulas that use them keep their order of arithmetic, so
// naming them changes no bit of the output.
//
// "knee" is the knee amount k from 0 to 1: the Softknee setting, or in safe mode
// safeKneeFloor + safeKneeSpan * Softknee.

namespace korvel::dsp::tuning
{
    // Every stage pulls its gain down within this time: a rise is caught almost at once, so
    // nothing overshoots for long enough to be heard as a click.
    constexpr double attackMs = 0.01;

    // Safe mode never lets the knee go harder than 0.8: its limiting stays gentle whatever
    // Softknee says.
    constexpr double safeKneeFloor = 0.8;
    constexpr double safeKneeSpan = 0.2;

    // The bands' and the residual's threshold: -10 dB with a hard knee, rising to 0 dB at the full
    // knee, whose width then lets the curve start bending far below it.
    constexpr double bandThresholdHardKneeDb = -10.0;
    constexpr double bandThresholdPerKneeDb = 10.0;

    // Half the width of the bands' knee: up to 80 dB, so a soft knee bends the curve over most of
    // the signal's range and the bands are compressed gently long before they are limited.
    constexpr double bandKneeHalfWidthPerKneeDb = 80.0;

    // Above the knee the bands are limited outright (1000:1); the slope is 1/1000 - 1 as written.
    constexpr double bandRatio = 1000.0;
    constexpr double bandKneeSlope = -0.999;

    // Gain after the bands are recombined: up to +9 dB, giving back the loudness the softer knee
    // takes, so turning Softknee changes the character more than the level.
    constexpr double makeupPerKneeDb = 9.0;

    // The 2:1 stage rounds off what rises above 0 dB, with a 10 dB knee either side, before the
    // ceiling has to catch it.
    constexpr double twoToOneThresholdDb = 0.0;
    constexpr double twoToOneKneeHalfWidthDb = 10.0;
    constexpr double twoToOneRatio = 2.0;
    constexpr double twoToOneKneeSlope = -0.5;

    // The 2:1 stage and the ceiling let go within 1.6 ms: short enough that a limited peak leaves
    // no audible dip behind it. Safe mode's release comes down to this when peaks stand far above
    // the average.
    constexpr double fastReleaseMs = 1.6;

    // The ceiling sits just under 0 dBFS and holds it (10000:1); the slope is 1/10000 - 1 as
    // written. Softclip gives it a knee of up to 12 dB either side, so peaks are rounded rather
    // than cut.
    constexpr double ceilingThresholdDb = -1e-5;
    constexpr double ceilingKneeHalfWidthPerSoftclipDb = 12.0;
    constexpr double ceilingRatio = 10000.0;
    constexpr double ceilingKneeSlope = -0.9999;

    // Safe mode measures the crest factor over the last 0.4 s: long enough to span a drum hit and
    // its decay, short enough to follow a change of programme.
    constexpr double loudnessWindowSeconds = 0.4;

    // Safe mode's slowest ceiling release, reached when the programme has no peaks above its
    // average: 100 ms at the shortest Release, plus up to 250 ms as Release grows.
    constexpr double safeReleaseBaseMs = 100.0;
    constexpr double safeReleasePerReleaseMs = 250.0;

    // Softclip shortens safe mode's release by up to half, so a softer ceiling recovers faster
    // and the rounded peaks do not pull the level down for long.
    constexpr double safeReleaseSoftclipShortening = 0.5;

    // Added to the window's RMS and to the peak before they are compared, so silence and very
    // quiet passages give the slowest release rather than a ratio of zeros.
    constexpr double crestFloor = 1e-5;
}
