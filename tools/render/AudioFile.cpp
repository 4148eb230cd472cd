/*
 * Reads and writes audio files through libsndfile and maps container and encoding names,
 * extensions and libsndfile format codes onto each other. AudioFileReader opens a file through the
 * platform helpers, accepts only a known container with one or two channels within the sample-rate
 * range, then hands out interleaved float frames. AudioFileWriter expects open, any number of
 * write calls, then commit. It writes into a temporary file beside the destination, rounds integer
 * encodings through its Quantizer, and moves the finished file into place only in commit. discard
 * undoes whatever open left behind, on failure or destruction.
 */
#include "AudioFile.h"
#include "Platform.h"
#include "TempFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace korvel::render
{
    namespace
    {
        // The unsigned char parameter keeps tolower and toupper defined for bytes above 127.
        std::string lower (std::string_view s)
        {
            std::string out (s);
            std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
            return out;
        }

        std::string upper (std::string_view s)
        {
            std::string out (s);
            std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) std::toupper (c); });
            return out;
        }

        // "a, b or c" with separator ", " and last separator " or ".
        std::string joined (const std::vector<std::string>& items, std::string_view separator, std::string_view lastSeparator)
        {
            // With two items, only the last separator is used: {"16", "24"} gives "16 or 24". One
            // item comes back alone, and no items give an empty string.
            std::string text;
            for (size_t i = 0; i < items.size(); ++i)
                text += std::string (i == 0 ? "" : i + 1 == items.size() ? lastSeparator : separator) + items[i];
            return text;
        }

        // What the reader's messages say it expects: "WAV, AIFF or FLAC".
        std::string expectedFormats() { return containerNames (supportedContainers(), true, ", ", " or "); }

        // A value outside the enum yields 0, which matches no container in libraryWrites.
        int majorFormat (Container c)
        {
            switch (c)
            {
                case Container::wav:  return SF_FORMAT_WAV;
                case Container::aiff: return SF_FORMAT_AIFF;
                case Container::flac: return SF_FORMAT_FLAC;
            }
            return 0;
        }

        int subFormat (Encoding e)
        {
            switch (e)
            {
                case Encoding::pcm16:   return SF_FORMAT_PCM_16;
                case Encoding::pcm24:   return SF_FORMAT_PCM_24;
                case Encoding::pcm32:   return SF_FORMAT_PCM_32;
                case Encoding::float32: return SF_FORMAT_FLOAT;
            }
            return 0;
        }

        std::optional<Container> containerOfFile (int format)
        {
            // WAVEX and RF64 files are read as wav as well.
            switch (format & SF_FORMAT_TYPEMASK)
            {
                case SF_FORMAT_WAV:
                case SF_FORMAT_WAVEX:
                case SF_FORMAT_RF64:  return Container::wav;
                case SF_FORMAT_AIFF:  return Container::aiff;
                case SF_FORMAT_FLAC:  return Container::flac;
                default:              return std::nullopt;
            }
        }

        std::optional<Encoding> encodingOfFile (int format)
        {
            // Any other subtype, such as 8-bit or double, yields nullopt; open() still accepts the
            // file and leaves fileInfo.encoding empty.
            switch (format & SF_FORMAT_SUBMASK)
            {
                case SF_FORMAT_PCM_16: return Encoding::pcm16;
                case SF_FORMAT_PCM_24: return Encoding::pcm24;
                case SF_FORMAT_PCM_32: return Encoding::pcm32;
                case SF_FORMAT_FLOAT:  return Encoding::float32;
                default:               return std::nullopt;
            }
        }
    }

    std::optional<Container> containerFromName (std::string_view name)
    {
        // Matching is case-insensitive, and "aif" is accepted as another name for aiff.
        const auto n = lower (name);
        if (n == "wav")                  return Container::wav;
        if (n == "aiff" || n == "aif")   return Container::aiff;
        if (n == "flac")                 return Container::flac;
        return std::nullopt;
    }

    std::optional<Container> containerFromExtension (std::string_view ext)
    {
        // The extension must include its leading dot; ".aifc" also maps to aiff.
        const auto e = lower (ext);
        if (e == ".wav")                                  return Container::wav;
        if (e == ".aif" || e == ".aiff" || e == ".aifc")  return Container::aiff;
        if (e == ".flac")                                 return Container::flac;
        return std::nullopt;
    }

    std::optional<Encoding> encodingFromName (std::string_view name)
    {
        const auto n = lower (name);
        // These are the same spellings that encodingName produces, so a name round-trips.
        if (n == "16")  return Encoding::pcm16;
        if (n == "24")  return Encoding::pcm24;
        if (n == "32")  return Encoding::pcm32;
        if (n == "32f") return Encoding::float32;
        return std::nullopt;
    }

    std::string containerName (Container c)
    {
        switch (c)
        {
            case Container::wav:  return "wav";
            case Container::aiff: return "aiff";
            case Container::flac: return "flac";
        }
        return {};
    }

    std::string encodingName (Encoding e)
    {
        // pcm24 gives "24", and float32 gives "32f" rather than its 32 bits.
        return e == Encoding::float32 ? "32f" : std::to_string (bitsOf (e));
    }

    std::string defaultExtension (Container c) { return "." + containerName (c); }

    bool canHold (Container c, Encoding e)
    {
        // FLAC takes only 16 or 24 bits; wav and aiff take all four encodings.
        return c != Container::flac || e == Encoding::pcm16 || e == Encoding::pcm24;
    }

    std::vector<Container> supportedContainers()
    {
        std::vector<Container> supported;
        // Keeps the wav, aiff, flac order, dropping any container the linked libsndfile does not
        // list.
        for (const auto c : { Container::wav, Container::aiff, Container::flac })
            if (libraryWrites (c))
                supported.push_back (c);
        return supported;
    }

    std::string containerNames (const std::vector<Container>& containers, bool capitals,
                                std::string_view separator, std::string_view lastSeparator)
    {
        std::vector<std::string> names;
        for (const auto c : containers)
            names.push_back (capitals ? upper (containerName (c)) : containerName (c));
        return joined (names, separator, lastSeparator);
    }

    std::string encodingLimit (Container c)
    {
        const Encoding all[] = { Encoding::pcm16, Encoding::pcm24, Encoding::pcm32, Encoding::float32 };
        std::vector<std::string> held;
        for (const auto e : all)
            if (canHold (c, e))
                held.push_back (encodingName (e));
        // An empty result means no limit. For flac, held is {"16", "24"}, two of four, so the
        // result is "FLAC holds 16 or 24 bits".
        if (held.size() == std::size (all))
            return {};
        return upper (containerName (c)) + " holds " + joined (held, ", ", " or ") + " bits";
    }

    bool libraryWrites (Container c)
    {
        int count = 0;
        // Walks libsndfile's list of major formats by index and compares each entry's type bits
        // with the container's code.
        sf_command (nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
        for (int i = 0; i < count; ++i)
        {
            SF_FORMAT_INFO format {};
            format.format = i;
            if (sf_command (nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format) == 0
                && (format.format & SF_FORMAT_TYPEMASK) == majorFormat (c))
                return true;
        }
        return false;
    }

    //==============================================================================
    AudioFileReader::~AudioFileReader()
    {
        if (file != nullptr)
            sf_close (file);
    }

    Outcome AudioFileReader::open (const std::string& path)
    {
        // Access problems are reported with the platform's reason before libsndfile tries the
        // file, giving a clearer message than its own.
        if (const auto reason = platform::whyUnreadable (path); ! reason.empty())
            return Outcome::failure ("cannot open: " + reason);

        SF_INFO sfInfo {};
        file = platform::openSoundFile (path, sfInfo);
        if (file == nullptr)
            return Outcome::failure ("unsupported or damaged audio file (" + expectedFormats() + " expected): " + std::string (sf_strerror (nullptr)));

        const auto container = containerOfFile (sfInfo.format);
        if (! container)
            return Outcome::failure ("unsupported file format (" + expectedFormats() + " expected)");
        // Only one or two channels are accepted.
        if (sfInfo.channels != 1 && sfInfo.channels != 2)
            return Outcome::failure ("unsupported channel count " + std::to_string (sfInfo.channels) + " (mono or stereo expected)");
        // The limits are compared against the constants lowestSampleRate and highestSampleRate,
        // while the message quotes fixed numbers.
        if (sfInfo.samplerate < lowestSampleRate || sfInfo.samplerate > highestSampleRate)
            return Outcome::failure ("unsupported sample rate " + std::to_string (sfInfo.samplerate) + " Hz (22050 to 384000 Hz expected)");

        fileInfo.channels = sfInfo.channels;
        fileInfo.sampleRate = sfInfo.samplerate;
        fileInfo.frames = sfInfo.frames;
        fileInfo.container = *container;
        fileInfo.encoding = encodingOfFile (sfInfo.format);
        return {};
    }

    int AudioFileReader::read (float* interleaved, int maxFrames)
    {
        // Returns the number of frames read, fewer than maxFrames at the end of the file; expects
        // open() to have succeeded.
        return (int) sf_readf_float (file, interleaved, maxFrames);
    }

    bool AudioFileReader::rewind()
    {
        return sf_seek (file, 0, SEEK_SET) == 0;
    }

    Outcome AudioFileReader::readResult() const
    {
        // Call this after read() returns short, to tell the end of the file from a failed read.
        if (sf_error (file) == SF_ERR_NO_ERROR)
            return {};
        return Outcome::failure ("read failed: " + std::string (sf_strerror (file)));
    }

    int bitsOf (Encoding e)
    {
        switch (e)
        {
            case Encoding::pcm16: return 16;
            case Encoding::pcm24: return 24;
            // float32 also reports 32 bits here; Quantizer relies on that only for integer
            // encodings.
            default:              return 32;
        }
    }

    //==============================================================================
    Quantizer::Quantizer (Encoding e, bool ditherOn, uint64_t seed)
        : encoding (e), dither (ditherOn), state (seed)
    {
    }

    double Quantizer::nextUniform() noexcept
    {
        // splitmix64: fast, and the same sequence on every machine, so renders repeat exactly.
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        // The top 53 bits scaled by 2^-53 give a double in [0, 1).
        return (double) (z >> 11) * 0x1.0p-53;
    }

    void Quantizer::process (float* interleaved, int32_t* out, size_t count) noexcept
    {
        const int bits = bitsOf (encoding);
        // For pcm16, scale is 32768, the range is -32768 to 32767, and shift is 16; pcm24 shifts
        // by 8 and pcm32 by 0.
        const double scale = std::ldexp (1.0, bits - 1);
        const double highest = scale - 1.0, lowest = -scale;
        const int shift = 32 - bits;

        for (size_t i = 0; i < count; ++i)
        {
            double v = (double) interleaved[i] * scale;
            if (dither)
                v += nextUniform() - nextUniform();   // triangular, one LSB peak

            // Rounds half up: 2.5 becomes 3, and -2.5 becomes -2.
            double q = std::floor (v + 0.5);
            if (q > highest || q < lowest)
            {
                // Full scale 1.0 at 16 bits gives 32768, which is clamped to 32767, and the clip
                // is counted.
                q = std::clamp (q, lowest, highest);
                ++clipped;
            }

            // Left-aligns the sample in 32 bits: 32767 at 16 bits becomes 2147418112, the form
            // sf_writef_int expects.
            out[i] = (int32_t) ((int64_t) q * ((int64_t) 1 << shift));
            // The caller's buffer is overwritten with the value actually stored, 32767 / 32768 in
            // that example.
            interleaved[i] = (float) (q / scale);
        }
    }

    //==============================================================================
    AudioFileWriter::AudioFileWriter (Container c, Encoding e, bool ditherOn)
        : container (c), encoding (e), quantizer (e, ditherOn)
    {
    }

    AudioFileWriter::~AudioFileWriter() { discard(); }

    void AudioFileWriter::discard()
    {
        // Safe to call repeatedly: each handle is reset after release, and the temporary file is
        // removed only while a path is still recorded.
        if (file != nullptr)
            sf_close (file);
        file = nullptr;
        if (fd >= 0)
            ::close (fd);
        fd = -1;
        if (! tempPath.empty())
            tempfiles::discard (tempPath);
        tempPath.clear();
    }

    Outcome AudioFileWriter::open (const std::string& destination, int numChannels, double sampleRate)
    {
        // Rejected before any file is created, so a flac request for 32-bit samples leaves nothing
        // behind.
        if (! canHold (container, encoding))
            return Outcome::failure (containerName (container) + " cannot hold " + encodingName (encoding) + "-bit samples");

        destinationPath = destination;
        channels = numChannels;

        // The data goes to a temporary file beside the destination; the destination itself is
        // touched only in commit.
        fd = tempfiles::create (destination, tempPath);
        if (fd < 0)
            return Outcome::failure ("cannot write in the output folder: " + std::string (std::strerror (errno)));

        SF_INFO sfInfo {};
        sfInfo.channels = numChannels;
        sfInfo.samplerate = (int) sampleRate;
        sfInfo.format = majorFormat (container) | subFormat (encoding);

        // SF_FALSE leaves the descriptor open when libsndfile closes, so commit can still flush it
        // and discard closes it.
        file = sf_open_fd (fd, SFM_WRITE, &sfInfo, SF_FALSE);
        if (file == nullptr)
        {
            // The reason is read before discard() closes the descriptor and removes the temporary
            // file.
            const std::string reason = sf_strerror (nullptr);
            discard();
            return Outcome::failure ("cannot write " + containerName (container) + ": " + reason);
        }
        return {};
    }

    Outcome AudioFileWriter::write (float* interleaved, int frames)
    {
        // count is in samples, frames times channels, and is used to size the integer buffer.
        const size_t count = (size_t) frames * (size_t) channels;
        sf_count_t written = 0;

        if (encoding == Encoding::float32)
            written = sf_writef_float (file, interleaved, frames);
        else
        {
            // The buffer only grows, so later smaller blocks reuse it without reallocating.
            ints.resize (std::max (ints.size(), count));
            quantizer.process (interleaved, ints.data(), count);
            written = sf_writef_int (file, ints.data(), frames);
        }

        // A short write counts as failure; the temporary file stays until commit or discard
        // removes it.
        if (written != frames)
            return Outcome::failure ("write failed: " + std::string (sf_strerror (file)));
        return {};
    }

    Outcome AudioFileWriter::commit()
    {
        // libsndfile must close first so its final data is written before the descriptor is
        // flushed.
        const int closeError = sf_close (file);
        file = nullptr;

        Outcome outcome;
        if (closeError != 0)
            outcome = Outcome::failure ("write failed: " + std::string (sf_error_number (closeError)));
        else if (const int flushError = tempfiles::finish (fd); flushError != 0)
            outcome = Outcome::failure ("write failed: " + std::string (std::strerror (flushError)));
        else if (const int e = tempfiles::commit (tempPath, destinationPath); e != 0)
            outcome = Outcome::failure ("cannot move the finished file into place: " + std::string (std::strerror (e)));
        else
            tempPath.clear();

        // Runs on every path, closing the descriptor and removing the temporary file whenever a
        // step failed.
        discard();
        return outcome;
    }
}
