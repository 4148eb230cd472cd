/*
 * Tests the renderer's command-line front end. parseCommandLine turns flags into Options, and
 * their parameter assignments are applied through makeProcessor and read back with parameterValues
 * and displayValue. helpText, the Maximize grid helpers and loadStateBlock are checked against
 * fixed text and values. The anonymous-namespace helpers prepend a fixed input and output so each
 * case supplies only its flags, build a processor from options plus an optional saved state, and
 * capture a processor's state as bytes. A saved state is applied first and the parsed assignments
 * over it, so flags override the state.
 */
#include "LoudnessSearch.h"
#include "ParameterUnits.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "RenderOptions.h"
#include "RenderPass.h"
#include "StateFile.h"
#include "support/FilesAndPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

using namespace korvel::render;
namespace params = korvel::params;

namespace
{
    // Supplies an input and an output before the flags under test, so a case can fail only because
    // of its own flags, never because the command line lacks a file.
    ParsedCommandLine parse (std::vector<std::string> flags)
    {
        std::vector<std::string> args { "in.wav", "-o", "out.wav" };
        args.insert (args.end(), flags.begin(), flags.end());
        return parseCommandLine (args);
    }

    // Builds a processor from an optional saved state (empty by default) plus the parsed
    // assignments, always with 2 channels at 48000 Hz, and returns each parameter's stored value.
    // The result is indexed by parameter number.
    std::vector<float> applied (const Options& o, const std::vector<char>& state = {})
    {
        ProcessorSettings settings { state, o.assignments, 512 };
        return parameterValues (*makeProcessor (settings, 2, 48000.0));
    }

    // Serialises the processor's state into the same byte-vector form that loadStateBlock fills,
    // so a saved state can be fed back through ProcessorSettings.
    std::vector<char> stateOf (KorvelAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        // Copies the block's bytes into a vector so the result no longer depends on the
        // MemoryBlock, which is destroyed when the function returns.
        return { (const char*) block.getData(), (const char*) block.getData() + block.getSize() };
    }
}

