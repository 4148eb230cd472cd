/*
 * Turns the renderer's argument list into Options and builds the help text. parseCommandLine walks
 * the arguments with ArgumentCursor: plain words become inputs, and each recognised flag takes its
 * value from "=..." or from the next argument. The first error ends the walk. The rules that span
 * several flags are then checked in stages (target and Maximize, ceiling and Output, album, demo,
 * inputs and output, format and bits), each stage returning on its first error. The help is
 * assembled from the knob, parameter, delivery-target and format tables, so the ranges, IDs and
 * defaults it prints are the ones the parser checks against.
 */
#include "RenderOptions.h"

#include "DeliveryTargets.h"
#include "GainReduction.h"
#include "Loudness.h"
#include "ParameterUnits.h"
#include "Parameters.h"

#include <algorithm>
#include <cmath>

namespace korvel::render
{
    namespace
    {
        // Walks the arguments. A flag's value is the text after its '=', or else the next argument,
        // whatever it looks like: "--input -3dB" is a value, not a flag.
        struct ArgumentCursor
        {
            // A reference: the vector must outlive the cursor, here the argument of
            // parseCommandLine.
            const std::vector<std::string>& args;
            // The index of the next unread argument; done() once it reaches the end.
            size_t next = 0;

            bool done() const { return next >= args.size(); }

            // Callers check done() first; take() itself does no bounds check.
            std::string take() { return args[next++]; }

            // An inline value wins even when empty ("--state=" gives ""). Otherwise the next
            // argument is consumed whatever it starts with, and the only error is running out of
            // arguments.
            bool value (const std::string& flag, std::optional<std::string> inlineValue, std::string& out, std::string& error)
            {
                if (inlineValue)
                    out = *inlineValue;
                else if (! done())
                    out = take();
                else
                {
                    error = flag + ": missing value";
                    return false;
                }
                return true;
            }
        };

        // Lines of the help are at most this wide.
        constexpr size_t helpWidth = 96;

        // Words after a first line's start, filled greedily into lines of helpWidth that continue
        // under indent.
        std::string wrapped (std::string line, const std::vector<std::string>& words, const std::string& indent)
        {
            // Greedy fill. Example: the current line is 90 characters and the word is 9, so 90 + 1
            // + 9 = 100 > 96. The line is emitted and a new one starts as indent + word. A first
            // line longer than helpWidth, or a single long word, is kept whole, and the last line
            // is always emitted, even when words is empty.
            std::string text;
            for (const auto& word : words)
            {
                if (line.size() + 1 + word.size() > helpWidth)
                {
                    text += line + "\n";
                    line = indent + word;
                }
                else
                    line += " " + word;
            }
            return text + line + "\n";
        }

        // Splits on single spaces only and skips the empty pieces that runs of spaces leave. find
        // returns npos after the last space, and min turns that into text.size().
        std::vector<std::string> wordsOf (const std::string& text)
        {
            std::vector<std::string> words;
            for (size_t start = 0; start < text.size();)
            {
                const auto end = std::min (text.find (' ', start), text.size());
                if (end > start)
                    words.push_back (text.substr (start, end - start));
                start = end + 1;
            }
            return words;
        }

        // One line per knob flag: "  --maximize G           Maximize gain: 0 to 20 dB, or ...".
        std::string knobFlagsHelp()
        {
            std::string text;
            for (const auto& f : knobFlags())
            {
                // resize pads the usage to 25 columns so the descriptions line up. A usage longer
                // than that would be cut to 25.
                std::string usage = "  " + std::string (f.flag) + " " + std::string (f.placeholder);
                usage.resize (25, ' ');
                text += usage + std::string (f.description) + ": " + f.ranges (", or ") + std::string (f.examples) + "\n";
            }
            return text;
        }

        // The --param entry, listing every ID: the switches first, then the continuous values.
        std::string rawParameterHelp()
        {
            std::string toggles, continuous;
            for (const auto& d : params::all)
            {
                // Toggles and continuous IDs go into separate lists, each keeping the order of
                // params::all.
                auto& list = d.kind == params::Kind::toggle ? toggles : continuous;
                list += (list.empty() ? "" : ", ") + std::string (d.id);
            }
            // The 25-space continuation indent puts wrapped lines under the description column.
            return wrapped ("  --param ID=V           Any parameter by ID, with its raw value from 0 to 1:",
                            wordsOf (toggles + " (switches: on from 0.5), " + continuous + "."), std::string (25, ' '));
        }

