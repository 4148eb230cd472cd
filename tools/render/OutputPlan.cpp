#include "OutputPlan.h"

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace korvel::render
{
    namespace
    {
        // The same file by path, whether or not it exists yet; symbolic links are followed.
        fs::path identity (const fs::path& p)
        {
            std::error_code ec;
            auto canonical = fs::weakly_canonical (fs::absolute (p, ec), ec);
            return ec ? fs::absolute (p) : canonical;
        }

        bool sameFile (const fs::path& a, const fs::path& b)
        {
            std::error_code ec;
            return identity (a) == identity (b) || fs::equivalent (a, b, ec);   // hard links too
        }
    }

    OutputPlan planOutputs (const Options& o)
    {
        OutputPlan plan;
        const auto out = fs::u8path (o.output);
        std::error_code ec;

        const bool toFolder = o.inputs.size() > 1 || fs::is_directory (out, ec)
                           || ! out.has_filename();   // a name that ends in a separator

        std::optional<Container> container = o.container;
        if (! toFolder)
        {
            const auto fromName = containerFromExtension (out.extension().u8string());
            if (o.container && fromName && *fromName != *o.container)
            {
                plan.error = "output name " + o.output + " does not match --format " + containerName (*o.container);
                return plan;
            }
            if (! container)
                container = fromName;

            const auto folder = out.has_parent_path() ? out.parent_path() : fs::path (".");
            if (! fs::is_directory (folder, ec))
            {
                plan.error = "the output folder " + folder.u8string() + " does not exist";
                return plan;
            }
        }
        else if (fs::exists (out, ec) && ! fs::is_directory (out, ec))
        {
            plan.error = "output " + o.output + " is not a folder (several inputs need -o DIR)";
            return plan;
        }

        std::map<fs::path, std::string> outputs;
        for (const auto& input : o.inputs)
        {
            const auto in = fs::u8path (input);
            fs::path target = out;

            if (toFolder)
            {
                // The input's own extension when the format stays, e.g. ".aif" stays ".aif".
                const auto inputContainer = containerFromExtension (in.extension().u8string());
                auto name = in.filename();
                if (container && (! inputContainer || *inputContainer != *container))
                    name.replace_extension (defaultExtension (*container));
                target = out / name;
            }

            const auto key = identity (target);
            if (const auto [it, added] = outputs.emplace (key, input); ! added)
            {
                plan.error = "inputs " + it->second + " and " + input + " would both be written to " + target.u8string();
                return plan;
            }

            plan.jobs.push_back ({ input, target.u8string(), container, o.encoding, o.dither, {} });
        }

        // Presets: one file for a single input or an album, else a folder with one per input.
        const bool presetFolder = ! o.savePreset.empty() && o.inputs.size() > 1 && ! o.album;
        std::vector<std::string> presets;
        if (presetFolder)
            for (auto& job : plan.jobs)
            {
                job.preset = (fs::u8path (o.savePreset) / fs::u8path (job.input).stem()).u8string() + ".vstpreset";
                presets.push_back (job.preset);
            }
        else if (! o.savePreset.empty())
        {
            const auto preset = fs::u8path (o.savePreset);
            const auto folder = preset.has_parent_path() ? preset.parent_path() : fs::path (".");
            if (! preset.has_filename() || fs::is_directory (preset, ec))
            {
                plan.error = "--save-preset " + o.savePreset + ": a file name is needed here";
                return plan;
            }
            const bool intoOutputFolder = toFolder && identity (preset).parent_path() == identity (out / "x").parent_path();
            if (! fs::is_directory (folder, ec) && ! intoOutputFolder)
            {
                plan.error = "--save-preset " + o.savePreset + ": the folder " + folder.u8string() + " does not exist";
                return plan;
            }
            presets.push_back (o.savePreset);
            if (! o.album)
                plan.jobs.front().preset = o.savePreset;
        }

        std::set<fs::path> presetNames;
        for (const auto& preset : presets)
            if (! presetNames.insert (identity (fs::u8path (preset))).second)
            {
                plan.error = "--save-preset: two inputs would both save to " + preset;
                return plan;
            }

        for (const auto& preset : presets)
            for (const auto& job : plan.jobs)
                if (sameFile (fs::u8path (preset), fs::u8path (job.input)) || sameFile (fs::u8path (preset), fs::u8path (job.output)))
                {
                    plan.error = "--save-preset " + preset + " would write over " + job.input;
                    return plan;
                }

        for (const auto& job : plan.jobs)
            for (const auto& input : o.inputs)
                if (sameFile (fs::u8path (job.output), fs::u8path (input)))
                {
                    plan.error = "refusing to write over the input file " + input;
                    return plan;
                }

        if (toFolder && ! fs::is_directory (out, ec) && ! fs::create_directories (out, ec) && ec)
            plan.error = "cannot create the output folder " + o.output + ": " + ec.message();
        else if (presetFolder && ! fs::is_directory (fs::u8path (o.savePreset), ec)
                 && ! fs::create_directories (fs::u8path (o.savePreset), ec) && ec)
            plan.error = "cannot create the preset folder " + o.savePreset + ": " + ec.message();

        return plan;
    }
}
