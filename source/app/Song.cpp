/*
 * Opens an audio file through the renderer's reader and copies it, block by block, from
 * interleaved frames into one buffer per channel. It also meters the loudness of the same blocks.
 * Any failure, cancellation included, returns no song and a one-line error that starts with the
 * file's name. On success the song carries its loudness figures and its peak overview.
 */
#include "Song.h"

#include "Overview.h"
#include "RenderOptions.h"
#include "RenderPass.h"

#include <filesystem>
#include <vector>

namespace korvel::app
{
    OpenedSong openSong (const std::string& path, const std::atomic<bool>* cancel)
    {
        const auto name = std::filesystem::u8path (path).filename().u8string();
        // Every failure path builds its result through this, so each error is prefixed with the
        // file name.
        const auto failed = [&] (const std::string& why) { return OpenedSong { nullptr, name + ": " + why }; };

        render::AudioFileReader reader;
        if (const auto opened = reader.open (path); opened.failed())
            return failed (opened.error());

        const auto& info = reader.info();
        if (info.frames <= 0)
            return failed ("the file holds no audio");

        auto song = std::make_unique<Song>();
        song->path = path;
        song->info = info;
        // The whole length is allocated up front, so each block below is written in place at
        // offset done.
        song->samples.setSize (info.channels, (int) info.frames);

        // The meters take the blocks a render reads, so the figures are the report's "before".
        const int block = render::ProcessorSettings {}.blockSize;
        std::vector<float> interleaved ((size_t) block * (size_t) info.channels);
        render::LoudnessMeter meter (info.channels, info.sampleRate);
        int64_t done = 0;
        while (done < info.frames)
        {
            if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
                return failed (render::cancelledReason);
            // The last block is the short remainder: with a 4096-frame block, a 10000-frame file
            // reads 4096, 4096, then 1808.
            const int frames = reader.read (interleaved.data(), (int) std::min<int64_t> (block, info.frames - done));
            if (frames <= 0)
                break;
            for (int ch = 0; ch < info.channels; ++ch)
            {
                float* dst = song->samples.getWritePointer (ch, (int) done);
                for (int i = 0; i < frames; ++i)
                    dst[i] = interleaved[(size_t) (i * info.channels + ch)];
            }
            meter.add (interleaved.data(), (size_t) frames);
            done += frames;
        }

        // This is checked before the length test, so a read error reports its own message rather
        // than "ends early".
        if (const auto read = reader.readResult(); read.failed())
            return failed (read.error());
        if (done < info.frames)
            return failed ("the file ends early: " + std::to_string (done) + " of " + std::to_string (info.frames) + " frames could be read");

        song->figures = meter.figures();
        song->overview = peaksOf (song->samples);
        return { std::move (song), {} };
    }
}
