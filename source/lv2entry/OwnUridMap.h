#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <mutex>
#include <string>

namespace korvel::lv2
{
    // A URID map of the plug-in's own, for hosts that offer none (lilv's lv2apply instantiates
    // with no features at all). The wrapper maps its URIs while it is made, not while it runs.
    class OwnUridMap
    {
    public:
        OwnUridMap() = default;
        OwnUridMap (const OwnUridMap&) = delete;
        OwnUridMap& operator= (const OwnUridMap&) = delete;

        const LV2_URID_Map* get() const { return &feature; }

    private:
        LV2_URID map (const char* uri)
        {
            const std::lock_guard<std::mutex> hold (lock);
            return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
        }

        std::mutex lock;
        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<OwnUridMap*> (h)->map (uri); } };
    };
}
