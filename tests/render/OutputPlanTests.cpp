/*
 * Checks planOutputs, which turns an Options value of input paths, one output path and an optional
 * container into one job per input, or into an error string. Each test either compares the jobs'
 * inputs, normalised output paths and containers with expected ones, or looks for a phrase in the
 * error. An empty error marks success, and planning alone creates the output folder for several
 * inputs.
 */
#include "OutputPlan.h"
#include "support/FilesAndPrograms.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvel::render;
using korvel::testing::ScratchFolder;
namespace fs = std::filesystem;

namespace
{
    // Only these three fields are set; an empty format means no container was asked for.
    Options options (std::vector<std::string> inputs, std::string output, std::optional<Container> format = {})
    {
        Options o;
        o.inputs = std::move (inputs);
        o.output = std::move (output);
        o.container = format;
        return o;
    }
}

TEST (OutputPlan, NamesEachOutputAfterItsInputInTheOutputFormat)
{
    ScratchFolder dir;
    fs::create_directory (dir.path / "src");
    fs::create_directory (dir.path / "existing");

    // With no format, a file output gets its container from a known extension (x.out gives none),
    // and a folder output keeps each input's name with no container. With a format, each name
    // takes that format's extension unless it already has one of it: b.aif stays, and src/c
    // becomes c.flac.
    struct Case { Options o; std::vector<std::string> outputs; std::optional<Container> container; };
    const Case cases[] = {
        { options ({ "a.wav" }, dir / "x.wav"),                   { dir / "x.wav" },                  Container::wav },
        { options ({ "a.wav" }, dir / "x.flac"),                  { dir / "x.flac" },                 Container::flac },
        { options ({ "a.wav" }, dir / "x.out"),                   { dir / "x.out" },                  std::nullopt },
        { options ({ "a.wav" }, dir / "existing"),                { dir / "existing/a.wav" },         std::nullopt },
        { options ({ "a.wav" }, dir / "new/"),                    { dir / "new/a.wav" },              std::nullopt },
        { options ({ "a.wav", "b.aif" }, dir / "many"),           { dir / "many/a.wav", dir / "many/b.aif" }, std::nullopt },
        { options ({ "a.wav", "b.aif" }, dir / "many", Container::aiff), { dir / "many/a.aiff", dir / "many/b.aif" }, Container::aiff },
        { options ({ "a.wav", "src/c" }, dir / "many", Container::flac), { dir / "many/a.flac", dir / "many/c.flac" }, Container::flac },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outputs.front());
        const auto plan = planOutputs (c.o);
        ASSERT_EQ (plan.error, "");
        ASSERT_EQ (plan.jobs.size(), c.outputs.size());
        for (size_t i = 0; i < c.outputs.size(); ++i)
        {
            EXPECT_EQ (plan.jobs[i].input, c.o.inputs[i]);
            // Both sides are normalised, so the trailing separator of "new/" and joined folder
            // names compare by meaning, not spelling.
            EXPECT_EQ (fs::path (plan.jobs[i].output).lexically_normal(), fs::path (c.outputs[i]).lexically_normal());
            EXPECT_EQ (plan.jobs[i].container, c.container);
        }
    }
    // Nothing is rendered here, so the folder can only have come from planOutputs.
    EXPECT_TRUE (fs::is_directory (dir.path / "many")) << "the output folder is made";
}

// An output must never be an input, whatever its spelling: another path to the same name, a
// symbolic link either way, a hard link, or the input's own name in the output folder.
TEST (OutputPlan, RefusesToWriteOverAnyInput)
{
    ScratchFolder dir;
    std::ofstream (dir / "a.wav") << "x";
    std::ofstream (dir / "b.flac") << "x";
    fs::create_symlink (dir.path / "a.wav", dir.path / "sym.wav");
    fs::create_hard_link (dir.path / "a.wav", dir.path / "hard.wav");
    fs::create_directory (dir.path / "sub");

    const std::string a = dir / "a.wav";
    // In order: the same path, a spelling through sub/.., a symlink to it, a hard link to it, the
    // symlink as input with its target as output, the input's own folder, and that folder for a
    // batch whose second input clashes.
    const Options refused[] = {
        options ({ a }, a),
        options ({ a }, dir / "sub/../a.wav"),
        options ({ a }, dir / "sym.wav"),
        options ({ a }, dir / "hard.wav"),
        options ({ dir / "sym.wav" }, a),
        options ({ a }, dir.path.string()),
        options ({ dir / "b.flac", a }, dir.path.string()),
    };
    for (const auto& o : refused)
        EXPECT_NE (planOutputs (o).error.find ("refusing to write over the input file"), std::string::npos) << o.output;

    // The same folder is fine when the format, and so the name, changes.
    EXPECT_EQ (planOutputs (options ({ dir / "b.flac" }, dir.path.string() + "/", Container::wav)).error, "");
}

TEST (OutputPlan, RefusesAFileAsTheFolderForSeveralInputs)
{
    ScratchFolder dir;
    std::ofstream (dir / "file") << "x";
    EXPECT_NE (planOutputs (options ({ "a.wav", "b.wav" }, dir / "file")).error.find ("is not a folder"), std::string::npos);
}
