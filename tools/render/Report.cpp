/*
 * Turns per-file and batch results into a readable table and into JSON. formatTable builds one
 * file's block of lines from small line builders, and figure renders each value to two decimals
 * with text for NaN and infinity. formatJson builds ordered JsonObjects through jsonFile and
 * jsonFigures. In it, number rounds figures to maxDecimals and writes non-finite ones as null, and
 * text escapes each byte of a file name that is not valid UTF-8. plrDb serves both forms and the
 * album line.
 */
#include "Report.h"

#include "ParameterUnits.h"
#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace korvel::render
{
    namespace
    {
        std::string format (const char* fmt, double v)
        {
            char buf[64];
            // snprintf truncates anything longer than 63 characters; each call formats a single
            // double.
            std::snprintf (buf, sizeof buf, fmt, v);
            return buf;
        }

        std::string describeFormat (const FileResult& r)
        {
            // A float encoding reads as "32-bit float ", and any other as its encoding name plus
            // "-bit ", followed by the container name in upper case. Dither is mentioned only for
            // non-float encodings.
            std::string s = r.encoding == Encoding::float32 ? "32-bit float " : encodingName (r.encoding) + "-bit ";
            for (const char c : containerName (r.container))
                s += (char) std::toupper ((unsigned char) c);
            if (r.encoding != Encoding::float32)
                s += r.dither ? ", TPDF dither" : ", no dither";
            return s;
        }

        std::string settingsLine (const std::vector<float>& values, bool raw)
        {
            std::string line;
            // Index i indexes both values and params::all, so values must be in host order, as
            // parameterValues gives them.
            for (size_t i = 0; i < values.size(); ++i)
            {
                if (! line.empty())
                    line += raw ? " " : ", ";
                const auto& decl = params::all[i];
                // Raw form gives id=value to three decimals, separated by spaces; the readable
                // form gives the name and displayed value, separated by commas.
                line += raw ? std::string (decl.id) + "=" + format ("%.3f", values[i])
                            : std::string (decl.name) + " " + displayValue ((int) i, values[i]);
            }
            return line;
        }

        std::string targetLine (const TargetReport& t)
        {
            return "target " + format ("%.1f", t.lufs) + " LUFS (+/-" + format ("%.2f", t.tolerance) + " LU): "
                 + (t.outcome.kind == SearchOutcome::reached ? "met at Maximize " : "nearest Maximize ")
                 + displayValue (params::maximize, maximizeValue (t.outcome.step)) + ", " + figure (t.outcome.lufs)
                 + " LUFS, after " + std::to_string (t.outcome.renders) + " renders";
        }

        std::string deliveryLine (const DeliveryReport& d, const FileResult& r)
        {
            // PLR is taken from the after figures, the delivered audio.
            std::string line = "delivered at Maximize " + format ("%.2f", d.maximizeDb) + " dB, Output " + format ("%.2f", d.outputDb)
                             + " dB: PLR " + figure (plrDb (r.after)) + " dB";
            if (d.ceilingDbtp)
                line += ", ceiling " + format ("%.1f", *d.ceilingDbtp) + " dBTP";
            return line;
        }

        // A JSON object whose members keep the order they are set in.
        class JsonObject
        {
        public:
            JsonObject& set (std::string_view key, juce::var value)
            {
                // Each set returns the object itself, so calls chain.
                object->setProperty (juce::String (key.data(), key.size()), std::move (value));
                return *this;
            }

            operator juce::var() const { return juce::var (object.get()); }

        private:
            juce::DynamicObject::Ptr object { new juce::DynamicObject() };
        };

        // The most decimals a figure has. The JSON writer is told too: JUCE 8's then prints a
        // rounded figure as rounded, while JUCE 7.0.5's ignores the limit and prints 17 significant
        // digits (0.07489999999999999), which parse to the same number.
        constexpr int maxDecimals = 4;

        // A figure to as many decimals as the report has always given; a figure that does not
        // exist (the loudness of silence) is null.
        juce::var number (double v, int decimals = maxDecimals)
        {
            // For example, 0.07489 with four decimals becomes round(748.9) / 10000 = 0.0749. NaN
            // or infinity becomes a void var, which the JSON writer prints as null.
            const double scale = std::pow (10.0, decimals);
            return std::isfinite (v) ? juce::var (std::round (v * scale) / scale) : juce::var();
        }

        // The cast makes the var hold a 64-bit integer, so large frame or sample counts are not
        // narrowed.
        juce::var whole (int64_t v) { return juce::var ((juce::int64) v); }

        // Text as JSON holds it: file names are bytes, not always UTF-8. Each byte that is not
        // part of a valid UTF-8 character, and each control character, is written as the four
        // characters \xhh (its value in two lower-case hex digits, as Python's backslashreplace
        // writes it), so the string is valid and the name stays recognisable.
        juce::var text (const std::string& s)
        {
            std::string out;
            const auto escape = [&] (unsigned char c)
            {
                char buf[5];
                std::snprintf (buf, sizeof buf, "\\x%02x", c);
                out += buf;
            };
            for (size_t i = 0; i < s.size();)
            {
                const auto c = (unsigned char) s[i];
                // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2,
                // 1110xxxx gives 3 and 11110xxx gives 4. A stray continuation byte or 0xf8 and
                // above gives 0, which is invalid. For example, 0xc3 >> 5 is 6, so its length is
                // 2.
                const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
                // A sequence that would run past the end of the string is invalid.
                bool valid = length > 0 && i + length <= s.size();
                uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1fu) : length == 3 ? (c & 0x0fu) : (c & 0x07u);
                for (size_t k = 1; valid && k < length; ++k)
                {
                    const auto next = (unsigned char) s[i + k];
                    // Each following byte must be 10xxxxxx and adds six bits. For example, c3 a9
                    // gives (0x03 << 6) | 0x29 = 0xe9.
                    valid = (next & 0xc0) == 0x80;
                    code = (code << 6) | (next & 0x3fu);
                }
                // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
                static constexpr uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
                // least holds the smallest code point each length may encode. c0 80 decodes to 0,
                // below 0x80, so it counts as overlong. When length is 0, valid is already false.
                valid = valid && code >= least[length] && (code < 0xd800 || code > 0xdfff) && code <= 0x10ffff;
                // Only the lead byte is escaped, and the scan moves on by one, so the bytes after
                // it are each checked again as possible starts. A newline becomes \x0a.
                if (! valid || code < 0x20 || code == 0x7f)
                {
                    escape (c);
                    ++i;
                    continue;
                }
                out.append (s, i, length);
                i += length;
            }
            // After the escaping, out is valid UTF-8 for fromUTF8.
            return juce::String::fromUTF8 (out.data(), (int) out.size());
        }

        JsonObject jsonFigures (const LoudnessFigures& f)
        {
            return JsonObject()
                .set ("samplePeakDbfs", number (f.samplePeakDb))
                .set ("truePeakDbtp", number (f.truePeakDb))
                .set ("bs1770TruePeakDbtp", number (f.bs1770TruePeakDb))
                .set ("integratedLufs", number (f.integratedLufs))
                .set ("loudnessRangeLu", number (f.rangeLu));
        }

        const char* outcomeName (SearchOutcome::Kind k)
        {
            switch (k)
            {
                case SearchOutcome::reached:            return "reached";
                case SearchOutcome::tooQuiet:           return "too quiet";
                case SearchOutcome::tooLoud:            return "too loud";
                case SearchOutcome::notWithinTolerance: return "not within tolerance";
            }
            // This is reached only for a value outside the four listed kinds.
            return "";
        }

        juce::var jsonFile (const FileResult& r)
        {
            JsonObject j;
            j.set ("input", text (r.input)).set ("output", text (r.output)).set ("status", r.status);
            // status is always written; the error text is written only for a file that did not
            // succeed.
            if (r.status != exitOk)
                j.set ("error", text (r.error));

            // A channel count above zero shows the file's details were read. For example, 441000
            // frames at 44100 Hz gives 10 seconds.
            if (r.info.channels > 0)
                j.set ("channels", r.info.channels)
                 .set ("sampleRate", whole (std::llround (r.info.sampleRate)))
                 .set ("seconds", number ((double) r.info.frames / r.info.sampleRate))
                 .set ("format", text (containerName (r.container)))
                 .set ("bits", text (encodingName (r.encoding)))
                 .set ("dither", r.dither && r.encoding != Encoding::float32);

            // Settings are keyed by parameter id, each with its plain value to three decimals and
            // its displayed text.
            if (! r.parameters.empty())
            {
                JsonObject settings;
                for (size_t i = 0; i < r.parameters.size(); ++i)
                    settings.set (params::all[i].id, JsonObject().set ("value", number (r.parameters[i], 3))
                                                                 .set ("text", text (displayValue ((int) i, r.parameters[i]))));
                j.set ("settings", settings);
            }

            if (r.target)
                j.set ("target", JsonObject()
                                     .set ("lufs", number (r.target->lufs))
                                     .set ("tolerance", number (r.target->tolerance))
                                     .set ("outcome", outcomeName (r.target->outcome.kind))
                                     .set ("maximizeDb", number (maximizeDb (r.target->outcome.step)))
                                     .set ("reachedLufs", number (r.target->outcome.lufs))
                                     .set ("renders", r.target->outcome.renders));

            // A missing ceiling or preset is written as null, so the keys are present whenever
            // delivery is.
            if (r.delivery && r.rendered())
                j.set ("delivery", JsonObject()
                                       .set ("maximizeDb", number (r.delivery->maximizeDb))
                                       .set ("outputDb", number (r.delivery->outputDb))
                                       .set ("plrDb", number (plrDb (r.after)))
                                       .set ("ceilingDbtp", r.delivery->ceilingDbtp ? number (*r.delivery->ceilingDbtp) : juce::var())
                                       .set ("preset", r.preset.empty() ? juce::var() : text (r.preset)));

            if (r.rendered())
                j.set ("before", jsonFigures (r.before))
                 .set ("after", jsonFigures (r.after).set ("maxGainReductionDb", number (r.maxGainReductionDb)))
                 .set ("clippedSamples", whole (r.clippedSamples));
            return j;
        }
    }

    std::string figure (double v)
    {
        // NaN prints as "-", infinities print as "inf" or "-inf", and anything else is given to
        // two decimals.
        if (std::isnan (v))
            return "-";
        if (std::isinf (v))
            return v < 0 ? "-inf" : "inf";
        return format ("%.2f", v);
    }

    // True peak minus integrated loudness: a -1 dBTP peak over -14 LUFS gives 13 dB.
    double plrDb (const LoudnessFigures& f) { return f.truePeakDb - f.integratedLufs; }

    std::string formatTable (const FileResult& r)
    {
        std::string t = r.input + " -> " + r.output + "\n";

        if (r.info.channels > 0)
            t += "  " + std::string (r.info.channels == 1 ? "mono" : "stereo") + ", " + format ("%.0f", r.info.sampleRate)
               + " Hz, " + format ("%.2f", (double) r.info.frames / r.info.sampleRate) + " s; written as " + describeFormat (r) + "\n";
        if (! r.parameters.empty())
            t += "  settings: " + settingsLine (r.parameters, false) + "\n"
               + "  raw: " + settingsLine (r.parameters, true) + "\n";
        if (r.target)
            t += "  " + targetLine (*r.target) + "\n";
        // A failed file stops after its target line, with no delivery, preset or meter table.
        if (r.status != exitOk)
            return t + "  FAILED: " + r.error + "\n";
        if (r.delivery)
            t += "  " + deliveryLine (*r.delivery, r) + "\n";
        if (! r.preset.empty())
            t += "  preset: " + r.preset + "\n";

        char row[128];
        const auto line = [&] (const char* name, const std::string& before, const std::string& after)
        {
            // Each name is padded to 28 columns and each value is right-aligned in 10, in a row of
            // at most 127 characters.
            std::snprintf (row, sizeof row, "  %-28s %10s %10s\n", name, before.c_str(), after.c_str());
            t += row;
        };
        line ("", "before", "after");
        line ("sample peak (dBFS)", figure (r.before.samplePeakDb), figure (r.after.samplePeakDb));
        line ("true peak (dBTP) *", figure (r.before.truePeakDb), figure (r.after.truePeakDb));
        line ("BS.1770 4x true peak (dBTP)", figure (r.before.bs1770TruePeakDb), figure (r.after.bs1770TruePeakDb));
        line ("integrated loudness (LUFS)", figure (r.before.integratedLufs), figure (r.after.integratedLufs));
        line ("loudness range (LU)", figure (r.before.rangeLu), figure (r.after.rangeLu));
        // Gain reduction exists only after processing, so the before column shows "-".
        line ("max gain reduction (dB)", "-", figure (r.maxGainReductionDb));
        t += "  * " + truePeakMeterName() + "\n";
        if (r.clippedSamples > 0)
            t += "  warning: " + std::to_string (r.clippedSamples) + " samples clipped at full scale\n";
        return t;
    }

    std::string formatJson (const BatchResult& b)
    {
        juce::Array<juce::var> files;
        for (const auto& f : b.files)
            files.add (jsonFile (f));

        JsonObject j;
        j.set ("files", files);
        if (b.album)
            j.set ("album", jsonFigures (*b.album).set ("plrDb", number (plrDb (*b.album))));
        j.set ("truePeakMeter", text (truePeakMeterName()))
         .set ("exitStatus", b.exitStatus)
         .set ("audioSeconds", number (b.audioSeconds))
         .set ("wallSeconds", number (b.wallSeconds))
         .set ("searchRenders", b.searchRenders)
         .set ("realtimeFactor", number (b.wallSeconds > 0.0 ? b.audioSeconds / b.wallSeconds : HUGE_VAL));
        // The true argument writes the JSON on one line, and maxDecimals limits the decimals the
        // writer prints.
        return juce::JSON::toString (j, true, maxDecimals).toStdString() + "\n";
    }

    std::string formatAlbum (const LoudnessFigures& a)
    {
        return "album: integrated loudness " + figure (a.integratedLufs) + " LUFS, loudness range " + figure (a.rangeLu)
             + " LU, highest true peak " + figure (a.truePeakDb) + " dBTP, PLR " + figure (plrDb (a)) + " dB\n";
    }

    std::string formatSummary (const BatchResult& b)
    {
        // Seconds go to minutes and seconds: 125.3 s gives 2 and 5.3, which %04.1f pads to
        // "2:05.3". Here zero wall time gives a factor of 0.
        const int minutes = (int) (b.audioSeconds / 60.0);
        char buf[160];
        std::snprintf (buf, sizeof buf, "rendered %d:%04.1f of audio in %.1f s: %.1fx real time",
                       minutes, b.audioSeconds - 60.0 * minutes, b.wallSeconds,
                       b.wallSeconds > 0.0 ? b.audioSeconds / b.wallSeconds : 0.0);
        std::string summary = buf;
        if (b.searchRenders > 0)
            summary += " (and " + std::to_string (b.searchRenders) + " renders searching for loudness targets)";
        return summary;
    }
}
