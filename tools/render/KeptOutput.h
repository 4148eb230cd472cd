#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

// The processed samples of a render at full precision, kept in an unnamed temporary file (the
// system removes it when it is closed or the process ends), so that a delivery can write its file
// from the search render it chose instead of rendering once more. Keeping is an optimisation:
// a file that cannot be written or read back only makes the render that needed it happen again.
namespace korvel::render
{
    class KeptOutput
    {
    public:
        // parameters: the eleven values the render used, in host order.
        explicit KeptOutput (std::vector<float> parameters);

        const std::vector<float>& parameters() const noexcept { return values; }

        // Interleaved frames, in order from the first.
        void add (const double* interleaved, size_t samples);

        // Whether every sample added is there to be read back.
        bool complete() const noexcept { return file != nullptr; }

        // Reading from the first sample again; false when it cannot be.
        bool rewind();

        // Reads exactly samples values, or returns false.
        bool read (double* interleaved, size_t samples);

    private:
        struct Closer
        {
            void operator() (std::FILE* f) const { std::fclose (f); }
        };

        std::vector<float> values;
        std::unique_ptr<std::FILE, Closer> file;
    };
}
