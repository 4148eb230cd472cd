#include "skin/DensePictures.h"

#include <mutex>
#include <thread>
#include <vector>

namespace korvel::skin
{
    namespace
    {
        constexpr auto pictureCount = static_cast<std::size_t> (Picture::count);
    }

    // Written by the decoding thread: each picture before its flag, which readers check first.
    struct DensePictures::Decoded
    {
        std::array<juce::Image, pictureCount> images;
        std::array<std::atomic<bool>, pictureCount> ready {};
    };

    namespace
    {
        std::mutex currentLock;
        std::weak_ptr<DensePictures> current;

        // The decoding threads. Each holds its results itself, so an editor closing meanwhile
        // never waits for it; one still running when the plug-in's library is unloaded is waited
        // for then, so that no thread runs on in code that is gone.
        class DecodingThreads
        {
        public:
            ~DecodingThreads()
            {
                for (auto& t : threads)
                    t.thread.join();
            }

            template <typename Work>
            void start (Work work)
            {
                const std::lock_guard<std::mutex> guard (lock);

                // Threads that have finished their work join at once.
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

                auto finished = std::make_shared<std::atomic<bool>> (false);
                threads.push_back ({ std::thread ([work, finished] { work(); finished->store (true); }), finished });
            }

        private:
            struct Running
            {
                std::thread thread;
                std::shared_ptr<std::atomic<bool>> finished;
            };

            std::mutex lock;
            std::vector<Running> threads;
        };

        DecodingThreads decodingThreads;
    }

    DensePictures::DensePictures() : decoded (std::make_shared<Decoded>())
    {
        decodingThreads.start ([results = decoded]
        {
            for (std::size_t i = 0; i < pictureCount; ++i)
            {
                const auto bytes = encodedDense (static_cast<Picture> (i));
                if (bytes.data != nullptr && bytes.size > 0)
                    results->images[i] = juce::ImageFileFormat::loadFrom (bytes.data, (std::size_t) bytes.size);
                results->ready[i].store (true, std::memory_order_release);
            }
        });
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
        return decoded->images[i];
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
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < pictureCount; ++i)
            if (const auto image = get (static_cast<Picture> (i)); image.isValid())
            {
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
                bytes += (std::size_t) pixels.lineStride * (std::size_t) image.getHeight();
            }
        return bytes;
    }
}