        std::string defaultsHelp()
        {
            std::string list;
            for (const auto& f : knobFlags())
                list += (list.empty() ? "" : ", ") + std::string (f.shortName) + " "
                      + shortValue (f.parameter, params::declarationOf (f.parameter).defaultValue);
            return wrapped ("  Unset parameters keep the plug-in's defaults:", wordsOf (list + "."), "  ");
        }

        // "ebu-r128 or streaming".
        std::string deliveryTargetNames()
        {
            std::string names;
            // The separator depends on position: none before the first name, " or " before the
            // last, ", " otherwise. Three names a, b, c give "a, b or c", and a single name stands
            // alone.
            for (size_t i = 0; i < deliveryTargets.size(); ++i)
                names += (i == 0 ? "" : i + 1 == deliveryTargets.size() ? " or " : ", ") + std::string (deliveryTargets[i].name);
            return names;
        }

        // One entry per named target: "  --for streaming        -14 LUFS, -1 dBTP: the source".
        std::string deliveryTargetsHelp()
        {
            std::string text;
            for (const auto& t : deliveryTargets)
            {
                char figures[64];
                // %g prints whole figures without decimals, so -14 reads "-14" rather than
                // "-14.000000".
                std::snprintf (figures, sizeof figures, "%g LUFS, %g dBTP:", t.lufs, t.ceilingDbtp);
                std::string usage = "  --for " + std::string (t.name);
                usage.resize (25, ' ');
                text += wrapped (usage + figures, wordsOf (std::string (t.source) + "."), std::string (25, ' '));
            }
            return text;
        }