// Each flag, as typed, reaches the parameter it names with the plug-in's own scaling, and the
// parameter snaps it to its 0.001 step.
TEST (RenderOptions, FriendlyFlagsMapToParameterValues)
{
    // parsed is the normalised value straight from the parser, stored is that value after the
    // parameter snaps it, and shown is the processor's text for the stored value.
    struct Case { std::vector<std::string> flags; int param; float parsed; float stored; const char* shown; };
    // Worked examples. 12.345 dB over 0 to 20 dB parses to 0.61725, is stored as 0.617 and shows
    // as 12.34 dB. 400 ms over 100 to 1500 ms gives (400-100)/1400 = 0.2142857, which snaps to
    // 0.214 and shows as 399.6 ms. -3 dB over -20 to 0 dB gives 17/20 = 0.85.
    const Case cases[] = {
        { { "--maximize", "6dB" },        params::maximize, 0.3f,      0.3f,   "6.00 dB" },
        { { "--maximize", "30%" },        params::maximize, 0.3f,      0.3f,   "6.00 dB" },
        { { "--maximize", "12.345dB" },   params::maximize, 0.61725f,  0.617f, "12.34 dB" },
        { { "--maximize=20 dB" },         params::maximize, 1.0f,      1.0f,   "20.00 dB" },
        { { "--maximize", "+0.5DB" },     params::maximize, 0.025f,    0.025f, "0.50 dB" },
        { { "--release", "400ms" },       params::release,  0.2142857f, 0.214f, "399.6 ms" },
        { { "--release", "0.4s" },        params::release,  0.2142857f, 0.214f, "399.6 ms" },
        { { "--release", "100ms" },       params::release,  0.0f,      0.0f,   "100.0 ms" },
        { { "--release", "1500ms" },      params::release,  1.0f,      1.0f,   "1500.0 ms" },
        { { "--softknee", "35%" },        params::softknee, 0.35f,     0.35f,  "35.0 %" },
        { { "--link", "0%" },             params::chLink,   0.0f,      0.0f,   "0.0 %" },
        { { "--softclip", "100%" },       params::softclip, 1.0f,      1.0f,   "100.0 %" },
        { { "--softclip", "12.34%" },     params::softclip, 0.1234f,   0.123f, "12.3 %" },
        { { "--input", "-3dB" },          params::input,    0.85f,     0.85f,  "-3.00 dB" },
        { { "--input", "-20dB" },         params::input,    0.0f,      0.0f,   "-20.00 dB" },
        { { "--output", "-0.5dB" },       params::output,   0.975f,    0.975f, "-0.50 dB" },
        { { "--output", "0dB" },          params::output,   1.0f,      1.0f,   "0.00 dB" },
        { { "--ms" },                     params::channelMode, 1.0f,   1.0f,   "on" },
        { { "--safe" },                   params::safeMode, 1.0f,      1.0f,   "on" },
        { { "--monitor" },                params::monitor,  1.0f,      1.0f,   "on" },
        { { "--param", "dbMaximize=0.3" }, params::maximize, 0.3f,     0.3f,   "6.00 dB" },
        { { "--param", "dbRelease=0.1234" }, params::release, 0.1234f, 0.123f, "272.2 ms" },
        { { "--param=dbEnable=0" },       params::enable,   0.0f,      0.0f,   "off" },
        { { "--param", "dbCH_link=1" },   params::chLink,   1.0f,      1.0f,   "100.0 %" },
    };

    for (const auto& c : cases)
    {
        // Labels failures with the flag and, if present, its separate value; the single-token
        // forms such as --maximize=20 dB show whole.
        SCOPED_TRACE (c.flags.front() + (c.flags.size() > 1 ? " " + c.flags[1] : ""));
        const auto parsed = parse (c.flags);
        ASSERT_EQ (parsed.error, "");
        // Every flag here must produce exactly one assignment, so a friendly flag never touches a
        // second parameter.
        ASSERT_EQ (parsed.options.assignments.size(), 1u);
        EXPECT_EQ (parsed.options.assignments[0].parameter, c.param);
        // Checks the parse before any snapping; the stored check below covers the 0.001 step.
        EXPECT_NEAR (parsed.options.assignments[0].normalised, c.parsed, 1e-6);

        // No state is passed, so every parameter other than the one set must keep its declared
        // default.
        const auto values = applied (parsed.options);
        EXPECT_NEAR (values[(size_t) c.param], c.stored, 1e-6);
        EXPECT_EQ (displayValue (c.param, values[(size_t) c.param]), c.shown);

        // Guards against a flag leaking into a neighbouring parameter through a wrong index in the
        // flag table.
        for (int i = 0; i < params::count; ++i)
            if (i != c.param)
            {
                EXPECT_EQ (values[(size_t) i], params::all[(size_t) i].defaultValue) << "untouched: " << params::all[(size_t) i].id;
            }
    }
}

TEST (RenderOptions, StateComesFirstAndTheLastFlagForAParameterWins)
{
    // The saved state sets three parameters; the flags then override two of them and leave safe
    // mode alone.
    KorvelAudioProcessor saved;
    saved.maximizeParam->setValueNotifyingHost (0.5f);
    saved.releaseParam->setValueNotifyingHost (0.1f);
    saved.safeModeParam->setValueNotifyingHost (1.0f);

    // Maximize is given twice, first as 6dB and then raw as 0.7, so the later --param must win.
    // --state only names the file; its position among the flags does not change precedence.
    const auto parsed = parse ({ "--release", "400ms", "--maximize", "6dB", "--param", "dbMaximize=0.7", "--state", "s.bin" });
    ASSERT_EQ (parsed.error, "");
    EXPECT_EQ (parsed.options.stateFile, "s.bin");

    const auto values = applied (parsed.options, stateOf (saved));
    // 0.7 beats both the earlier 6dB flag and the saved 0.5.
    EXPECT_NEAR (values[params::maximize], 0.7f, 1e-6);
    // 0.214 is the snapped 400 ms value, replacing the saved 0.1.
    EXPECT_NEAR (values[params::release], 0.214f, 1e-6);
    EXPECT_EQ (values[params::safeMode], 1.0f) << "from the state";
    // Soft knee is set by neither the state nor a flag, so it keeps its default of 0.2, the 20 %
    // the help lists.
    EXPECT_EQ (values[params::softknee], 0.2f) << "default";
}

