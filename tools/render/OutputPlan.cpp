/*
 * Turns the command-line options into one job per input. It decides between writing one file and
 * writing into a folder, and picks the container. It maps each input to a target, refusing two
 * inputs that land on the same file, then places presets and refuses presets that collide or
 * overwrite an input or output. Each check returns with a one-line `plan.error` at the first
 * problem. Folders are created only after every check has passed, and each new folder is recorded
 * so `removeFoldersLeftEmpty` can remove it if it stays empty.
 */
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
            // `weakly_canonical` resolves links in the part of the path that exists, so a missing
            // file still gets a comparable key. On any error the plain absolute path is used
            // instead.
            auto canonical = fs::weakly_canonical (fs::absolute (p, ec), ec);
            return ec ? fs::absolute (p) : canonical;
        }

        bool sameFile (const fs::path& a, const fs::path& b)
        {
            std::error_code ec;
            // `equivalent` needs both files to exist. Otherwise it sets `ec` and yields false,
            // leaving the path comparison to decide.
            return identity (a) == identity (b) || fs::equivalent (a, b, ec);   // hard links too
        }

        // Creates a folder and any missing folders above it, noting each one made, deepest first.
        std::error_code createFolder (const fs::path& folder, std::vector<std::string>& created)
        {
            std::error_code ec;
            std::vector<std::string> missing;
            // Walks up from the normalised absolute path while nothing exists there, deepest
            // first. For `out/a/b` where only `out` exists, it notes `out/a/b`, then `out/a`. A
            // root that is its own parent ends the walk.
            for (auto p = fs::absolute (folder, ec).lexically_normal(); ! p.empty() && ! fs::exists (p, ec); p = p.parent_path())
            {
                missing.push_back (p.u8string());
                if (p == p.parent_path())
                    break;
            }
            ec.clear();
            // `create_directories` also returns false when the folder already exists, so only a
            // set `ec` counts as failure. The noted folders are recorded only after success.
            if (! fs::is_directory (folder, ec) && ! fs::create_directories (folder, ec) && ec)
                return ec;
            created.insert (created.end(), missing.begin(), missing.end());
            return {};
        }
    }

    OutputPlan planOutputs (const Options& o)
    {
        OutputPlan plan;
        const auto out = fs::u8path (o.output);
        std::error_code ec;

        // For example, `renders/` has no file name and so means a folder.
        const bool toFolder = o.inputs.size() > 1 || fs::is_directory (out, ec)
                           || ! out.has_filename();   // a name that ends in a separator

        std::optional<Container> container = o.container;
        if (! toFolder)
        {
            const auto fromName = containerFromExtension (out.extension().u8string());
            // An unknown extension leaves `fromName` empty, and `--format` is then used without
            // complaint.
            if (o.container && fromName && *fromName != *o.container)
            {
                plan.error = "output name " + o.output + " does not match --format " + containerName (*o.container);
                return plan;
            }
            // With no `--format`, the extension decides, and the container may stay unset.
            if (! container)
                container = fromName;

            // A bare name such as `song.wav` lives in the current folder.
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
                // With no container chosen, the input's file name is kept whole.
                if (container && (! inputContainer || *inputContainer != *container))
                    name.replace_extension (defaultExtension (*container));
                target = out / name;
            }

            // Keying by `identity` makes two spellings of one target collide, not only identical
            // strings.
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
        // Every preset path goes into `presets`, so the collision and overwrite checks below cover
        // both layouts.
        std::vector<std::string> presets;
        if (presetFolder)
            for (auto& job : plan.jobs)
            {
                // An input `mix/song.wav` with `--save-preset P` gives `P/song.vstpreset`. Inputs
                // with the same stem in different folders are caught by the duplicate check below.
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
            // The preset may sit in the output folder even before that folder exists, because the
            // folder is created at the end. The parent of `out/x` is that folder's identity.
            const bool intoOutputFolder = toFolder && identity (preset).parent_path() == identity (out / "x").parent_path();
            if (! fs::is_directory (folder, ec) && ! intoOutputFolder)
            {
                plan.error = "--save-preset " + o.savePreset + ": the folder " + folder.u8string() + " does not exist";
                return plan;
            }
            presets.push_back (o.savePreset);
            // For an album no job carries the preset, though its path is still checked. Otherwise
            // the single job does.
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

        // No preset may be an input or an output, including through links.
        for (const auto& preset : presets)
            for (const auto& job : plan.jobs)
                if (sameFile (fs::u8path (preset), fs::u8path (job.input)) || sameFile (fs::u8path (preset), fs::u8path (job.output)))
                {
                    plan.error = "--save-preset " + preset + " would write over " + job.input;
                    return plan;
                }

        // Each output is tested against every input, not only its own.
        for (const auto& job : plan.jobs)
            for (const auto& input : o.inputs)
                if (sameFile (fs::u8path (job.output), fs::u8path (input)))
                {
                    plan.error = "refusing to write over the input file " + input;
                    return plan;
                }

        if (toFolder && (ec = createFolder (out, plan.createdFolders)))
            plan.error = "cannot create the output folder " + o.output + ": " + ec.message();
        else if (presetFolder && (ec = createFolder (fs::u8path (o.savePreset), plan.createdFolders)))
            plan.error = "cannot create the preset folder " + o.savePreset + ": " + ec.message();

        return plan;
    }

    void removeFoldersLeftEmpty (const OutputPlan& plan)
    {
        std::error_code ec;
        // Deepest-first order lets a child go before its parent is tried. A folder that received
        // files fails to be removed, and the error is ignored.
        for (const auto& folder : plan.createdFolders)
            fs::remove (fs::u8path (folder), ec);   // only ever removes an empty folder
    }
}