        // The file lines of the help, naming only the formats this build reads and writes.
        std::string formatsHelp (const std::vector<Container>& formats)
        {
            // Unlike the knob lines, this usage is padded to at least 25 columns but never cut.
            // Long format lists push the description out to one space after them.
            std::string usage = "  --format " + containerNames (formats, false, "|", "|");
            usage.resize (std::max<size_t> (usage.size() + 1, 25), ' ');

            std::string limits;
            // Only formats with a non-empty limit add a sentence. When none do, wrapped() returns
            // just the first line, since wordsOf drops the leading spaces.
            for (const auto c : formats)
                if (const auto limit = encodingLimit (c); ! limit.empty())
                    limits += " " + limit + ".";

            // The raw strings keep their line breaks and leading spaces, so the indentation inside
            // them is part of the help as printed.
            return "  IN...                  " + containerNames (formats, true, ", ", " or ") + ", mono or stereo, 22050 to 384000 Hz.\n"
                   R"(  -o OUT                 The output file. With several inputs (or when OUT is an existing
                         folder or ends in /) a folder: each output takes its input's name,
                         with the extension of the output format. The folder is created.
                         An output that would replace an input is refused. Other existing
                         files are replaced; each output is written under a temporary name in
                         the same folder and renamed when complete, so an interrupted run
                         never leaves a partial file under the output name.
)" + usage + R"(The output format. Default: from OUT's extension, else the input's.
  --bits 16|24|32|32f    Sample format (32f: 32-bit float). Default: the input's, or 24 when
)" + wrapped ("                         the output format cannot hold it.", wordsOf (limits), std::string (25, ' '));
        }

        // Accepts only whole numbers within [low, high] inclusive: "4.0" gives 4, while "4.5" and
        // "0" for low 1 are refused. out is left untouched on failure.
        bool parseInteger (const std::string& text, int low, int high, int& out)
        {
            const auto n = parseNumber (text);
            if (! n || *n != std::floor (*n) || *n < low || *n > high)
                return false;
            out = (int) *n;
            return true;
        }
    }

    ParsedCommandLine parseCommandLine (const std::vector<std::string>& args)
    {
        ParsedCommandLine result;
        auto& o = result.options;
        auto& error = result.error;

        ArgumentCursor cursor { args };
        // After "--", every argument is an input, even one that starts with '-'.
        bool onlyFiles = false;
        bool maximizeGiven = false;
        // Kept aside until after the walk, because --for and --target-lufs both set them and the
        // later flag wins. Only then are they combined into o.target.
        std::optional<double> targetLufs, tolerance;
        // These record which flag last set the target or ceiling, e.g. "--for streaming", so error
        // messages name it.
        std::string targetFlag = "--target-lufs", ceilingFlag;   // as given, for messages
        // Every parameter setting goes through here, so both the knob flags and --param IDs count
        // towards maximizeGiven and outputGiven. Repeats are appended rather than replaced.
        const auto assign = [&] (int parameter, float normalised)
        {
            o.assignments.push_back ({ parameter, normalised });
            maximizeGiven |= parameter == params::maximize;
            o.outputGiven |= parameter == params::output;
        };

        while (! cursor.done() && error.empty())
        {
            const std::string arg = cursor.take();

            // A lone "-" and the empty string are inputs; any other argument starting with '-' is
            // taken as a flag.
            if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-')
            {
                o.inputs.push_back (arg);
                continue;
            }

            if (arg == "--")
            {
                onlyFiles = true;
                continue;
            }

            std::string flag = arg;
            std::optional<std::string> inlineValue;
            // Only "--" flags are split at '='. "-o=x" or "-j=4" stays one flag text and is
            // reported as an unknown option.
            if (const auto eq = arg.find ('='); arg.rfind ("--", 0) == 0 && eq != std::string::npos)
            {
                flag = arg.substr (0, eq);
                inlineValue = arg.substr (eq + 1);
            }

            // Used by flags that take no value, so "--album=yes" is an error rather than a silent
            // switch.
            const auto noValueAllowed = [&]
            {
                if (inlineValue)
                    error = flag + ": takes no value";
                return error.empty();
            };

            std::string value;

            if (flag == "-h" || flag == "--help")
            {
                if (noValueAllowed())
                    o.help = true;
            }
            else if (flag == "-o")
            {
                if (cursor.value (flag, inlineValue, value, error))
                    o.output = value;
            }
            else if (const auto* knob = findKnobFlag (flag))
            {
                if (cursor.value (flag, inlineValue, value, error))
                {
                    const auto parsed = parseKnobValue (*knob, value);
                    if (! parsed.error.empty())
                        error = parsed.error;
                    else
                        assign (knob->parameter, parsed.normalised);
                }
            }
            else if (const int sw = switchForFlag (flag); sw >= 0)
            {
                // A switch sets its parameter to 1.0, on.
                if (noValueAllowed())
                    assign (sw, 1.0f);
            }
            else if (flag == "--param")
            {
                if (cursor.value (flag, inlineValue, value, error))
                {
                    const auto raw = parseRawAssignment (value);
                    if (! raw.error.empty())
                        error = raw.error;
                    else
                        assign (raw.parameter, raw.normalised);
                }
            }
            else if (flag == "--state")
            {
                if (cursor.value (flag, inlineValue, value, error))
                    o.stateFile = value;
            }
            else if (flag == "--target-lufs" || flag == "--target-tolerance")
            {
                if (cursor.value (flag, inlineValue, value, error))
                {
                    auto n = parseNumber (value);
                    // Each flag has its own range: -70 to 0 LUFS for the target, 0.01 to 10 LU for
                    // the tolerance. Anything else, including text that is not a number, gets the
                    // "expected" message for the flag given.
                    if (n && flag == "--target-lufs" && *n >= -70.0 && *n <= 0.0)
                    {
                        targetLufs = n;
                        // Resets targetFlag after an earlier --for, so later messages name the
                        // flag that actually set the target.
                        targetFlag = flag;
                    }
                    else if (n && flag == "--target-tolerance" && *n >= 0.01 && *n <= 10.0)
                        tolerance = n;
                    else
                        error = flag + " " + value + ": expected "
                              + (flag == "--target-lufs" ? "a loudness from -70 to 0 (LUFS)" : "a tolerance from 0.01 to 10 (LU)");
                }
            }
            else if (flag == "--ceiling-dbtp")
            {
                if (cursor.value (flag, inlineValue, value, error))
                {
                    const auto n = parseNumber (value);
                    if (n && *n >= lowestCeilingDbtp && *n <= highestCeilingDbtp)
                    {
                        o.ceilingDbtp = n;
                        ceilingFlag = flag;
                    }
                    else
                        error = flag + " " + value + ": expected a true peak from -20 to 0 (dBTP)";
                }
            }
            else if (flag == "--for")
            {
                if (cursor.value (flag, inlineValue, value, error))
                {
                    // Exact, case-sensitive match on the target's name.
                    const auto named = std::find_if (deliveryTargets.begin(), deliveryTargets.end(),
                                                     [&] (const DeliveryTarget& t) { return t.name == value; });
                    if (named == deliveryTargets.end())
                        error = flag + " " + value + ": expected " + deliveryTargetNames();
                    else
                    {
                        // Sets both the loudness and the ceiling, but not the tolerance. A later
                        // --target-lufs or --ceiling-dbtp overrides one of them, since the last
                        // assignment wins.
                        targetLufs = named->lufs;
                        o.ceilingDbtp = named->ceilingDbtp;
                        targetFlag = ceilingFlag = flag + " " + value;
                    }
                }
            }
            else if (flag == "--album")
            {
                if (noValueAllowed())
                    o.album = true;
            }
            else if (flag == "--save-preset")
            {
                if (cursor.value (flag, inlineValue, value, error))
                    o.savePreset = value;
            }
            else if (flag == "--format")
            {
                if (cursor.value (flag, inlineValue, value, error))
                {
                    // An unknown name leaves o.container empty, and the message lists
                    // supportedContainers().
                    o.container = containerFromName (value);
                    if (! o.container)
                        error = "--format " + value + ": expected " + containerNames (supportedContainers(), false, ", ", " or ");
                }
            }
            else if (flag == "--bits")
            {
                if (cursor.value (flag, inlineValue, value, error))
                {
                    o.encoding = encodingFromName (value);
                    if (! o.encoding)
                        error = "--bits " + value + ": expected 16, 24, 32 or 32f";
                }
            }
            else if (flag == "--no-dither")
            {
                if (noValueAllowed())
                    o.dither = false;
            }
            else if (flag == "--json")
            {
                if (noValueAllowed())
                    o.json = true;
            }
            else if (flag == "-q" || flag == "--quiet")
            {
                if (noValueAllowed())
                    o.quiet = true;
            }
            else if (flag == "-j" || flag == "--jobs")
            {
                // The value is read from the next argument or after '='; "-j4" as one argument is
                // an unknown option.
                if (cursor.value (flag, inlineValue, value, error) && ! parseInteger (value, 1, 256, o.jobs))
                    error = flag + " " + value + ": expected a whole number from 1 to 256";
            }
            else if (flag == "--block-size")
            {
                if (cursor.value (flag, inlineValue, value, error) && ! parseInteger (value, 1, 65536, o.blockSize))
                    error = flag + " " + value + ": expected a whole number from 1 to 65536";
            }
            else if (flag == "--make-demo")
            {
                if (cursor.value (flag, inlineValue, value, error))
                    o.makeDemo = value;
            }
            else
                error = "unknown option " + arg + " (see --help)";
        }

        // --help skips every later check, so it prints the help even when inputs or -o are
        // missing. A walk error is returned as it is.
        if (! error.empty() || o.help)
            return result;

        // A tolerance needs a target. A target refuses any Maximize assignment, whether from
        // --maximize or --param dbMaximize, since the search chooses Maximize. Without
        // --target-tolerance the default tolerance applies.
        if (tolerance && ! targetLufs)
            error = "--target-tolerance needs --target-lufs";
        else if (targetLufs && maximizeGiven)
            error = targetFlag + " chooses Maximize itself: leave out --maximize and dbMaximize";
        else if (targetLufs)
            o.target = LoudnessTarget { *targetLufs, tolerance.value_or (defaultToleranceLu) };

        if (! error.empty())
            return result;

        // A ceiling refuses any Output assignment, since it sets Output itself. --album needs at
        // least two inputs and a target or a ceiling.
        if (o.ceilingDbtp && o.outputGiven)
            error = ceilingFlag + " sets Output itself: leave out --output and dbOutput";
        else if (o.album && o.inputs.size() < 2)
            error = "--album needs several input files";
        else if (o.album && ! o.target && ! o.ceilingDbtp)
            error = "--album needs a loudness target or a ceiling (--target-lufs, --ceiling-dbtp or --for)";

        if (! error.empty())
            return result;

        // --make-demo takes only its file name: any input or -o is refused. It returns before the
        // input and output checks, which do not apply to it.
        if (! o.makeDemo.empty())
        {
            if (! o.inputs.empty() || ! o.output.empty())
                error = "--make-demo takes only the name of the file to write";
            return result;
        }

        // canHold is checked only when both --format and --bits were given; when either is left
        // out, this check is skipped here.
        if (o.inputs.empty())
            error = "no input file (see --help)";
        else if (o.output.empty())
            error = "no output given: use -o FILE, or -o DIR for several inputs";
        else if (o.container && o.encoding && ! canHold (*o.container, *o.encoding))
            error = "--format " + containerName (*o.container) + " cannot hold --bits " + encodingName (*o.encoding)
                  + " (" + encodingLimit (*o.container) + ")";

        return result;
    }

    std::string helpText (const std::vector<Container>& formats)
    {
        // Rounded to whole milliseconds: a window of 0.0125 s would print as 13, since lround
        // rounds halves away from zero.
        const auto windowMs = std::to_string ((int) std::lround (GainReductionMeter::windowSeconds * 1000.0));
        char allowance[16];
        std::snprintf (allowance, sizeof allowance, "%.2f", waveformUnderReadDb);
        // The Maximize and Output figures in the text come from shortValue at normalised 0 and 1,
        // so they follow the parameters' own scales.
        return R"(Usage: korvel-render IN... -o OUT [options]
       korvel-render --make-demo FILE

Runs audio files through Korvel, the loudness maximizer, exactly as the plug-in processes them
in a host (in blocks of 512 frames unless --block-size says otherwise, at the file's own sample
rate), and reports the loudness and peaks of every file before and after.

Files
)" + formatsHelp (formats) + R"(  --no-dither            Round to 16, 24 or 32 bits without TPDF dither (dither is on by
                         default for every integer format; float output is never dithered).

Settings (the plug-in's own parameters; values are checked against their ranges and snapped
to the parameter's 0.001 step)
)" + knobFlagsHelp() + R"(  --ms                   Mid/side mode (default left/right)
  --safe                 Safe mode
  --monitor              Monitor mode (removes the Maximize gain again, for listening)
)" + rawParameterHelp() + R"(  --state FILE           Start from a state saved by a host: the plug-in's state block, or a
                         .vstpreset file. The flags above then change it, the last one winning.
)" + defaultsHelp() + R"(
Loudness target and true-peak ceiling
  --target-lufs L        Choose Maximize so that the output's integrated loudness is L LUFS
                         (-70 to 0), by a search over renders. The other settings stay as given.
                         A file louder than L already at Maximize )" + shortValue (params::maximize, 0.0f) + R"( is brought down by
                         Output instead, unless --output or dbOutput is given.
  --target-tolerance T   The target is met when the loudness lands within +/-T LU of L (default
                         0.1). Under a ceiling the search aims at L itself; when the ceiling
                         keeps L out of reach, it takes the least Maximize that comes within T.
  --ceiling-dbtp C       Keep the true peak of the file as written at or below C dBTP (-20 to 0).
                         Alone, the settings stay and Output is lowered just enough. With a
                         target, the search takes the least Maximize whose render at Output 0 dB
                         has a peak-to-loudness ratio (true peak minus loudness) of at most C - L
                         and a loudness of at least L, then the Output that lands on L. Output is
                         the plug-in's last stage, so it moves loudness and true peak alike; the
                         search assumes the ratio does not rise as Maximize rises, and the file
                         written is measured all the same. Not with --output: it sets Output.
  --for NAME             A named delivery target, a loudness and a ceiling; flags after it win:
)" + deliveryTargetsHelp() + R"(  --album                One setting for all the inputs, so the tracks keep their loudness
                         relative to one another: the album's loudness (all files gated together)
                         meets the target and every track the ceiling. Needs a target or ceiling.
  --save-preset FILE     Also write the settings used as a VST3 preset (.vstpreset) that loads
                         into the plug-in: one for a file or an album; with several files and no
                         --album, FILE is a folder with one preset per input, named after it.
  When a target or ceiling cannot be met (too quiet even at Maximize )" + shortValue (params::maximize, 1.0f) + R"(, too loud even
  at Output )" + shortValue (params::output, 0.0f) + R"(, or too dynamic for the ceiling) the file is not written, the reason
  and the nearest loudness are reported, and the exit status is 3. Monitor mode cannot be
  delivered: it takes the Maximize gain off again.

Delivering a master
  korvel-render album/*.wav -o master/ --album --for streaming \
                --save-preset master/album.vstpreset

Report and progress
  For every file: sample peak (dBFS), true peak (dBTP), integrated loudness (LUFS) and loudness
  range (LU) of the input and of the output as written, and the largest gain reduction (dB).
  The true peak is Korvel's meter, the one every ceiling is held to: the highest of the waveform
  read through a long interpolator (plus )" + std::string (allowance) + R"( dB), the 192 kHz resample ffmpeg's meters
  read, and BS.1770's 4x reading, which the report also gives on its own. The gain reduction:
  the file is cut into windows of )" + windowMs + R"( ms from its start, in each the peak going into the
  limiter (after Input and Maximize) is compared with the peak it let through (before Output),
  as the plug-in's meter compares them in a block, and the largest reduction is reported. It
  does not depend on --block-size, and reads 0 dB when nothing was limited.
  --json                 Print the report as JSON instead of a table.
  -q, --quiet            No progress bar and no closing summary on stderr.
  -j N, --jobs N         Files rendered at the same time (default: one per core).
  --block-size N         The host block size to process in (default 512).
  --make-demo FILE       Write a 10 s stereo 48 kHz demo loop (24-bit WAV) and exit.
  -h, --help             This text.

Exit status
  0  every file was rendered
  1  a file could not be rendered or written (e.g. the disk is full)
  2  bad command line, or an input that is missing, unreadable or unsupported
  3  a loudness target or true-peak ceiling could not be met
  With several files each is rendered on its own; the status is the highest of theirs.
)";
    }
}
