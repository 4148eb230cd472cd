/*
 * Walks the host's null-terminated feature list once, setting aside its URID map and options array
 * and dropping any bounded-block-length entry. When a map exists, it rebuilds the options with
 * exactly one maxBlockLength entry (atom:Int, 4 bytes) and appends the map, options and
 * bounded-block-length features. The options entry points into this object's options vector and
 * its announcedBlockLength field, and pointers points into features, so a copy would point back at
 * the original. readNumber reads an option's value by its type and size.
 */
#include "lv2entry/HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <optional>

namespace korvel::lv2
{
    namespace
    {
        template <typename T>
        double valueAt (const void* p)
        {
            // Copies the bytes rather than casting the pointer, so the host's buffer need not be
            // aligned for T.
            T v;
            std::memcpy (&v, p, sizeof v);
            return (double) v;
        }

        bool isUri (const LV2_Feature& f, const char* uri) { return std::strcmp (f.URI, uri) == 0; }

        struct NumericTypes
        {
            LV2_URID intType, longType, floatType, doubleType;
        };

        // An option's number as hosts write it: an atom:Int or atom:Long read by its size (4 or
        // 8 bytes), an atom:Float or atom:Double likewise; nothing for any other type or size.
        std::optional<double> readNumber (const LV2_Options_Option& option, const NumericTypes& types)
        {
            if (option.value == nullptr)
                return std::nullopt;

            const bool integer = option.type == types.intType || option.type == types.longType;
            const bool real = option.type == types.floatType || option.type == types.doubleType;
            // Audacity's 8-byte atom:Int, for example, is read here as an int64_t.
            if (integer && option.size == 4) return valueAt<int32_t> (option.value);
            if (integer && option.size == 8) return valueAt<int64_t> (option.value);
            if (real && option.size == 4) return valueAt<float> (option.value);
            if (real && option.size == 8) return valueAt<double> (option.value);
            return std::nullopt;
        }
    }

    HostFeatures::HostFeatures (const LV2_Feature* const* hostFeatures, const LV2_URID_Map* ownMap)
    {
        const LV2_URID_Map* map = nullptr;
        const LV2_Options_Option* hostOptions = nullptr;
        // A null list, as lv2apply gives, skips the loop; otherwise it stops at the terminating
        // null entry.
        for (auto* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
        {
            if (isUri (**f, LV2_URID__map))
                map = static_cast<const LV2_URID_Map*> ((*f)->data);
            else if (isUri (**f, LV2_OPTIONS__options))
                hostOptions = static_cast<const LV2_Options_Option*> ((*f)->data);
            else if (! isUri (**f, LV2_BUF_SIZE__boundedBlockLength))
                features.push_back (**f);
        }

        if (map == nullptr)
            map = ownMap;
        urids = map;

        // With no map the options cannot be restated, so the host's list is copied unchanged,
        // including the entries skipped above.
        if (map == nullptr)
        {
            // Without a URID map nothing can be restated; the wrapper sees what the host gave.
            features.clear();
            for (auto* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
                features.push_back (**f);
        }
        else
        {
            const auto urid = [map] (const char* uri) { return map->map (map->handle, uri); };
            const LV2_URID maxBlockLength = urid (LV2_BUF_SIZE__maxBlockLength);
            const NumericTypes types { urid (LV2_ATOM__Int), urid (LV2_ATOM__Long), urid (LV2_ATOM__Float), urid (LV2_ATOM__Double) };

            bool taken = false;
            // Stops at the terminator (key 0) or at the first entry with no value. Options other
            // than maxBlockLength pass through in order.
            for (auto* o = hostOptions; o != nullptr && o->key != 0 && o->value != nullptr; ++o)
            {
                if (o->key != maxBlockLength)
                {
                    options.push_back (*o);
                    continue;
                }
                const auto value = readNumber (*o, types);
                // Only the first in-range value is taken. A value of 0, or one of 2^21, leaves the
                // default of 8192, and a later duplicate is ignored.
                if (! taken && value && *value >= 1.0 && *value <= largestBlockLength)
                {
                    announcedBlockLength = (int32_t) *value;
                    taken = true;
                }
            }
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxBlockLength, sizeof (int32_t), types.intType, &announcedBlockLength });
            // The options array's terminator.
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

            // LV2_Feature's data is a non-const pointer.
            features.push_back ({ LV2_URID__map, const_cast<LV2_URID_Map*> (map) });
            features.push_back ({ LV2_OPTIONS__options, options.data() });
            features.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
        }

        // Built only after features is complete, because a later push_back could reallocate it and
        // leave these pointers dangling.
        for (auto& f : features)
            pointers.push_back (&f);
        pointers.push_back (nullptr);
    }
}
