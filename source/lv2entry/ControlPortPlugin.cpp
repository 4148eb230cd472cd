/*
 * Wraps the framework's LV2 plug-in in a second descriptor whose parameters are plain control
 * ports. Each Instance owns a framework instance. connect passes low-numbered ports through and
 * keeps pointers to the control values. Each run writes a patch:Set into the framework's event
 * input for every changed control, resets the event output's capacity, then runs the framework.
 * State save and restore go to the framework's instance, and a successful restore makes the next
 * block record the control values without sending them.
 */
#include "lv2entry/ControlPortPlugin.h"

#include "lv2entry/ControlPorts.h"
#include "lv2entry/HostFeatures.h"
#include "lv2entry/OwnUridMap.h"
#include "lv2entry/PortsTurtle.h"

#include <lv2/atom/atom.h>
// The framework's copy of the LV2 headers is not a system folder, and its atom utilities have a
// construct GCC warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#pragma GCC diagnostic pop
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::lv2
{
    // Handed to the ports-Turtle extension below, which a host reaches through extension_data.
    int writePortsTurtle (const char* libraryPath);

    namespace
    {
        // Set by the first controlPortDescriptor call; every instance and callback here calls
        // through it, so it must be set before a host instantiates.
        const LV2_Descriptor* framework = nullptr;

        // One instance of the control-port plug-in: the framework's instance inside, its event
        // input fed from here with a patch:Set for each control that changed, and its event
        // output drained here (this plug-in has no event ports of its own).
        class Instance
        {
        public:
            Instance (double sampleRate, const char* bundlePath, const LV2_Feature* const* hostFeatures)
            {
                // The host's features combined with ownMap; map() is dereferenced unchecked, and
                // the same feature list is what the framework is instantiated with.
                const HostFeatures features (hostFeatures, ownMap.get());
                const LV2_URID_Map& map = *features.map();
                const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
                for (size_t i = 0; i < params::count; ++i)
                    parameterUrids[i] = urid ((std::string (JucePlugin_LV2URI ":") + std::string (params::all[i].id)).c_str());
                lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
                patchSet = urid (LV2_PATCH__Set);
                patchProperty = urid (LV2_PATCH__property);
                patchValue = urid (LV2_PATCH__value);
                chunk = urid (LV2_ATOM__Chunk);

                // Only a live framework instance gets its event ports bound to these buffers;
                // otherwise started() is false and instantiate returns null.
                inner = framework->instantiate (framework, sampleRate, bundlePath, features.get());
                if (inner != nullptr)
                {
                    framework->connect_port (inner, controlPorts::frameworkIndex (controlPorts::FrameworkPort::eventsIn), eventsIn.data());
                    framework->connect_port (inner, controlPorts::frameworkIndex (controlPorts::FrameworkPort::eventsOut), eventsOut.data());
                }
            }

            ~Instance()
            {
                if (inner != nullptr)
                    framework->cleanup (inner);
            }

            Instance (const Instance&) = delete;
            Instance& operator= (const Instance&) = delete;

            bool started() const { return inner != nullptr; }
            LV2_Handle wrapped() const { return inner; }

            void connect (uint32_t port, void* data)
            {
                // Ports below latency are shared with the framework and pass straight through.
                // latency is remapped to the framework's latency index. Ports above it up to
                // portCount are controls, stored by offset from firstControl. Anything at or past
                // portCount is ignored.
                if (port < controlPorts::latency)
                    framework->connect_port (inner, port, data);
                else if (port == controlPorts::latency)
                    framework->connect_port (inner, controlPorts::frameworkIndex (controlPorts::FrameworkPort::latency), data);
                else if (port < controlPorts::portCount)
                    controls[port - controlPorts::firstControl] = static_cast<const float*> (data);
            }

            void run (uint32_t frames)
            {
                // The input sequence and the output capacity must be in place before the framework
                // reads and writes them during its run.
                queueChangedControls();
                emptyEventsOut();
                framework->run (inner, frames);
            }

            // After a restored state the processor holds its settings; controls apply again
            // when they next change.
            void restored() { restoredSinceLastBlock.store (true); }

        private:
            // A patch:Set per control whose value differs from the one last applied (every
            // control at the first block), in the framework's event input.
            void queueChangedControls()
            {
                lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn.data()), eventsIn.size() * sizeof (uint64_t));
                LV2_Atom_Forge_Frame sequence;
                lv2_atom_forge_sequence_head (&forge, &sequence, 0);

                // exchange reads and clears the flag together, so only the first block after a
                // restore records every value in applied without sending any.
                const bool keepRestored = restoredSinceLastBlock.exchange (false);
                for (size_t i = 0; i < params::count; ++i)
                {
                    // Unconnected controls and NaN or infinite values are skipped and leave
                    // applied as it was.
                    if (controls[i] == nullptr || ! std::isfinite (*controls[i]))
                        continue;
                    const float value = *controls[i];
                    // applied starts empty, so at the first block every connected, finite control
                    // compares unequal and is sent.
                    if (! keepRestored && applied[i] != value)
                        writePatchSet (i, controlPorts::parameterValue (params::all[i], value));
                    applied[i] = value;
                }
                lv2_atom_forge_pop (&forge, &sequence);
            }

            void writePatchSet (size_t parameter, float value)
            {
                LV2_Atom_Forge_Frame object;
                // Each event sits at frame 0: an object of type patch:Set whose patch:property is
                // the parameter's URID and whose patch:value is the float from parameterValue.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, patchSet);
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, parameterUrids[parameter]);
                lv2_atom_forge_key (&forge, patchValue);
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &object);
            }

            // The framework writes into an output sequence as large as its atom says.
            void emptyEventsOut()
            {
                auto* sequence = reinterpret_cast<LV2_Atom*> (eventsOut.data());
                // As LV2 expects of an output sequence, the host states its free space as a Chunk
                // of the whole buffer less the atom header; this is reset every block.
                sequence->type = chunk;
                sequence->size = (uint32_t) (eventsOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            }

            // One patch:Set is 72 bytes, as the framework counts it; room for every parameter
            // each way, and for the framework's own messages out.
            static constexpr size_t patchSetBytes = 72;
            // Header plus 72 bytes per parameter, in 8-byte words with one added for truncation:
            // 10 parameters would need (16 + 720) / 8 + 1 = 93 words.
            static constexpr size_t eventsInWords = (sizeof (LV2_Atom_Sequence) + params::count * patchSetBytes) / sizeof (uint64_t) + 1;
            static constexpr size_t eventsOutWords = (params::count * patchSetBytes + 8192) / sizeof (uint64_t);

            OwnUridMap ownMap;
            LV2_Handle inner = nullptr;
            std::array<const float*, params::count> controls {};
            std::array<std::optional<float>, params::count> applied {};
            std::atomic<bool> restoredSinceLastBlock { false };
            std::array<LV2_URID, params::count> parameterUrids {};
            LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, chunk = 0;
            LV2_Atom_Forge forge {};
            std::vector<uint64_t> eventsIn = std::vector<uint64_t> (eventsInWords);   // 64-bit words keep atoms aligned
            std::vector<uint64_t> eventsOut = std::vector<uint64_t> (eventsOutWords);
        };

        // Every handle given to these callbacks comes from this descriptor's instantiate, so it is
        // an Instance.
        Instance& instanceOf (LV2_Handle h) { return *static_cast<Instance*> (h); }

        const LV2_State_Interface& frameworkState()
        {
            // The framework must offer the LV2 state interface, since the pointer is dereferenced
            // without a check.
            return *static_cast<const LV2_State_Interface*> (framework->extension_data (LV2_STATE__interface));
        }

        // The state is the framework's, read and written on the framework's instance.
        const LV2_State_Interface stateInterface {
            [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
            {
                return frameworkState().save (instanceOf (h).wrapped(), store, handle, flags, features);
            },
            [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
            {
                const auto status = frameworkState().restore (instanceOf (h).wrapped(), retrieve, handle, flags, features);
                // Only a successful restore marks the instance; after a failed one the next block
                // sends changed controls as usual.
                if (status == LV2_STATE_SUCCESS)
                    instanceOf (h).restored();
                return status;
            }
        };

        const KorvelPortsTurtle portsTurtle { writePortsTurtle };
    }

    const LV2_Descriptor* controlPortDescriptor (const LV2_Descriptor& wrapped)
    {
        // A function-local static, built on the first call only; later calls return it and ignore
        // their argument, so framework keeps the first descriptor given.
        static const LV2_Descriptor descriptor = [&wrapped]
        {
            framework = &wrapped;
            return LV2_Descriptor {
                KORVEL_LV2_PORTS_URI,
                [] (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features) -> LV2_Handle
                {
                    auto instance = std::make_unique<Instance> (sampleRate, bundlePath, features);
                    // release passes ownership to the host, which frees it through cleanup; a
                    // failed start lets the unique_ptr delete the instance.
                    return instance->started() ? instance.release() : nullptr;
                },
                [] (LV2_Handle h, uint32_t port, void* data) { instanceOf (h).connect (port, data); },
                [] (LV2_Handle h) { framework->activate (instanceOf (h).wrapped()); },
                [] (LV2_Handle h, uint32_t frames) { instanceOf (h).run (frames); },
                [] (LV2_Handle h) { framework->deactivate (instanceOf (h).wrapped()); },
                [] (LV2_Handle h) { delete &instanceOf (h); },
                [] (const char* uri) -> const void*
                {
                    // Only the state interface and the ports Turtle are offered; any other
                    // extension the framework has is not passed through.
                    if (std::strcmp (uri, LV2_STATE__interface) == 0)
                        return &stateInterface;
                    if (std::strcmp (uri, KORVEL_LV2_PORTS_TURTLE_URI) == 0)
                        return &portsTurtle;
                    return nullptr;
                }
            };
        }();
        return &descriptor;
    }
}
