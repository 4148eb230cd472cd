// A small LV2 host on lilv, the reference host library, with nothing of JUCE or Korvel in it: it
// finds a plug-in by URI where LV2_PATH says, the way LV2 hosts do, and renders a WAV file
// through it, block by block.
//
//   korvel-lv2-host URI --process IN.wav OUT.wav [--block N] [--param ID=VALUE[@BLOCK]]...
//                       [--control SYMBOL=VALUE[@BLOCK]]... [--load-state STATE.ttl] [--save-state DIR]
//                       [--block-option TYPE:BYTES|none]
//   korvel-lv2-host URI --describe
//   korvel-lv2-host URI --editor SCALE SHOT.ppm
//
// Parameters are set the way LV2 hosts set parameters that are not control ports: a patch:Set
// message per parameter on the control input at the start of the first block, or of the block
// numbered after '@' (from 0). Control input ports start at their defaults; --control sets one by
// its symbol before the first block, or before the block numbered after '@'. The plug-in's
// state is kept and restored through lilv's state API, as hosts keep presets and projects.
// --process prints the latency the plug-in reports and the channel count it ran with.
// --block-option announces the largest block as other hosts do: as an atom of another numeric
// type (int, long, float, double) or size than the usual 4-byte atom:Int, or not at all.
// --describe prints the plug-in's name, its ports, its parameters (URI, label, range, default)
// and its control inputs (symbol, name, range, default, unit, whether a switch or the host's
// enable), one per line, for tests to read.
// --editor opens the plug-in's X11 UI in a window of the host's, passing the display scale as
// the ui:scaleFactor option, lets it run for two seconds through its idle interface, prints the
// size it asked for ("editor W H") and writes what the window shows as a binary PPM picture.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    // URIs to numbers and back, for the plug-in and for lilv's state code.
    class UridTable
    {
    public:
        // Returns the number a URI already has, else appends it: numbers start at 1, since LV2
        // keeps 0 for no URID, so the nth new URI gets n and mapping the first again gives 1.
        LV2_URID map (const char* uri)
        {
            const auto found = ids.find (uri);
            if (found != ids.end())
                return found->second;
            uris.emplace_back (uri);
            ids.emplace (uri, (LV2_URID) uris.size());
            return (LV2_URID) uris.size();
        }

        // The inverse of map: 0 and any number above the count of URIs give nullptr.
        const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

        // Both features carry this table's address as their handle, so the table must stay where
        // it is while the plug-in, its UI or lilv's state code can call them; as a member of Host
        // it lives as long as the instance.
        LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*> (h)->map (uri); } };
        LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridTable*> (h)->unmap (id); } };

    private:
        // Looked up by text; uris holds the same strings in order, at index id - 1.
        std::map<std::string, LV2_URID> ids;
        std::vector<std::string> uris;
    };

    // Every error in the host is thrown as this; main prints its message and returns 2.
    struct Failure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Lets unique_ptr free a lilv object with lilv's own free function for its type.
    template <typename T, void (*release) (T*)>
    struct Deleter
    {
        void operator() (T* p) const { release (p); }
    };

    using World = std::unique_ptr<LilvWorld, Deleter<LilvWorld, lilv_world_free>>;
    using Node = std::unique_ptr<LilvNode, Deleter<LilvNode, lilv_node_free>>;
    using Instance = std::unique_ptr<LilvInstance, Deleter<LilvInstance, lilv_instance_free>>;
    using State = std::unique_ptr<LilvState, Deleter<LilvState, lilv_state_free>>;
    using Nodes = std::unique_ptr<LilvNodes, Deleter<LilvNodes, lilv_nodes_free>>;

    struct Audio
    {
        int channels = 0;
        int rate = 0;
        std::vector<float> samples;   // interleaved
        // Zero frames when there are no channels, instead of a division by zero.
        sf_count_t frames() const { return channels > 0 ? (sf_count_t) samples.size() / channels : 0; }
    };

    Audio readWav (const std::string& path)
    {
        SF_INFO info {};
        SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
        if (f == nullptr)
            throw Failure ("cannot read " + path);
        // Sized for every frame of every channel and zero-filled, so frames that sf_readf_float
        // does not deliver stay silent.
        Audio a { info.channels, info.samplerate, std::vector<float> ((size_t) (info.frames * info.channels)) };
        sf_readf_float (f, a.samples.data(), info.frames);
        sf_close (f);
        return a;
    }

    void writeWav (const std::string& path, const Audio& a)
    {
        SF_INFO info {};
        info.channels = a.channels;
        info.samplerate = a.rate;
        // 32-bit float samples, whatever the input file's format was.
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
        if (f == nullptr)
            throw Failure ("cannot write " + path);
        // Writes every whole frame; a.frames() divides the sample count by the channel count.
        sf_writef_float (f, a.samples.data(), a.frames());
        sf_close (f);
    }

    // A value for a parameter or control, from the start of a block.
    struct Change
    {
        std::string name;
        float value = 0.0f;
        // The index of the block from whose start the value holds, counted from 0; without '@' it
        // is 0, the first block.
        long block = 0;
    };

    struct Options
    {
        std::string uri, input, output, loadState, saveState;
        // The usual 4-byte atom:Int; --block-option replaces it, and "none" leaves the maximum
        // block length out.
        std::string blockOption = "int:4";
        int block = 512;
        bool describe = false;
        // 0 until --editor gives a scale; parse rejects an editor shot without a scale above 0.
        float editorScale = 0.0f;
        std::string editorShot;
        // Kept in command-line order; setControls applies them in that order, so for the same
        // control and block the later value wins.
        std::vector<Change> params, controls;
    };

    // "NAME=VALUE" or "NAME=VALUE@BLOCK".
    Change parseChange (const std::string& text)
    {
        // parse passes only text with '=' in it; '@' is searched for after '=', so
        // "dbMaximize=0.75@3" gives the name dbMaximize, the value 0.75 (strtof stops at '@') and
        // block 3.
        const auto equals = text.find ('=');
        const auto at = text.find ('@', equals);
        Change c { text.substr (0, equals), std::strtof (text.c_str() + equals + 1, nullptr),
                   at == std::string::npos ? 0 : std::atol (text.c_str() + at + 1) };
        // An empty name ("=1") or a negative block ("x=1@-2") is rejected; a value that is not a
        // number reads as 0.
        if (c.name.empty() || c.block < 0)
            throw Failure ("bad setting: " + text);
        return c;
    }

    Options parse (int argc, char** argv)
    {
        Options o;
        // argv[1] is always taken as the URI, so at least one option must follow it.
        if (argc < 3)
            throw Failure ("usage: korvel-lv2-host URI --process IN.wav OUT.wav [--block N] [--param ID=VALUE[@BLOCK]]... "
                           "[--control SYMBOL=VALUE[@BLOCK]]... [--load-state STATE.ttl] [--save-state DIR] | URI --describe");
        o.uri = argv[1];
        for (int i = 2; i < argc; ++i)
        {
            const std::string a = argv[i];
            // Each option that takes values consumes them with ++i, so they are never read as
            // options themselves.
            const bool hasValue = i + 1 < argc;
            if (a == "--describe")
                o.describe = true;
            else if (a == "--editor" && i + 2 < argc)
            {
                // --editor, like --process, needs two following arguments; with fewer it falls
                // through to the unknown-argument error.
                o.editorScale = std::strtof (argv[++i], nullptr);
                o.editorShot = argv[++i];
            }
            else if (a == "--process" && i + 2 < argc)
            {
                o.input = argv[++i];
                o.output = argv[++i];
            }
            else if (a == "--block" && hasValue)
                o.block = std::atoi (argv[++i]);
            else if (a == "--load-state" && hasValue)
                o.loadState = argv[++i];
            else if (a == "--save-state" && hasValue)
                o.saveState = argv[++i];
            else if (a == "--block-option" && hasValue)
                o.blockOption = argv[++i];
            else if ((a == "--param" || a == "--control") && hasValue && std::strchr (argv[i + 1], '=') != nullptr)
                (a == "--param" ? o.params : o.controls).push_back (parseChange (argv[++i]));
            else
                throw Failure ("unknown argument: " + a);
        }
        // atoi gives 0 for text that is not a number, so "--block x" fails here too.
        if (o.block < 1)
            throw Failure ("the block size must be at least 1");
        // At least one mode is needed; an --editor shot counts as one, while --block or --param
        // alone does not.
        if (! o.describe && o.input.empty() && o.editorShot.empty())
            throw Failure ("nothing to do: --process, --describe or --editor");
        // Written as a negated comparison so that a NaN scale is rejected along with 0 and
        // negatives.
        if (! o.editorShot.empty() && ! (o.editorScale > 0.0f))
            throw Failure ("the editor's scale must be above 0");
        return o;
    }

    class Host
    {
    public:
        // lilv_world_load_all reads every bundle on LV2_PATH; the plugin pointer found belongs to
        // the world and stays valid while world lives.
        explicit Host (const std::string& uri)
        {
            lilv_world_load_all (world.get());
            const Node uriNode { lilv_new_uri (world.get(), uri.c_str()) };
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode.get());
            if (plugin == nullptr)
                throw Failure ("no plug-in " + uri + " on LV2_PATH");
        }

        void describe()
        {
            // Each line starts with a keyword (name, port, param, control) for tests to pick out;
            // ports print their index, direction, kind and symbol.
            std::printf ("name %s\n", asString (Node { lilv_plugin_get_name (plugin) }.get()).c_str());
            for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
            {
                const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
                std::printf ("port %u %s %s %s\n", i, is (port, LV2_CORE__InputPort) ? "in" : "out", kindOf (port),
                             lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
            }

            const Node writable { lilv_new_uri (world.get(), LV2_PATCH__writable) };
            // Every subject the plug-in declares patch:writable is one of its parameters; a
            // missing property prints as an empty string.
            const Nodes params { lilv_world_find_nodes (world.get(), lilv_plugin_get_uri (plugin), writable.get(), nullptr) };
            LILV_FOREACH (nodes, it, params.get())
            {
                const LilvNode* p = lilv_nodes_get (params.get(), it);
                std::printf ("param %s label=%s min=%s max=%s default=%s\n", lilv_node_as_uri (p),
                             property (p, "http://www.w3.org/2000/01/rdf-schema#label").c_str(),
                             property (p, LV2_CORE__minimum).c_str(), property (p, LV2_CORE__maximum).c_str(),
                             property (p, LV2_CORE__default).c_str());
            }

            const Node toggled { lilv_new_uri (world.get(), LV2_CORE__toggled) };
            const Node unitPredicate { lilv_new_uri (world.get(), "http://lv2plug.in/ns/extensions/units#unit") };
            const Node enabled { lilv_new_uri (world.get(), LV2_CORE__enabled) };
            const Node designationPredicate { lilv_new_uri (world.get(), LV2_CORE__designation) };
            for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
            {
                const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
                // Only control inputs are listed here; audio, atom and output ports appear only as
                // port lines.
                if (! is (port, LV2_CORE__InputPort) || ! is (port, LV2_CORE__ControlPort))
                    continue;
                // lilv_port_get_range allocates the nodes it fills, so they are freed by hand
                // below, unlike the Node wrappers.
                LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                lilv_port_get_range (plugin, port, &def, &min, &max);
                const Node name { lilv_port_get_name (plugin, port) };
                const Node unit { lilv_port_get (plugin, port, unitPredicate.get()) };
                const Node designation { lilv_port_get (plugin, port, designationPredicate.get()) };
                // enable is 1 only for a port whose lv2:designation is lv2:enabled; a port without
                // a designation prints 0.
                std::printf ("control %s name=%s min=%s max=%s default=%s unit=%s toggled=%d enable=%d\n",
                             lilv_node_as_string (lilv_port_get_symbol (plugin, port)), asString (name.get()).c_str(),
                             asString (min).c_str(), asString (max).c_str(), asString (def).c_str(),
                             asString (unit.get()).c_str(), lilv_port_has_property (plugin, port, toggled.get()) ? 1 : 0,
                             designation != nullptr && lilv_node_equals (designation.get(), enabled.get()) ? 1 : 0);
                lilv_node_free (def);
                lilv_node_free (min);
                lilv_node_free (max);
            }
        }

        // The steps must stay in this order: instantiate at the file's rate, restore a saved state
        // into the inactive instance, check the audio ports, activate, run block by block,
        // deactivate, then save the state and write the file.
        void process (const Options& o)
        {
            Audio audio = readWav (o.input);
            setUp (audio.rate, o.block, o.blockOption);

            if (! o.loadState.empty())
            {
                const State state { lilv_state_new_from_file (world.get(), &urids.mapFeature, nullptr, o.loadState.c_str()) };
                if (state == nullptr)
                    throw Failure ("cannot read the state " + o.loadState);
                // The state goes in before activate, so the plug-in has it before it processes
                // anything.
                lilv_state_restore (state.get(), instance.get(), nullptr, nullptr, 0, features.data());
            }

            // The plug-in needs as many audio inputs as outputs, at least one of each; input c is
            // then paired with output c.
            if ((int) audioIns.size() != (int) audioOuts.size() || audioIns.empty())
                throw Failure ("the plug-in's audio ports are not pairs");

            lilv_instance_activate (instance.get());

            // A mono file feeds every input, as hosts feed a mono track into a stereo plug-in;
            // the first output is the mono result.
            const int pluginChannels = (int) audioIns.size();
            // A 2-channel file into a 2-channel plug-in passes, as does any mono file; a 2-channel
            // file into a 1-channel plug-in fails.
            if (audio.channels != 1 && audio.channels != pluginChannels)
                throw Failure ("the plug-in has " + std::to_string (pluginChannels) + " channels, the file "
                               + std::to_string (audio.channels));

            // One block's worth of samples per port; a shorter last block uses only its first n.
            // The ports are connected once, since these vectors never resize.
            std::vector<std::vector<float>> in (audioIns.size(), std::vector<float> ((size_t) o.block));
            std::vector<std::vector<float>> out (audioOuts.size(), std::vector<float> ((size_t) o.block));
            for (size_t c = 0; c < audioIns.size(); ++c)
            {
                lilv_instance_connect_port (instance.get(), audioIns[c], in[c].data());
                lilv_instance_connect_port (instance.get(), audioOuts[c], out[c].data());
            }

            const sf_count_t frames = audio.frames();
            for (sf_count_t start = 0; start < frames; start += o.block)
            {
                // With --block 512 the frame 1536 starts block 3, so a change given with "@3"
                // applies from there.
                const long block = (long) (start / o.block);
                // Controls and parameters are set before the run so they take effect at the
                // block's first frame.
                setControls (o.controls, block);
                queueParameters (o.uri, o.params, block);
                // The last block is cut short: 1000 frames with --block 512 run as 512 and 488.
                const auto n = (uint32_t) std::min<sf_count_t> (o.block, frames - start);
                for (int c = 0; c < pluginChannels; ++c)
                    for (uint32_t i = 0; i < n; ++i)
                        in[(size_t) c][i] = audio.samples[(size_t) ((start + i) * audio.channels + (audio.channels == 1 ? 0 : c))];

                // The output sequence gets its capacity before each run and the input sequence is
                // emptied after it, so each patch:Set is sent once and not again in the next
                // block.
                resetOutputSequence();
                lilv_instance_run (instance.get(), n);
                clearInputSequence();

                // Only as many outputs as the file has channels are written back, so a mono file
                // keeps the first output; the input frames were already copied out, so they can be
                // overwritten in place.
                for (int c = 0; c < audio.channels; ++c)
                    for (uint32_t i = 0; i < n; ++i)
                        audio.samples[(size_t) ((start + i) * audio.channels + c)] = out[(size_t) c][i];
            }

            // The state is saved only after the instance is deactivated.
            lilv_instance_deactivate (instance.get());

            if (! o.saveState.empty())
            {
                // The state is taken from the instance with plain, portable data only; its files
                // go in the directory given.
                const State state { lilv_state_new_from_instance (plugin, instance.get(), &urids.mapFeature, nullptr, nullptr,
                                                                  nullptr, o.saveState.c_str(), nullptr, nullptr,
                                                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data()) };
                // The description is written as state.ttl in that directory, a file --load-state
                // can read back.
                if (state == nullptr
                    || lilv_state_save (world.get(), &urids.mapFeature, &urids.unmapFeature, state.get(), nullptr,
                                        o.saveState.c_str(), "state.ttl") != 0)
                    throw Failure ("cannot save the state in " + o.saveState);
            }

            writeWav (o.output, audio);
            // latency stays -1 when the plug-in has no control output to report it.
            std::printf ("latency %g\nchannels %d\n", latency, pluginChannels);
        }

        void showEditor (const Options& o)
        {
            // The editor runs the plug-in at a fixed 48 kHz and 512-sample block with the usual
            // block option; the instance is activated, and the UI reaches it through
            // instance-access.
            setUp (48000, 512, "int:4");
            lilv_instance_activate (instance.get());

            const Node x11Type { lilv_new_uri (world.get(), LV2_UI__X11UI) };
            const Nodes uis { lilv_plugin_get_uis (plugin) };
            const LilvUI* ui = nullptr;
            // If several UIs are X11 UIs, the last one listed is used.
            LILV_FOREACH (uis, it, uis.get())
                if (lilv_ui_is_a (lilv_uis_get (uis.get(), it), x11Type.get()))
                    ui = lilv_uis_get (uis.get(), it);
            if (ui == nullptr)
                throw Failure ("the plug-in has no X11 UI");

            // The binary's file URI becomes a path for dlopen; lilv's string is freed once the
            // library is loaded.
            char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
            void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
            lilv_free (path);
            const auto lookUp = library != nullptr ? (LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor") : nullptr;
            const LV2UI_Descriptor* descriptor = nullptr;
            // The condition assigns each descriptor: the loop stops at the one whose URI matches
            // the UI's, or when the library returns nullptr, so descriptor is nullptr both when
            // the library or its entry point is missing and when none matches.
            for (uint32_t i = 0; lookUp != nullptr && (descriptor = lookUp (i)) != nullptr; ++i)
                if (std::strcmp (descriptor->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0)
                    break;
            if (descriptor == nullptr)
                throw Failure ("cannot load the UI's binary");

            Display* display = XOpenDisplay (nullptr);
            if (display == nullptr)
                throw Failure ("no X display");

            // Without a window manager some of the UI's requests fail; Xlib's default handler
            // would end the process at the first.
            XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
            // A 100 by 100 window that the UI is embedded in; XSync makes sure it exists on the
            // server before the UI gets its ID.
            const ::Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 100, 100, 0, 0, 0);
            XMapWindow (display, parent);
            XSync (display, False);

            // The UI's resize requests move the host's window to the size asked for.
            struct Resized { Display* display; ::Window window; int width = 0, height = 0; } resized { display, parent };
            LV2UI_Resize resize { &resized, [] (LV2UI_Feature_Handle h, int width, int height)
            {
                auto* r = static_cast<Resized*> (h);
                r->width = width;
                r->height = height;
                XResizeWindow (r->display, r->window, (unsigned) width, (unsigned) height);
                XFlush (r->display);
                return 0;
            } };

            // A local copy whose address the option carries, so it stays valid for as long as the
            // UI runs in this function.
            float scale = o.editorScale;
            // The options list ends with an entry of all zeros.
            const LV2_Options_Option uiOptions[] {
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_UI__scaleFactor), sizeof (float), urids.map (LV2_ATOM__Float), &scale },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };
            // instance-access hands the UI the plug-in's own handle, for UIs that talk to the
            // instance directly rather than through ports.
            const LV2_Feature uiFeatureList[] {
                { LV2_URID__map, &urids.mapFeature },
                { LV2_URID__unmap, &urids.unmapFeature },
                { LV2_UI__parent, (void*) parent },
                { LV2_UI__resize, &resize },
                { LV2_OPTIONS__options, (void*) uiOptions },
                { "http://lv2plug.in/ns/ext/instance-access", lilv_instance_get_handle (instance.get()) },
            };
            std::vector<const LV2_Feature*> uiFeatures;
            for (auto& f : uiFeatureList)
                uiFeatures.push_back (&f);
            // The feature array must end with nullptr.
            uiFeatures.push_back (nullptr);

            LV2UI_Widget widget = nullptr;
            // The empty write function drops the UI's port writes; the widget comes back as the
            // UI's own X11 window.
            LV2UI_Handle handle = descriptor->instantiate (descriptor, o.uri.c_str(), lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)),
                                                           [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                                           nullptr, &widget, uiFeatures.data());
            if (handle == nullptr)
                throw Failure ("the UI could not be instantiated");

            // The idle interface is optional; without it the loop below only waits.
            const auto* idle = descriptor->extension_data != nullptr
                                 ? static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface)) : nullptr;
            // 200 steps of 10 ms: about two seconds plus the time idle takes.
            for (int ms = 0; ms < 2000; ms += 10)
            {
                if (idle != nullptr)
                    idle->idle (handle);
                usleep (10000);
            }

            std::printf ("editor %d %d\n", resized.width, resized.height);
            // The widget pointer carries the UI's X11 window ID, so the UI's window is captured,
            // not the host's parent.
            writeWindow (display, (::Window) (uintptr_t) widget, o.editorShot);

            // The UI is cleaned up before the parent window it lives in is destroyed, and both
            // before the display closes.
            descriptor->cleanup (handle);
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
            lilv_instance_deactivate (instance.get());

            // A session goes on after a UI closes. The plug-in's framework lets go of the face's
            // pictures a few seconds after their last use, on its own message thread; freeing the
            // plug-in before then makes JUCE 7 (in Debug builds) assert while it shuts down.
            sleep (7);
        }

    private:
        // A window's pixels as a binary PPM picture.
        static void writeWindow (Display* display, ::Window window, const std::string& path)
        {
            // XSync first, so queued requests such as resizes reach the server before the size is
            // read.
            XWindowAttributes attributes {};
            XSync (display, False);
            if (XGetWindowAttributes (display, window, &attributes) == 0)
                throw Failure ("the UI's window is gone");

            // The whole window as one image of pixel values (ZPixmap).
            XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
            if (image == nullptr)
                throw Failure ("cannot read the UI's window");

            std::FILE* f = std::fopen (path.c_str(), "wb");
            if (f == nullptr)
                throw Failure ("cannot write " + path);
            // PPM header: P6, width and height, maximum 255; then three bytes per pixel, row by
            // row from the top.
            std::fprintf (f, "P6\n%d %d\n255\n", attributes.width, attributes.height);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto p = XGetPixel (image, x, y);
                    // Red, green and blue are taken from bits 16-23, 8-15 and 0-7 of each pixel
                    // value.
                    const unsigned char rgb[] { (unsigned char) (p >> 16), (unsigned char) (p >> 8), (unsigned char) p };
                    std::fwrite (rgb, 1, 3, f);
                }
            std::fclose (f);
            XDestroyImage (image);
        }

        // An absent node (nullptr) prints as an empty string.
        static std::string asString (const LilvNode* n) { return n != nullptr ? lilv_node_as_string (n) : ""; }

        bool is (const LilvPort* port, const char* classUri) const
        {
            // A class node is made and freed on each call.
            const Node c { lilv_new_uri (world.get(), classUri) };
            return lilv_port_is_a (plugin, port, c.get());
        }

        const char* kindOf (const LilvPort* port) const
        {
            // The first class that matches decides, checked in this order.
            if (is (port, LV2_CORE__AudioPort)) return "audio";
            if (is (port, LV2_CORE__ControlPort)) return "control";
            if (is (port, LV2_ATOM__AtomPort)) return "atom";
            return "other";
        }

        std::string property (const LilvNode* subject, const char* predicate) const
        {
            const Node p { lilv_new_uri (world.get(), predicate) };
            // lilv_world_get returns the first value found for the subject and predicate, or
            // nullptr, which prints as empty.
            const Node value { lilv_world_get (world.get(), subject, p.get(), nullptr) };
            return asString (value.get());
        }

        // The largest block as an atom of the named type and size ("int:4", "long:8", "float:4", ...).
        LV2_Options_Option blockLengthOption (int block, const std::string& typeAndSize)
        {
            // The text before ':' names the atom type and the number after it the size in bytes;
            // without ':' the size is 0 and the text is rejected below.
            const auto colon = typeAndSize.find (':');
            const std::string type = typeAndSize.substr (0, colon);
            const uint32_t size = colon == std::string::npos ? 0 : (uint32_t) std::atoi (typeAndSize.c_str() + colon + 1);
            const std::map<std::string, const char*> types { { "int", LV2_ATOM__Int }, { "long", LV2_ATOM__Long },
                                                             { "float", LV2_ATOM__Float }, { "double", LV2_ATOM__Double } };
            const bool real = type == "float" || type == "double";
            // Type and size are checked apart: "float:8" passes and writes a double under the
            // atom:Float type, while "int:2" and "short:4" fail.
            if (types.count (type) == 0 || (size != 4 && size != 8))
                throw Failure ("unknown block option: " + typeAndSize);

            // With block 512, "long:8" stores a 64-bit 512 and "float:4" stores 512.0f in
            // blockValue, the bytes the option points to.
            if (real && size == 4) { const float v = (float) block; std::memcpy (blockValue, &v, size); }
            else if (real) { const double v = block; std::memcpy (blockValue, &v, size); }
            else if (size == 4) { const int32_t v = block; std::memcpy (blockValue, &v, size); }
            else { const int64_t v = block; std::memcpy (blockValue, &v, size); }
            // The option points into blockValue, a member, so the value outlives this call.
            return { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), size, urids.map (types.at (type)), blockValue };
        }

        void setUp (int rate, int block, const std::string& blockOption)
        {
            // Each Host runs setUp once, from process or showEditor, since features is only ever
            // appended to.
            const LV2_URID intType = urids.map (LV2_ATOM__Int);
            options = {
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
            };
            if (blockOption != "none")
                options.push_back (blockLengthOption (block, blockOption));
            // An all-zero option ends the list.
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
            // Filled after options has its final size, so the pointer from options.data() stays
            // valid; likewise features takes addresses only once featureList is complete.
            featureList = {
                { LV2_URID__map, &urids.mapFeature },
                { LV2_URID__unmap, &urids.unmapFeature },
                { LV2_OPTIONS__options, options.data() },
                { LV2_BUF_SIZE__boundedBlockLength, nullptr },
            };
            for (auto& f : featureList)
                features.push_back (&f);
            // lilv and the plug-in read the feature array up to this nullptr.
            features.push_back (nullptr);

            instance.reset (lilv_plugin_instantiate (plugin, rate, features.data()));
            if (instance == nullptr)
                throw Failure ("the plug-in could not be instantiated");

            // Control ports point into this vector, one value per port index.
            controls.assign (lilv_plugin_get_num_ports (plugin), 0.0f);
            for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
            {
                const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
                const bool input = is (port, LV2_CORE__InputPort);
                // Ports sort by class: audio ports into two index lists, atom ports onto atomIn or
                // atomOut, control ports onto controls or latency; ports of any other class stay
                // unconnected.
                if (is (port, LV2_CORE__AudioPort))
                    (input ? audioIns : audioOuts).push_back (i);
                else if (is (port, LV2_ATOM__AtomPort))
                {
                    auto& buffer = input ? atomIn : atomOut;
                    // 65536 bytes make 8192 words of 8 bytes.
                    buffer.assign ((size_t) sequenceSize / sizeof (uint64_t), 0);
                    lilv_instance_connect_port (instance.get(), i, buffer.data());
                }
                else if (is (port, LV2_CORE__ControlPort))
                {
                    // Inputs at their defaults; the one output is the latency.
                    LilvNode* def = nullptr;
                    lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                    // An input without a default starts at 0; an output's slot in controls is left
                    // unused.
                    controls[i] = input && def != nullptr ? lilv_node_as_float (def) : 0.0f;
                    lilv_node_free (def);
                    // Each control input points at its own element of controls, which stays put
                    // because the vector is not resized after this.
                    lilv_instance_connect_port (instance.get(), i, input ? &controls[i] : &latency);
                }
            }
            // The first run then sees an empty, well-formed input sequence.
            clearInputSequence();
        }

        LV2_Atom_Sequence* inputSequence() { return reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data()); }

        void clearInputSequence()
        {
            if (atomIn.empty())
                return;
            auto* seq = inputSequence();
            seq->atom.type = urids.map (LV2_ATOM__Sequence);
            // A sequence whose size is just its body header holds no events.
            seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
            seq->body.unit = 0;
            seq->body.pad = 0;
        }

        // An output sequence starts each block as an empty chunk of the buffer's capacity.
        void resetOutputSequence()
        {
            if (atomOut.empty())
                return;
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
            seq->atom.type = urids.map (LV2_ATOM__Chunk);
            // The plug-in may write over the whole buffer: 8192 words × 8 bytes − 8 for the atom
            // header = 65528 bytes.
            seq->atom.size = (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        }

        // The control inputs set for this block.
        void setControls (const std::vector<Change>& changes, long block)
        {
            for (const auto& c : changes)
            {
                // Only changes given for this block apply; a value stays in controls for later
                // blocks until another change.
                if (c.block != block)
                    continue;
                const Node symbol { lilv_new_string (world.get(), c.name.c_str()) };
                const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol.get());
                // The symbol must name an input control port; anything else is an error.
                if (port == nullptr || ! is (port, LV2_CORE__InputPort) || ! is (port, LV2_CORE__ControlPort))
                    throw Failure ("no control input " + c.name);
                controls[lilv_port_get_index (plugin, port)] = c.value;
            }
        }

        // A patch:Set for each parameter set for this block, on the control input.
        void queueParameters (const std::string& uri, const std::vector<Change>& changes, long block)
        {
            // Parameters due at this block are gathered first, so nothing is written to the input
            // buffer when there are none.
            std::vector<std::pair<std::string, float>> params;
            for (const auto& c : changes)
                if (c.block == block)
                    params.emplace_back (c.name, c.value);
            if (params.empty())
                return;
            // Fails only when parameters are due and the plug-in has no atom input.
            if (atomIn.empty())
                throw Failure ("the plug-in has no control input for its parameters");

            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &urids.mapFeature);
            // The forge writes from the start of the input buffer, so the sequence it builds
            // replaces the empty one clearInputSequence left.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * sizeof (uint64_t));

            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            for (const auto& [id, value] : params)
            {
                LV2_Atom_Forge_Frame object;
                // Every event sits at frame 0, the start of the block.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                // The property URI is the plug-in URI, a colon and the ID: with a URI urn:x and
                // the ID dbMaximize it is urn:x:dbMaximize.
                lv2_atom_forge_urid (&forge, urids.map ((uri + ":" + id).c_str()));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &object);
            }
            // Popping the sequence frame sets its final size over all the events.
            lv2_atom_forge_pop (&forge, &sequence);
        }

        // Declared before instance, so it is destroyed after it; the plugin pointer the instance
        // came from belongs to the world.
        World world { lilv_world_new() };
        const LilvPlugin* plugin = nullptr;
        UridTable urids;
        // The options point at these, so they must live as long as the instance.
        int32_t minBlock = 1, sequenceSize = 1 << 16;
        // Aligned to 8 so a 64-bit integer or a double can sit there as an option value.
        alignas (8) unsigned char blockValue[8] {};
        std::vector<LV2_Options_Option> options;
        std::vector<LV2_Feature> featureList;
        std::vector<const LV2_Feature*> features;
        Instance instance;
        std::vector<uint32_t> audioIns, audioOuts;
        std::vector<uint64_t> atomIn, atomOut;   // 64-bit words keep the sequences aligned
        std::vector<float> controls;
        // The plug-in writes its latency here on each run if it has a control output.
        float latency = -1.0f;
    };
}

// Exits with 0 on success and 2 on any exception, including a URI that Host's constructor cannot
// find.
int main (int argc, char** argv)
{
    try
    {
        const Options o = parse (argc, argv);
        Host host (o.uri);
        if (o.describe)
            host.describe();
        else if (! o.editorShot.empty())
            host.showEditor (o);
        else
            host.process (o);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "korvel-lv2-host: %s\n", e.what());
        return 2;
    }
}
