#pragma once

#include "Outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct sf_private_tag SNDFILE;

// Audio file reading and writing through libsndfile: WAV, AIFF and FLAC, mono or stereo.
namespace korvel::render
{
    enum class Container { wav, aiff, flac };
    enum class Encoding { pcm16, pcm24, pcm32, float32 };

    std::optional<Container> containerFromName (std::string_view name);        // "wav", "aiff", "flac"
    std::optional<Container> containerFromExtension (std::string_view ext);    // ".wav", ".aif" ...
    std::optional<Encoding> encodingFromName (std::string_view name);          // "16", "24", "32", "32f"
    std::string containerName (Container);
    std::string encodingName (Encoding);
    std::string defaultExtension (Container);
    bool canHold (Container, Encoding);
    int bitsOf (Encoding);   // 32 for float

    // Whether the libsndfile linked in can write the container at all: FLAC needs the codec
    // libraries, which some builds (the Windows one) leave out.
    bool libraryWrites (Container);

    // The containers this build reads and writes, in the order the help names them.
    std::vector<Container> supportedContainers();

    // Their names joined for the help and messages: "WAV, AIFF or FLAC" with capitals,
    // separator ", " and last " or "; "wav|aiff|flac" with "|" for both.
    std::string containerNames (const std::vector<Container>&, bool capitals,
                                std::string_view separator, std::string_view lastSeparator);

    // "FLAC holds 16 or 24 bits" for a container that holds only some encodings; empty when it
    // holds them all.
    std::string encodingLimit (Container);

    struct AudioFileInfo
    {
        int channels = 0;
        double sampleRate = 0.0;
        int64_t frames = 0;
        Container container = Container::wav;
        std::optional<Encoding> encoding;   // none for encodings the writer has no equal for
    };

    // Sample rates at which every band of the engine lies below the Nyquist frequency.
    inline constexpr double lowestSampleRate = 22050.0;
    inline constexpr double highestSampleRate = 384000.0;

    // Reads a whole file block by block as interleaved floats, scaled so full scale is 1.0.
    class AudioFileReader
    {
    public:
        AudioFileReader() = default;
        ~AudioFileReader();
        AudioFileReader (const AudioFileReader&) = delete;
        AudioFileReader& operator= (const AudioFileReader&) = delete;

        // Opens and checks the file.
        Outcome open (const std::string& path);

        const AudioFileInfo& info() const noexcept { return fileInfo; }

        // Reads up to maxFrames frames; returns how many were read (0 at the end).
        int read (float* interleaved, int maxFrames);
        bool rewind();

        // Whether reading stopped early, and why.
        Outcome readResult() const;

    private:
        SNDFILE* file = nullptr;
        AudioFileInfo fileInfo;
    };

    // Turns float samples into the integers of a fixed-point file: adds TPDF dither of one
    // LSB peak when asked, rounds, and clips to the format's range. Also leaves in the float
    // buffer the value that the file will hold, so the output can be measured as written.
    class Quantizer
    {
    public:
        Quantizer (Encoding, bool dither, uint64_t seed = 0x4b6f7276656cULL);

        // Writes 32-bit left-aligned integers (what libsndfile's int interface takes).
        void process (float* interleaved, int32_t* out, size_t count) noexcept;

        int64_t clippedSamples() const noexcept { return clipped; }

    private:
        double nextUniform() noexcept;

        Encoding encoding;
        bool dither;
        uint64_t state;
        int64_t clipped = 0;
    };

    // Writes a file to a temporary name beside its destination and renames it only once it is
    // complete, so the destination never holds a partial file. Until commit() the temporary file
    // is registered with tempfiles (TempFiles.h), which removes it if the process is interrupted.
    class AudioFileWriter
    {
    public:
        AudioFileWriter (Container, Encoding, bool dither);
        ~AudioFileWriter();
        AudioFileWriter (const AudioFileWriter&) = delete;
        AudioFileWriter& operator= (const AudioFileWriter&) = delete;

        Outcome open (const std::string& destination, int channels, double sampleRate);

        // Writes interleaved floats; quantises them in place to what the file holds.
        Outcome write (float* interleaved, int frames);

        // Finishes the file and moves it to the destination.
        Outcome commit();

        int64_t clippedSamples() const noexcept { return quantizer.clippedSamples(); }

    private:
        void discard();

        Container container;
        Encoding encoding;
        Quantizer quantizer;
        int channels = 0;
        SNDFILE* file = nullptr;
        int fd = -1;
        std::string tempPath, destinationPath;
        std::vector<int32_t> ints;
    };
}