TEST (RenderOptions, RejectsBadFlagsAndValuesWithAMessageNamingThem)
{
    struct Case { std::vector<std::string> args; const char* message; };
    // Each message is matched as a substring, so the short entries check only the key phrase while
    // the full ones fix the whole wording, including the range in brackets.
    const Case cases[] = {
        { { "--maximize", "6" },              "--maximize 6: needs a number with a unit (0 to 20 dB or 0 to 100 %)" },
        { { "--maximize", "21dB" },           "--maximize 21dB: out of range (0 to 20 dB or 0 to 100 %)" },
        { { "--maximize", "-1dB" },           "out of range" },
        { { "--maximize", "101%" },           "out of range" },
        { { "--maximize", "6dBx" },           "needs a number with a unit" },
        { { "--maximize", "six dB" },         "needs a number with a unit" },
        { { "--maximize", "nan dB" },         "needs a number with a unit" },
        { { "--maximize", "6ms" },            "needs a number with a unit" },
        { { "--release", "50ms" },            "--release 50ms: out of range (100 to 1500 ms or 0.1 to 1.5 s)" },
        { { "--release", "400" },             "needs a number with a unit" },
        { { "--input", "3dB" },               "--input 3dB: out of range (-20 to 0 dB)" },
        { { "--output", "-21dB" },            "out of range" },
        { { "--softknee", "20dB" },           "--softknee 20dB: needs a number with a unit (0 to 100 %)" },
        { { "--link", "-5%" },                "out of range" },
        { { "--maximize" },                   "--maximize: missing value" },
        { { "--param", "dbFoo=0.5" },         "unknown parameter ID 'dbFoo'" },
        { { "--param", "dbmaximize=0.5" },    "unknown parameter ID 'dbmaximize'" },
        { { "--param", "dbMaximize=1.5" },    "the value must be a number from 0 to 1" },
        { { "--param", "dbMaximize=" },       "the value must be a number from 0 to 1" },
        { { "--param", "dbMaximize" },        "expected ID=VALUE" },
        { { "--frobnicate" },                 "unknown option --frobnicate (see --help)" },
        { { "-x" },                           "unknown option -x" },
        { { "--ms=1" },                       "--ms: takes no value" },
        { { "--bits", "20" },                 "--bits 20: expected 16, 24, 32 or 32f" },
        { { "--format", "mp3" },              "--format mp3: expected wav, aiff or flac" },
        { { "--format", "flac", "--bits", "32f" }, "cannot hold --bits 32f" },
        { { "--target-lufs", "5" },           "--target-lufs 5: expected a loudness from -70 to 0 (LUFS)" },
        { { "--target-lufs", "-14", "--maximize", "6dB" }, "--target-lufs chooses Maximize itself" },
        { { "--target-lufs", "-14", "--param", "dbMaximize=0.1" }, "--target-lufs chooses Maximize itself" },
        { { "--target-tolerance", "0.5" },    "--target-tolerance needs --target-lufs" },
        { { "--ceiling-dbtp", "0.5" },        "--ceiling-dbtp 0.5: expected a true peak from -20 to 0 (dBTP)" },
        { { "--ceiling-dbtp", "-21" },        "expected a true peak from -20 to 0" },
        { { "--ceiling-dbtp", "-1", "--output", "-3dB" }, "--ceiling-dbtp sets Output itself" },
        { { "--for", "streaming", "--param", "dbOutput=0.9" }, "--for streaming sets Output itself" },
        { { "--for", "streaming", "--maximize", "6dB" }, "--for streaming chooses Maximize itself" },
        { { "--for", "radio" },               "--for radio: expected ebu-r128 or streaming" },
        { { "--album", "--target-lufs", "-14" }, "--album needs several input files" },
        { { "-j", "0" },                      "-j 0: expected a whole number from 1 to 256" },
        { { "-j", "1.5" },                    "expected a whole number" },
        { { "--block-size", "0" },            "expected a whole number from 1 to 65536" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parse (c.args);
        EXPECT_NE (parsed.error.find (c.message), std::string::npos) << "got: " << parsed.error;
        // Errors must stay on one line, whatever the flag or value.
        EXPECT_EQ (parsed.error.find ('\n'), std::string::npos);
    }
}

TEST (RenderOptions, NeedsInputsAndAnOutput)
{
    EXPECT_EQ (parseCommandLine ({ "-o", "x.wav" }).error, "no input file (see --help)");
    // An input with no -o is rejected; only part of that message is fixed here.
    EXPECT_NE (parseCommandLine ({ "in.wav" }).error.find ("no output given"), std::string::npos);
    // --help alone is not an error even with no files; it just sets options.help.
    EXPECT_EQ (parseCommandLine ({ "--help" }).error, "");
    EXPECT_TRUE (parseCommandLine ({ "--help" }).options.help);

    // -- ends option parsing, so -odd.wav is taken as an input rather than an unknown option,
    // while -o before it still takes dir as its value.
    const auto dashed = parseCommandLine ({ "-o", "dir", "--", "-odd.wav", "a.wav" });
    ASSERT_EQ (dashed.error, "");
    EXPECT_EQ (dashed.options.inputs, (std::vector<std::string> { "-odd.wav", "a.wav" }));

    const auto target = parseCommandLine ({ "a.wav", "-o", "b.wav", "--target-lufs", "-14" });
    ASSERT_TRUE (target.options.target.has_value());
    EXPECT_EQ (target.options.target->lufs, -14.0);
    // When --target-tolerance is not given, the target carries 0.1.
    EXPECT_EQ (target.options.target->tolerance, 0.1) << "the default tolerance";

    // With several inputs, --album is still refused until some loudness target or ceiling is
    // given.
    EXPECT_EQ (parseCommandLine ({ "a.wav", "b.wav", "-o", "d", "--album" }).error,
               "--album needs a loudness target or a ceiling (--target-lufs, --ceiling-dbtp or --for)");
}

// A named delivery target sets a loudness and a ceiling; flags after it win, flags before it lose.
TEST (RenderOptions, ANamedDeliveryTargetYieldsToLaterFlags)
{
    struct Case { std::vector<std::string> args; double lufs; double ceiling; };
    // Both orders are tested for each field. --target-lufs -16 after --for streaming keeps -16,
    // but the same flag before it is replaced by the preset's -14. The ceiling behaves the same
    // way with -2 against -1.
    const Case cases[] = {
        { { "--for", "ebu-r128" },                                   -23.0, -1.0 },
        { { "--for", "streaming" },                                  -14.0, -1.0 },
        { { "--for", "streaming", "--target-lufs", "-16" },          -16.0, -1.0 },
        { { "--target-lufs", "-16", "--for", "streaming" },          -14.0, -1.0 },
        { { "--for", "ebu-r128", "--ceiling-dbtp", "-2" },           -23.0, -2.0 },
        { { "--ceiling-dbtp", "-2", "--for=ebu-r128" },              -23.0, -1.0 },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (args.begin(), { "a.wav", "-o", "b.wav" });
        const auto parsed = parseCommandLine (args);
        ASSERT_EQ (parsed.error, "") << c.args[0];
        // A named target always fills both the loudness and the ceiling, even when only one of
        // them is overridden.
        ASSERT_TRUE (parsed.options.target && parsed.options.ceilingDbtp);
        EXPECT_EQ (parsed.options.target->lufs, c.lufs) << c.args[0] << " " << c.args[1];
        EXPECT_EQ (*parsed.options.ceilingDbtp, c.ceiling) << c.args[0] << " " << c.args[1];
    }
}

// The help's settings part is written from the parameters' declarations and the flag table:
// every flag with its ranges, every ID, and the defaults in their units, wrapped as before.
TEST (RenderOptions, HelpListsEveryKnobFlagIdAndDefault)
{
    // Uses the default format list, which must include FLAC because the first excerpt below is
    // checked verbatim.
    const auto help = helpText();
    const char* excerpts[] = {
        "  --maximize G           Maximize gain: 0 to 20 dB, or 0 to 100 %  (e.g. 6dB, 30%)\n"
        "  --release T            Release: 100 to 1500 ms, or 0.1 to 1.5 s  (e.g. 400ms)\n"
        "  --softknee P           Soft knee: 0 to 100 %\n"
        "  --link P               Channel link: 0 to 100 %\n"
        "  --softclip P           Soft clip: 0 to 100 %\n"
        "  --input G              Input gain: -20 to 0 dB\n"
        "  --output G             Output gain: -20 to 0 dB\n"
        "  --ms                   Mid/side mode (default left/right)\n",

        "  --param ID=V           Any parameter by ID, with its raw value from 0 to 1: dbEnable,\n"
        "                         dbChannel_mode, dbSafe_mode, dbMonitor (switches: on from 0.5),\n"
        "                         dbMaximize, dbRelease, dbSoftknee, dbCH_link, dbSoftclip, dbInput,\n"
        "                         dbOutput.\n"
        "  --state FILE ",

        ".vstpreset file. The flags above then change it, the last one winning.\n"
        "  Unset parameters keep the plug-in's defaults: maximize 0 dB, release 800 ms, soft knee 20 %,\n"
        "  link 70 %, soft clip 10 %, input 0 dB, output -0.1 dB.\n"
        "\n"
        "Loudness target and true-peak ceiling\n",

        "  When a target or ceiling cannot be met (too quiet even at Maximize 20 dB, too loud even\n"
        "  at Output -20 dB, or too dynamic for the ceiling) the file is not written, the reason\n",

        "  --for ebu-r128         -23 LUFS, -1 dBTP: EBU R 128, broadcast programme loudness.\n"
        "  --for streaming        -14 LUFS, -1 dBTP: the streaming services' published advice (Spotify's\n",
    };
    // Each excerpt must appear byte for byte, so any change to column alignment, wrapping or
    // defaults fails here.
    for (const auto* excerpt : excerpts)
        EXPECT_NE (help.find (excerpt), std::string::npos) << excerpt;
}

// The file lines of the help name the formats the build supports and no other: a build whose
// libsndfile has no FLAC codec (the Windows one) must not offer FLAC anywhere in its help.
TEST (RenderOptions, HelpNamesOnlyTheFormatsGiven)
{
    // flac states whether the word may appear anywhere in the help for that format list.
    struct Case { std::vector<Container> formats; std::vector<const char*> excerpts; bool flac; };
    const Case cases[] = {
        { { Container::wav, Container::aiff, Container::flac },
          { "  IN...                  WAV, AIFF or FLAC, mono or stereo, 22050 to 384000 Hz.\n",
            "  --format wav|aiff|flac The output format. Default: from OUT's extension, else the input's.\n",
            "                         the output format cannot hold it. FLAC holds 16 or 24 bits.\n"
            "  --no-dither " },
          true },
        { { Container::wav, Container::aiff },
          { "  IN...                  WAV or AIFF, mono or stereo, 22050 to 384000 Hz.\n",
            "  --format wav|aiff      The output format. Default: from OUT's extension, else the input's.\n",
            "                         the output format cannot hold it.\n"
            "  --no-dither " },
          false },
    };
    for (const auto& c : cases)
    {
        const auto help = helpText (c.formats);
        for (const auto* excerpt : c.excerpts)
            EXPECT_NE (help.find (excerpt), std::string::npos) << excerpt << "\nin:\n" << help;

        std::string lowered (help);
        // Lower-cases the whole help so that FLAC, Flac or flac in any line counts as offering the
        // format.
        std::transform (lowered.begin(), lowered.end(), lowered.begin(), [] (unsigned char ch) { return (char) std::tolower (ch); });
        EXPECT_EQ (lowered.find ("flac") != std::string::npos, c.flac) << help;
    }
}

// The Maximize setting that a loudness search reports reads as the grid point's dB value
// always did, in the table (two decimals) and in JSON (four).
TEST (RenderOptions, SearchedMaximizeReadsAsItsGridPointInDb)
{
    int differing = 0;
    for (int step = 0; step <= maximizeSteps; ++step)
    {
        // The grid point's dB value; for example, step 617 gives 12.34 dB.
        const double gridDb = 20.0 * step / 1000.0;
        char table[32], json[32], reported[32];
        std::snprintf (table, sizeof table, "%.2f dB", gridDb);
        std::snprintf (json, sizeof json, "%.4f", gridDb);
        std::snprintf (reported, sizeof reported, "%.4f", maximizeDb (step));
        // Counts steps where either the table text or the four-decimal JSON text differs, so a
        // single assertion covers the whole grid instead of one failure per step.
        differing += displayValue (params::maximize, maximizeValue (step)) == table && std::string (json) == reported ? 0 : 1;
    }
    EXPECT_EQ (differing, 0);
}

// A host's preset file holds the processor's state in its component chunk, followed by what
// the framework's VST3 client appends; the renderer takes the block from it.
TEST (RenderOptions, ReadsStateFromABlockOrAVst3Preset)
{
    korvel::testing::ScratchFolder dir;

    KorvelAudioProcessor saved;
    saved.maximizeParam->setValueNotifyingHost (0.42f);
    auto block = stateOf (saved);
    // A tail of eight zero bytes and two text markers follows the block, so the loader has to take
    // only the block's own length from the chunk.
    const std::string privateData = std::string (8, '\0') + "privatestuff" + "JUCEPrivateData";
    auto component = block;
    component.insert (component.end(), privateData.begin(), privateData.end());

    // "VST3", version 1, a 32-character class ID, the list offset; then the chunk data and the list.
    std::string preset = "VST3";
    // Writes v as little-endian bytes, low byte first; le(1, 4) gives the bytes 01 00 00 00.
    const auto le = [] (uint64_t v, int bytes) { std::string s; for (int i = 0; i < bytes; ++i) s += (char) (v >> (8 * i)); return s; };
    // The chunk data starts at 48, after 4 bytes of "VST3", 4 of version, 32 of class ID and 8 of
    // list offset; the chunk list follows straight after the component.
    const uint64_t dataOffset = 48, listOffset = dataOffset + component.size();
    preset += le (1, 4) + std::string (32, 'A') + le (listOffset, 8);
    preset.append (component.begin(), component.end());
    // One list entry, "Comp", points at the data offset and spans the whole component, including
    // the appended tail.
    preset += "List" + le (1, 4) + "Comp" + le (dataOffset, 8) + le (component.size(), 8);

    // raw.bin holds the bare block, with no preset header and no tail.
    std::ofstream (dir / "raw.bin", std::ios::binary).write (block.data(), (std::streamsize) block.size());
    std::ofstream (dir / "host.vstpreset", std::ios::binary) << preset;
    std::ofstream (dir / "junk.bin", std::ios::binary) << "not a state";

    // The plug-in's container and tag, around entities that would keep the XML parser busy for
    // minutes: the plug-in ignores such a block, so the renderer must refuse it, and at once.
    const std::string bomb = "<?xml version=\"1.0\"?> <!DOCTYPE x [<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                             "<!ENTITY b \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY c \"xxxxxxxxxx\">]>"
                             "<MYPLUGINSETTINGS dbMaximize=\"&a;\"/>";
    // A four-byte tag, a length that counts the trailing null, then the XML text and that null.
    std::ofstream (dir / "entities.bin", std::ios::binary) << le (0x21324356, 4) << le (bomb.size() + 1, 4) << bomb << '\0';

    // Both the bare block and the preset must restore the saved 0.42 for Maximize.
    for (const char* name : { "raw.bin", "host.vstpreset" })
    {
        std::vector<char> loaded;
        ASSERT_FALSE (loadStateBlock (dir / name, loaded).failed()) << name;
        ProcessorSettings settings { loaded, {}, 512 };
        EXPECT_NEAR (parameterValues (*makeProcessor (settings, 2, 48000.0))[params::maximize], 0.42f, 1e-6) << name;
    }

    std::vector<char> loaded;
    // Plain junk and the entity-laden block fail with the same message, so neither one is passed
    // to the processor.
    for (const char* name : { "junk.bin", "entities.bin" })
        EXPECT_NE (loadStateBlock (dir / name, loaded).error().find ("not a Korvel state"), std::string::npos) << name;
    // A missing file gives a different error from a bad one, so the two cases can be told apart.
    EXPECT_NE (loadStateBlock (dir / "missing.bin", loaded).error().find ("cannot open"), std::string::npos);
}
