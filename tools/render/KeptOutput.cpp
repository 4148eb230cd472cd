/*
 * Streams doubles into a temporary file. Any failed write, flush or seek drops the file, so later
 * reads fail and `complete` turns false instead of giving back partial output.
 */
#include "KeptOutput.h"

namespace korvel::render
{
    KeptOutput::KeptOutput (std::vector<float> parameters) : values (std::move (parameters)), file (std::tmpfile()) {}

    void KeptOutput::add (const double* interleaved, size_t samples)
    {
        // A short write drops the file at once, so no gap is ever read back.
        if (file != nullptr && std::fwrite (interleaved, sizeof (double), samples, file.get()) != samples)
            file.reset();
    }

    bool KeptOutput::rewind()
    {
        if (file != nullptr && (std::fflush (file.get()) != 0 || std::fseek (file.get(), 0, SEEK_SET) != 0))
            file.reset();
        return file != nullptr;
    }

    bool KeptOutput::read (double* interleaved, size_t samples)
    {
        return file != nullptr && std::fread (interleaved, sizeof (double), samples, file.get()) == samples;
    }
}
