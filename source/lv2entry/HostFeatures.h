#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

namespace korvel::lv2
{
    // What the framework's LV2 wrapper insists on before it starts the plug-in: the host's largest
    // block as an option typed atom:Int and exactly 4 bytes long, and the bounded-block-length
    // feature. Hosts write the option in other ways (Audacity 3.2 gives an atom:Int 8 bytes long),
    // so this copies the host's features with the block length restated as the wrapper reads it:
    // taken from an integer or a float of 4 or 8 bytes, whatever its declared type, or a safe
    // default when the host gives none that makes sense. A host that gives no URID map at all
    // (lv2apply) can be given one of the plug-in's own.
    class HostFeatures
    {
    public:
        // Used when the host announces no usable block length; also the largest one believed.
        static constexpr int32_t fallbackBlockLength = 8192;
        static constexpr int32_t largestBlockLength = 1 << 20;

        explicit HostFeatures (const LV2_Feature* const* hostFeatures, const LV2_URID_Map* ownMap = nullptr);

        HostFeatures (const HostFeatures&) = delete;
        HostFeatures& operator= (const HostFeatures&) = delete;

        // The null-terminated list to hand to the wrapper; valid while this object lives.
        const LV2_Feature* const* get() const { return pointers.data(); }

        // The URID map handed on: the host's, else the own one, else none.
        const LV2_URID_Map* map() const { return urids; }

    private:
        std::vector<LV2_Feature> features;
        std::vector<const LV2_Feature*> pointers;
        std::vector<LV2_Options_Option> options;
        int32_t announcedBlockLength = fallbackBlockLength;
        const LV2_URID_Map* urids = nullptr;
    };
}
