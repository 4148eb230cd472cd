#pragma once

// What the engine's caller gives it: the settings of every frame, each a value from 0 to 1, and
// once, when the engine is made, what those values stand for in the engine's own units.

namespace korvel::dsp
{
    // The parameter values of one frame, as CDSP::DoProcess takes them.
    struct FrameSettings
    {
        double input, output, maximize, release, softknee, softclip, chLink;
        bool msMode, monitor, safe;
    };

    // A setting's value v from 0 to 1 stands for offset + factor * v in the engine's unit.
    struct SettingScale
    {
        double offset, factor;
    };

    // The units of the settings that are not plain amounts from 0 to 1.
    struct SettingScales
    {
        SettingScale input, output, maximize;   // gains in dB
        SettingScale release;                   // the band stages' release in ms
    };
}
