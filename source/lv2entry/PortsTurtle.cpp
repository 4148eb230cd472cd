// The control-port plug-in's description: its entry in the bundle's manifest.ttl, added after the
// framework's entries (which stay as they are), and ports.ttl with its ports, written from the
// parameter table and the port layout in ControlPorts.h.

#include "lv2entry/ControlPorts.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace korvel::lv2
{
    namespace
    {
        // A number as Turtle reads it, whatever the locale: "20", "-0.1", "1500".
        std::string number (double v)
        {
            // With 6 significant digits in general format, to_chars ignores the locale, so 1500
            // stays "1500" and 1234567 becomes "1.23457e+06". 32 characters hold any such text.
            char text[32];
            const auto end = std::to_chars (text, text + sizeof text, v, std::chars_format::general, 6).ptr;
            return std::string (text, end);
        }

        // A file name as a relative IRI: anything but unreserved characters percent-encoded.
        std::string iriOf (std::string_view fileName)
        {
            std::string iri;
            for (const char c : fileName)
            {
                const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                        || c == '-' || c == '.' || c == '_' || c == '~';
                char escaped[4];
                // The buffer holds '%', two hex digits and the terminator. The cast through
                // unsigned char keeps a byte of 0x80 or above to two digits, so a space becomes
                // "%20" and 0xC3 becomes "%C3".
                std::snprintf (escaped, sizeof escaped, "%%%02X", (unsigned) (unsigned char) c);
                iri += unreserved ? std::string (1, c) : std::string (escaped);
            }
            return iri;
        }

        // The LV2 unit of a parameter's unit, if LV2 has one.
        std::string_view lv2Unit (std::string_view unit)
        {
            // Any other unit gives an empty view, and the port then gets no units:unit.
            if (unit == "dB") return "units:db";
            if (unit == "ms") return "units:ms";
            if (unit == "%") return "units:pc";
            return {};
        }

        // lv2:minorVersion and lv2:microVersion: the last two numbers of the version, as the
        // framework writes them for the first plug-in.
        std::pair<int, int> minorAndMicro (std::string_view version)
        {
            int major = 0, minor = 0, micro = 0;
            // sscanf stops at the first field that does not match, and the missing fields stay 0,
            // so "2.5" gives minor 5 and micro 0.
            std::sscanf (std::string (version).c_str(), "%d.%d.%d", &major, &minor, &micro);
            return { minor, micro };
        }

        void writePorts (std::ostream& os)
        {
            using namespace controlPorts;
            // Channels 0 and 1 are inputs and 2 and 3 are outputs. n is 1 or 2 in each group, and
            // the first of each group is the left channel.
            for (uint32_t channel = 0; channel < 2 * audioChannels; ++channel)
            {
                const bool input = channel < audioChannels;
                const auto n = std::to_string (channel % audioChannels + 1);
                // The first port opens the lv2:port object list; each later one closes the
                // previous port with "] , [". The last is closed by the "] ." after the controls.
                os << (channel == 0 ? "\tlv2:port [\n" : "\t] , [\n")
                   << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
                   << "\t\tlv2:index " << channel << " ;\n"
                   << "\t\tlv2:symbol \"" << (input ? "audio_in_" : "audio_out_") << n << "\" ;\n"
                   << "\t\tlv2:name \"" << (input ? "Audio In " : "Audio Out ") << n << "\" ;\n"
                   << "\t\tlv2:designation pg:" << (channel % audioChannels == 0 ? "left" : "right") << " ;\n";
            }
            // The latency port sits at index 4, just after the four audio ports, as
            // controlPorts::latency states.
            os << "\t] , [\n"
                  "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
                  "\t\tlv2:designation lv2:latency ;\n"
                  "\t\tlv2:index " << latency << " ;\n"
                  "\t\tlv2:symbol \"latency\" ;\n"
                  "\t\tlv2:name \"Latency\" ;\n"
                  "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
                  "\t\tunits:unit units:frame ;\n";

            // Control i goes at firstControl + i, the index the plug-in reads it from. Its
            // default, minimum and maximum come from rangeOf, in the parameter's own unit.
            for (uint32_t i = 0; i < params::count; ++i)
            {
                const auto& d = params::all[i];
                const auto range = rangeOf (d);
                os << "\t] , [\n"
                      "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                      "\t\tlv2:index " << firstControl + i << " ;\n"
                      "\t\tlv2:symbol \"" << d.id << "\" ;\n"
                      "\t\tlv2:name \"" << d.name << "\" ;\n"
                      "\t\tlv2:default " << number (range.defaultValue) << " ;\n"
                      "\t\tlv2:minimum " << number (range.minimum) << " ;\n"
                      "\t\tlv2:maximum " << number (range.maximum) << " ;\n";
                // A toggle is marked lv2:toggled and gets no unit, even when its scale names one.
                if (d.kind == params::Kind::toggle)
                    os << "\t\tlv2:portProperty lv2:toggled ;\n";
                else if (const auto unit = lv2Unit (d.scale.unit); ! unit.empty())
                    os << "\t\tunits:unit " << unit << " ;\n";
            }
            os << "\t] .\n";
        }
    }

    // The folder keeps its trailing slash. A path with no slash writes into the current directory
    // and uses the whole path as the binary's name.
    int writePortsTurtle (const char* libraryPath)
    {
        const std::string path (libraryPath);
        const auto slash = path.find_last_of ('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr (0, slash + 1);
        const std::string binary = iriOf (slash == std::string::npos ? path : path.substr (slash + 1));

        // Appended so that the entries already there stay. The entry uses the lv2: and rdfs:
        // prefixes, so the file must declare them earlier.
        std::ofstream manifest (folder + "manifest.ttl", std::ios::app);
        manifest << "<" KORVEL_LV2_PORTS_URI ">\n"
                    "\ta lv2:Plugin ;\n"
                    "\tlv2:binary <" << binary << "> ;\n"
                    "\trdfs:seeAlso <ports.ttl> .\n";

        const auto [minor, micro] = minorAndMicro (JucePlugin_VersionString);
        // Truncated, so each run writes ports.ttl afresh.
        std::ofstream ports (folder + "ports.ttl", std::ios::trunc);
        ports << "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                 "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                 "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                 "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                 "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                 "\n"
                 "<" KORVEL_LV2_PORTS_URI ">\n"
                 "\ta lv2:Plugin ;\n"
                 "\tdoap:name \"" KORVEL_LV2_PORTS_NAME "\" ;\n"
                 "\tdoap:description \"" JucePlugin_Desc "\" ;\n"
                 "\trdfs:comment \"" JucePlugin_Name " for hosts that set plug-ins through control ports alone: the same sound and saved state as <" JucePlugin_LV2URI ">, with the host's controls in place of the editor.\" ;\n"
                 "\tlv2:minorVersion " << minor << " ;\n"
                 "\tlv2:microVersion " << micro << " ;\n"
                 "\tdoap:maintainer [\n"
                 "\t\ta foaf:Person ;\n"
                 "\t\tfoaf:name \"" JucePlugin_Manufacturer "\" ;\n"
                 "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"
                 "\t\tfoaf:mbox <" JucePlugin_ManufacturerEmail "> ;\n"
                 "\t] ;\n"
                 "\tlv2:optionalFeature\n"
                 "\t\tlv2:hardRTCapable ,\n"
                 "\t\turid:map ,\n"
                 "\t\topts:options ,\n"
                 "\t\tbufs:boundedBlockLength ;\n"
                 "\tlv2:extensionData\n"
                 "\t\tstate:interface ;\n"
                 "\topts:supportedOption\n"
                 "\t\tbufs:maxBlockLength ;\n";
        // Continues the statement about the plug-in begun above; writePorts ends it with "] .".
        writePorts (ports);

        // Closing flushes the streams, so their state then covers a failed open, write or flush.
        // The function gives 0 only when both are good, and 1 otherwise.
        manifest.close();
        ports.close();
        return manifest && ports ? 0 : 1;
    }
}
