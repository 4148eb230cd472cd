#include "Report.h"

#include "ParameterUnits.h"
#include "Parameters.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace korvel::render
{
    namespace
    {
        std::string format (const char* fmt, double v)
        {
            char buf[64];
            std::snprintf (buf, sizeof buf, fmt, v);
            return buf;
        }

        std::string jsonNumber (double v) { return std::isfinite (v) ? format ("%.4f", v) : "null"; }

        std::string jsonString (const std::string& s)
        {
            std::string out = "\"";
            for (const unsigned char c : s)
            {
                if (c == '"' || c == '\\')
                    out += '\\', out += (char) c;
                else if (c < 0x20)
                {
                    char escaped[8];
                    std::snprintf (escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                }
                else
                    out += (char) c;
            }
            return out + "\"";
        }

        std::string describeFormat (const FileResult& r)
        {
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
            for (size_t i = 0; i < values.size(); ++i)
            {
                if (! line.empty())
                    line += raw ? " " : ", ";
                const auto& decl = params::all[i];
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
            std::string line = "delivered at Maximize " + format ("%.2f", d.maximizeDb) + " dB, Output " + format ("%.2f", d.outputDb)
                             + " dB: PLR " + figure (plrDb (r.after)) + " dB";
            if (d.ceilingDbtp)
                line += ", ceiling " + format ("%.1f", *d.ceilingDbtp) + " dBTP";
            return line;
        }

        std::string jsonFigures (const LoudnessFigures& f)
        {
            return "{\"samplePeakDbfs\":" + jsonNumber (f.samplePeakDb) + ",\"truePeakDbtp\":" + jsonNumber (f.truePeakDb)
                 + ",\"bs1770TruePeakDbtp\":" + jsonNumber (f.bs1770TruePeakDb)
                 + ",\"integratedLufs\":" + jsonNumber (f.integratedLufs) + ",\"loudnessRangeLu\":" + jsonNumber (f.rangeLu);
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
            return "";
        }

        std::string jsonFile (const FileResult& r)
        {
            std::string j = "{\"input\":" + jsonString (r.input) + ",\"output\":" + jsonString (r.output)
                          + ",\"status\":" + std::to_string (r.status);
            if (r.status != exitOk)
                j += ",\"error\":" + jsonString (r.error);

            if (r.info.channels > 0)
                j += ",\"channels\":" + std::to_string (r.info.channels)
                   + ",\"sampleRate\":" + format ("%.0f", r.info.sampleRate)
                   + ",\"seconds\":" + jsonNumber ((double) r.info.frames / r.info.sampleRate)
                   + ",\"format\":" + jsonString (containerName (r.container))
                   + ",\"bits\":" + jsonString (encodingName (r.encoding))
                   + ",\"dither\":" + (r.dither && r.encoding != Encoding::float32 ? "true" : "false");

            if (! r.parameters.empty())
            {
                j += ",\"settings\":{";
                for (size_t i = 0; i < r.parameters.size(); ++i)
                    j += (i ? "," : "") + jsonString (std::string (params::all[i].id)) + ":{\"value\":"
                       + format ("%.3f", r.parameters[i]) + ",\"text\":" + jsonString (displayValue ((int) i, r.parameters[i])) + "}";
                j += "}";
            }

            if (r.target)
                j += ",\"target\":{\"lufs\":" + jsonNumber (r.target->lufs) + ",\"tolerance\":" + jsonNumber (r.target->tolerance)
                   + ",\"outcome\":" + jsonString (outcomeName (r.target->outcome.kind))
                   + ",\"maximizeDb\":" + jsonNumber (maximizeDb (r.target->outcome.step))
                   + ",\"reachedLufs\":" + jsonNumber (r.target->outcome.lufs)
                   + ",\"renders\":" + std::to_string (r.target->outcome.renders) + "}";

            if (r.delivery && r.rendered())
                j += ",\"delivery\":{\"maximizeDb\":" + jsonNumber (r.delivery->maximizeDb) + ",\"outputDb\":" + jsonNumber (r.delivery->outputDb)
                   + ",\"plrDb\":" + jsonNumber (plrDb (r.after))
                   + ",\"ceilingDbtp\":" + (r.delivery->ceilingDbtp ? jsonNumber (*r.delivery->ceilingDbtp) : "null")
                   + ",\"preset\":" + (r.preset.empty() ? "null" : jsonString (r.preset)) + "}";

            if (r.rendered())
                j += ",\"before\":" + jsonFigures (r.before) + "}"
                   + ",\"after\":" + jsonFigures (r.after) + ",\"maxGainReductionDb\":" + jsonNumber (r.maxGainReductionDb) + "}"
                   + ",\"clippedSamples\":" + std::to_string (r.clippedSamples);
            return j + "}";
        }
    }

    std::string figure (double v)
    {
        if (std::isnan (v))
            return "-";
        if (std::isinf (v))
            return v < 0 ? "-inf" : "inf";
        return format ("%.2f", v);
    }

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
        if (r.status != exitOk)
            return t + "  FAILED: " + r.error + "\n";
        if (r.delivery)
            t += "  " + deliveryLine (*r.delivery, r) + "\n";
        if (! r.preset.empty())
            t += "  preset: " + r.preset + "\n";

        char row[128];
        const auto line = [&] (const char* name, const std::string& before, const std::string& after)
        {
            std::snprintf (row, sizeof row, "  %-28s %10s %10s\n", name, before.c_str(), after.c_str());
            t += row;
        };
        line ("", "before", "after");
        line ("sample peak (dBFS)", figure (r.before.samplePeakDb), figure (r.after.samplePeakDb));
        line ("true peak (dBTP) *", figure (r.before.truePeakDb), figure (r.after.truePeakDb));
        line ("BS.1770 4x true peak (dBTP)", figure (r.before.bs1770TruePeakDb), figure (r.after.bs1770TruePeakDb));
        line ("integrated loudness (LUFS)", figure (r.before.integratedLufs), figure (r.after.integratedLufs));
        line ("loudness range (LU)", figure (r.before.rangeLu), figure (r.after.rangeLu));
        line ("max gain reduction (dB)", "-", figure (r.maxGainReductionDb));
        t += "  * " + truePeakMeterName() + "\n";
        if (r.clippedSamples > 0)
            t += "  warning: " + std::to_string (r.clippedSamples) + " samples clipped at full scale\n";
        return t;
    }

    std::string formatJson (const BatchResult& b)
    {
        std::string j = "{\"files\":[";
        for (size_t i = 0; i < b.files.size(); ++i)
            j += (i ? ",\n" : "\n") + jsonFile (b.files[i]);
        j += "\n]";
        if (b.album)
            j += ",\"album\":" + jsonFigures (*b.album) + ",\"plrDb\":" + jsonNumber (plrDb (*b.album)) + "}";
        return j + ",\"truePeakMeter\":" + jsonString (truePeakMeterName()) + ",\"exitStatus\":" + std::to_string (b.exitStatus) + ",\"audioSeconds\":" + jsonNumber (b.audioSeconds)
             + ",\"wallSeconds\":" + jsonNumber (b.wallSeconds) + ",\"searchRenders\":" + std::to_string (b.searchRenders)
             + ",\"realtimeFactor\":" + jsonNumber (b.wallSeconds > 0.0 ? b.audioSeconds / b.wallSeconds : HUGE_VAL) + "}\n";
    }

    std::string formatAlbum (const LoudnessFigures& a)
    {
        return "album: integrated loudness " + figure (a.integratedLufs) + " LUFS, loudness range " + figure (a.rangeLu)
             + " LU, highest true peak " + figure (a.truePeakDb) + " dBTP, PLR " + figure (plrDb (a)) + " dB\n";
    }

    std::string formatSummary (const BatchResult& b)
    {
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
