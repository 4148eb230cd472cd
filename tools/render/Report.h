#pragma once

#include "Batch.h"

#include <string>

// The report of a run: a table per file for people, or one JSON document for pipelines.
namespace korvel::render
{
    // A figure as the report prints it: two decimals, "-inf" for silence, "-" for none.
    std::string figure (double);

    // The peak-to-loudness ratio: true peak minus integrated loudness.
    double plrDb (const LoudnessFigures&);

    std::string formatTable (const FileResult&);
    std::string formatJson (const BatchResult&);

    // The album line: its loudness and range with all files gated together, its highest peak.
    std::string formatAlbum (const LoudnessFigures&);

    // "rendered 3:00.0 of audio in 9.8 s: 18.4x real time".
    std::string formatSummary (const BatchResult&);
}
