#include "skin/DensePictures.h"

#include "skin/FaceLayout.h"
#include "skin/FilePages.h"
#include "skin/JpegRows.h"
#include "skin/PngRows.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace korvel::skin
{
    namespace
    {
        constexpr auto pictureCount = static_cast<std::size_t> (Picture::count);

        // The height of a knob strip's frames at this density; 0 for a picture kept whole.
        int frameHeightOf (Picture p) noexcept
        {
            switch (p)
            {
                case Picture::maximize_knob_strip_a:
                case Picture::maximize_knob_strip_b: return layout::maximizeFrameSize * denseFactor;
                case Picture::knob_strip_left:
                case Picture::knob_strip_right:      return layout::smallKnobHeight * denseFactor;
                default:                             return 0;
            }
        }

        // The picture another is kept as a difference from (Picture::count for none): the dark
        // background differs from the lit one in a fifth of its bytes, and only one of the two
        // is shown at a time.
        Picture baseOf (Picture p) noexcept
        {
            return p == Picture::background_off ? Picture::background_on : Picture::count;
        }

        // The frames drawn lately stay decoded: the one face's seven knobs and a second face's
        // fit, so no paint decodes a frame it drew the time before.
        constexpr std::size_t cacheBudget = 4 * 1024 * 1024;

        // A fast level: the frames' differences compress nearly as well at the highest.
        constexpr int compressionLevel = 1;

        // The rows of a picture kept as a difference read at a time while it is compared with
        // its base: a background's 16 rows take 92 KB.
        constexpr int differenceBandRows = 16;

        // The bytes of a picture's pixels, or of `rows` rows of its width where it is cut from a
        // taller picture whose pixels it keeps.
        std::size_t bytesOf (const juce::Image& image, int rows)
        {
            if (! image.isValid())
                return 0;
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            return (std::size_t) pixels.lineStride * (std::size_t) rows;
        }

        std::size_t bytesOf (const juce::Image& image)
        {
            return bytesOf (image, image.getHeight());
        }

        // A picture copied into one of its own, so that it holds no larger picture it was cut from.
        juce::Image standaloneCopy (const juce::Image& source)
        {
            juce::Image copy (source.getFormat(), source.getWidth(), source.getHeight(), false);
            const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);
            for (int row = 0; row < source.getHeight(); ++row)
                std::memcpy (to.getLinePointer (row), from.getLinePointer (row), (std::size_t) (source.getWidth() * from.pixelStride));
            return copy;
        }

        // A picture, read a band of rows at a time from its top (readBand (firstRow)), as its
        // bytes exclusive-or a base's of the same size and format, deflated: where the two agree
        // it is zeros, which compress to almost nothing. Empty when a band does not fit the base.
        template <typename ReadBand>
        juce::MemoryBlock deflatedDifference (const juce::Image& base, ReadBand readBand)
        {
            juce::MemoryOutputStream compressed;
            {
                juce::GZIPCompressorOutputStream deflate (compressed, compressionLevel);
                const juce::Image::BitmapData from (base, juce::Image::BitmapData::readOnly);
                std::vector<std::uint8_t> row ((std::size_t) (base.getWidth() * from.pixelStride));
                for (int y = 0; y < base.getHeight();)
                {
                    const auto band = readBand (y);
                    if (! band.isValid() || band.getWidth() != base.getWidth() || band.getFormat() != base.getFormat()
                        || band.getHeight() > base.getHeight() - y)
                        return {};

                    const juce::Image::BitmapData pixels (band, juce::Image::BitmapData::readOnly);
                    for (int bandRow = 0; bandRow < band.getHeight(); ++bandRow, ++y)
                    {
                        const auto* a = pixels.getLinePointer (bandRow);
                        const auto* b = from.getLinePointer (y);
                        for (std::size_t x = 0; x < row.size(); ++x)
                            row[x] = a[x] ^ b[x];
                        deflate.write (row.data(), row.size());
                    }
                }
            }
            return compressed.getMemoryBlock();
        }

        // Exclusive-ors a deflated difference into a picture's pixels, in place: the base becomes
        // the picture the difference was made from, and that picture the base again. False
        // when the difference is damaged (the pixels are then neither).
        bool applyDifference (juce::Image& image, const juce::MemoryBlock& difference)
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            juce::GZIPDecompressorInputStream inflate (new juce::MemoryInputStream (difference, false), true);
            std::vector<std::uint8_t> row ((std::size_t) (image.getWidth() * pixels.pixelStride));
            for (int y = 0; y < image.getHeight(); ++y)
            {
                if (inflate.read (row.data(), (int) row.size()) != (int) row.size())
                    return false;
                auto* line = pixels.getLinePointer (y);
                for (std::size_t x = 0; x < row.size(); ++x)
                    line[x] ^= row[x];
            }
            return true;
        }

        // A picture whose pixels are another's with a difference applied; invalid when the
        // difference is damaged.
        juce::Image withDifference (const juce::Image& base, const juce::MemoryBlock& difference)
        {
            auto image = standaloneCopy (base);
            return applyDifference (image, difference) ? image : juce::Image();
        }

        // A strip of small frames with transparency: the first frame decoded, each other one as
        // its difference from the first. The knob's body is the same in every frame.
        struct CompressedFrames
        {
            juce::Image first;
            std::vector<juce::MemoryBlock> others;   // frame n at n - 1

            void add (const juce::Image& frame)
            {
                if (! first.isValid())
                    first = frame;
                else
                    others.push_back (deflatedDifference (first, [&] (int) { return frame; }));
            }

            juce::Image frame (int n) const
            {
                if (n == 0)
                    return first;
                if (n < 1 || (std::size_t) n > others.size())
                    return {};
                return withDifference (first, others[(std::size_t) n - 1]);
            }

            std::size_t bytes() const
            {
                auto total = bytesOf (first);
                for (const auto& b : others)
                    total += b.getSize();
                return total;
            }
        };

        // A decoded frame and the bytes its pixels take.
        struct HeldFrame
        {
            juce::Image pixels;
            std::size_t bytes = 0;
        };

        // The frames drawn lately, least recently drawn dropped first beyond the budget.
        class FrameCache
        {
        public:
            // The frame, decoded by decode() (which gives a HeldFrame) unless it is held.
            template <typename Decode>
            juce::Image get (Picture p, int firstRow, int count, Decode decode)
            {
                const std::lock_guard<std::mutex> guard (lock);
                ++clock;
                for (auto& e : entries)
                    if (e.picture == p && e.firstRow == firstRow && e.count == count)
                    {
                        e.lastUse = clock;
                        return e.image;
                    }

                // Room is made before decoding, for as much as the picture's last frame took:
                // the blocks the frames dropped free are then there for the new frame's pixels,
                // where the allocator would otherwise take fresh memory and keep them beside it.
                auto& expected = lastBytes[static_cast<std::size_t> (p)];
                dropOldest (cacheBudget - juce::jmin (cacheBudget, expected), 0);

                const HeldFrame frame = decode();
                if (! frame.pixels.isValid())
                    return {};

                expected = frame.bytes;
                entries.push_back ({ p, firstRow, count, frame.pixels, clock, frame.bytes });
                dropOldest (cacheBudget, 1);
                return frame.pixels;
            }

            std::size_t memoryInUse() const
            {
                const std::lock_guard<std::mutex> guard (lock);
                return bytes();
            }

        private:
            struct Entry
            {
                Picture picture;
                int firstRow, count;
                juce::Image image;
                std::uint64_t lastUse;
                std::size_t bytes;
            };

            std::size_t bytes() const
            {
                std::size_t total = 0;
                for (const auto& e : entries)
                    total += e.bytes;
                return total;
            }

            // Drops the least recently drawn frames until those held take at most `limit`
            // bytes, keeping the `keep` drawn last whatever they take.
            void dropOldest (std::size_t limit, std::size_t keep)
            {
                while (bytes() > limit && entries.size() > keep)
                {
                    auto oldest = entries.begin();
                    for (auto e = entries.begin(); e != entries.end(); ++e)
                        if (e->lastUse < oldest->lastUse)
                            oldest = e;
                    entries.erase (oldest);
                }
            }

            mutable std::mutex lock;
            std::vector<Entry> entries;
            std::array<std::size_t, pictureCount> lastBytes {};
            std::uint64_t clock = 0;
        };
    }

    // Written by the decoding thread: each picture before its flag, which readers check first.
    struct DensePictures::Decoded
    {
        std::array<juce::Image, pictureCount> images;
        std::array<std::unique_ptr<JpegRows>, pictureCount> jpegFrames;
        std::array<CompressedFrames, pictureCount> compressedFrames;
        std::array<juce::MemoryBlock, pictureCount> differences;
        std::array<std::atomic<bool>, pictureCount> ready {};
        FrameCache cache;

        // A picture kept as a difference is shown in its base's pixels, made into it in place
        // and back again as the two are drawn: only one of them is on the face at a time, and
        // neither costs a second picture's pixels. For each base, the picture its pixels hold
        // now (pictureCount: the base itself).
        std::mutex shownLock;
        std::array<std::size_t, pictureCount> shownIn;

        Decoded() { shownIn.fill (pictureCount); }

        // Decodes every picture unless told to stop, those kept as a difference after their base.
        void decodeAll (const std::atomic<bool>& stop)
        {
            for (const bool withBase : { false, true })
                for (std::size_t i = 0; i < pictureCount && ! stop.load(); ++i)
                    if ((baseOf (static_cast<Picture> (i)) != Picture::count) == withBase)
                        decode (i, stop);
        }

        void decode (std::size_t i, const std::atomic<bool>& stop)
        {
            const auto p = static_cast<Picture> (i);
            const auto bytes = encodedDense (p);
            const int frameHeight = frameHeightOf (p);

            if (frameHeight > 0)
            {
                // The build marks the JPEG strips' rows; the PNG strips are read a frame
                // at a time.
                if (auto jpeg = std::make_unique<JpegRows> (bytes); jpeg->isValid())
                {
                    jpegFrames[i] = std::move (jpeg);
                }
                else
                {
                    PngRows png (bytes);
                    for (int frame = 0; frame < png.getHeight() / frameHeight && ! stop.load(); ++frame)
                        if (const auto f = png.read (frameHeight); f.isValid())
                            compressedFrames[i].add (f);
                }
            }
            else if (const auto base = baseOf (p); base != Picture::count)
            {
                // Compared with the base a band at a time: the picture is never held whole.
                const auto& from = images[static_cast<std::size_t> (base)];
                PngRows png (bytes);
                if (from.isValid() && png.isValid() && png.getWidth() == from.getWidth() && png.getHeight() == from.getHeight())
                    differences[i] = deflatedDifference (from, [&] (int firstRow)
                    {
                        return png.read (juce::jmin (differenceBandRows, from.getHeight() - firstRow));
                    });
            }
            else
            {
                images[i] = decodeWhole (bytes);
            }

            // Read through once, the file's bytes are not needed again soon (a knob frame's are
            // read again when it is drawn).
            releaseFilePages (bytes.data, (std::size_t) juce::jmax (0, bytes.size));

            if (! stop.load())
                ready[i].store (true, std::memory_order_release);
        }

        // The framework's loader decodes a PNG into a buffer of its own first, as large as the
        // picture or larger; a PNG read by rows lands in the picture alone.
        static juce::Image decodeWhole (EncodedPicture bytes)
        {
            if (bytes.data == nullptr || bytes.size <= 0)
                return {};
            if (PngRows png (bytes); png.isValid())
                return png.read (png.getHeight());
            return juce::ImageFileFormat::loadFrom (bytes.data, (std::size_t) bytes.size);
        }

        // The pixels that show picture i: its own, or its base's made into it. Invalid when it
        // was not decoded. Called with shownLock held.
        juce::Image shown (std::size_t i)
        {
            const auto base = baseOf (static_cast<Picture> (i));
            const auto holder = base == Picture::count ? i : static_cast<std::size_t> (base);
            const auto want = holder == i ? pictureCount : i;
            auto& pixels = images[holder];
            if (! pixels.isValid() || (want != pictureCount && differences[want].isEmpty()))
                return {};

            auto& now = shownIn[holder];
            if (now != want)
            {
                // Back to the base, then on to the picture asked for.
                const bool made = (now == pictureCount || applyDifference (pixels, differences[now]))
                               && (want == pictureCount || applyDifference (pixels, differences[want]));
                now = want;
                if (! made)
                    pixels = {};
            }
            return pixels;
        }
    };

    namespace
    {
        std::mutex currentLock;
        std::weak_ptr<DensePictures> current;

        // The decoding threads. Each holds its results itself, so an editor closing meanwhile
        // never waits for it. Those still running are told to stop at the framework's shutdown
        // and waited for there, while its leak counters still count (a thread outliving them
        // would hold pictures they report as leaked), for a few seconds at most so that a
        // shutdown never hangs on one; any thread left is waited for when the library is
        // unloaded, so that none runs on in code that is gone.
        class DecodingThreads
        {
        public:
            ~DecodingThreads()
            {
                for (auto& t : threads)
                    t.stop->store (true);
                for (auto& t : threads)
                    t.thread.join();
            }

            template <typename Work>
            void start (Work work)
            {
                const std::lock_guard<std::mutex> guard (lock);
                joinFinished();

                if (stopper == nullptr)
                    stopper = new StopAtShutdown (*this);

                auto finished = std::make_shared<std::atomic<bool>> (false);
                auto stopped = std::make_shared<std::atomic<bool>> (false);
                threads.push_back ({ std::thread ([work, finished, stopped] { work (*stopped); finished->store (true); }), finished, stopped });
            }

        private:
            // Deleted by the framework as it shuts down.
            struct StopAtShutdown : private juce::DeletedAtShutdown
            {
                explicit StopAtShutdown (DecodingThreads& t) : threads (t) {}
                ~StopAtShutdown() override
                {
                    threads.stop (std::chrono::seconds (3));
                    const std::lock_guard<std::mutex> guard (threads.lock);
                    threads.stopper = nullptr;
                }
                DecodingThreads& threads;
            };

            // Tells every thread to stop and joins those that end within the time given.
            void stop (std::chrono::steady_clock::duration atMost)
            {
                const auto deadline = std::chrono::steady_clock::now() + atMost;
                const std::lock_guard<std::mutex> guard (lock);
                for (auto& t : threads)
                    t.stop->store (true);

                const auto allFinished = [this]
                {
                    return std::all_of (threads.begin(), threads.end(), [] (const Running& t) { return t.finished->load(); });
                };
                while (! allFinished() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                joinFinished();
            }

            // Threads that have finished their work join at once.
            void joinFinished()
            {
                for (auto t = threads.begin(); t != threads.end();)
                {
                    if (t->finished->load())
                    {
                        t->thread.join();
                        t = threads.erase (t);
                    }
                    else
                    {
                        ++t;
                    }
                }
            }

            struct Running
            {
                std::thread thread;
                std::shared_ptr<std::atomic<bool>> finished, stop;
            };

            std::mutex lock;
            std::vector<Running> threads;
            StopAtShutdown* stopper = nullptr;
        };

        DecodingThreads decodingThreads;
    }

    DensePictures::DensePictures() : decoded (std::make_shared<Decoded>())
    {
        decodingThreads.start ([results = decoded] (const std::atomic<bool>& stop) { results->decodeAll (stop); });
    }

    std::shared_ptr<DensePictures> DensePictures::shared()
    {
        const std::lock_guard<std::mutex> guard (currentLock);
        auto set = current.lock();
        if (set == nullptr)
        {
            set = std::make_shared<DensePictures>();
            current = set;
        }
        return set;
    }

    std::shared_ptr<DensePictures> DensePictures::existing()
    {
        const std::lock_guard<std::mutex> guard (currentLock);
        return current.lock();
    }

    juce::Image DensePictures::get (Picture p) const
    {
        const auto i = static_cast<std::size_t> (p);
        if (i >= pictureCount || ! decoded->ready[i].load (std::memory_order_acquire))
            return {};

        const std::lock_guard<std::mutex> guard (decoded->shownLock);
        return decoded->shown (i);
    }

    juce::Image DensePictures::rows (Picture p, int firstRow, int count) const
    {
        const auto i = static_cast<std::size_t> (p);
        if (i >= pictureCount || ! decoded->ready[i].load (std::memory_order_acquire) || firstRow < 0 || count <= 0)
            return {};

        if (const auto whole = get (p); whole.isValid())
        {
            if (count > whole.getHeight() - firstRow)
                return {};
            return whole.getClippedImage ({ 0, firstRow, whole.getWidth(), count });
        }

        if (const auto* jpeg = decoded->jpegFrames[i].get())
            return decoded->cache.get (p, firstRow, count, [&]
            {
                // The frame keeps the band it was decoded in, the rows around it with it: copied
                // out, the band would be freed at each decode, a block the allocator keeps.
                const auto frame = jpeg->decode (firstRow, count);
                const auto file = encodedDense (p);
                releaseFilePages (file.data, (std::size_t) juce::jmax (0, file.size));
                return HeldFrame { frame, bytesOf (frame, jpeg->bandHeight (firstRow, count)) };
            });

        const int frameHeight = frameHeightOf (p);
        if (frameHeight <= 0 || count != frameHeight || firstRow % frameHeight != 0)
            return {};

        const auto& frames = decoded->compressedFrames[i];
        const int frame = firstRow / frameHeight;
        if (frame == 0)
            return frames.first;
        return decoded->cache.get (p, firstRow, count, [&]
        {
            const auto pixels = frames.frame (frame);
            return HeldFrame { pixels, bytesOf (pixels) };
        });
    }

    bool DensePictures::complete() const noexcept
    {
        for (const auto& r : decoded->ready)
            if (! r.load (std::memory_order_acquire))
                return false;
        return true;
    }

    std::size_t DensePictures::memoryInUse() const
    {
        std::size_t bytes = decoded->cache.memoryInUse();
        const std::lock_guard<std::mutex> guard (decoded->shownLock);
        for (std::size_t i = 0; i < pictureCount; ++i)
            if (decoded->ready[i].load (std::memory_order_acquire))
                bytes += bytesOf (decoded->images[i]) + decoded->compressedFrames[i].bytes() + decoded->differences[i].getSize();
        return bytes;
    }
}
