// A knob frame decoded at 2x lands in the picture the frame cache keeps, with no block of a
// frame's size allocated and freed on the way: glibc keeps such a block in the process (its
// thresholds rise as large blocks are freed), so each new frame a further editor draws would
// grow the host's memory by it. This program replaces the C allocator's entry points with ones
// that watch large blocks and pass every call on to glibc's own; it is built on glibc without
// sanitizers only, which replace them themselves.
#include "skin/DensePictures.h"
#include "skin/FaceLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
}

namespace
{
    // The blocks of at least `minimum` bytes allocated while watching, and the largest of them
    // freed again. Constant-initialised, so that it works before any constructor has run;
    // locked by a spin flag, since any thread may allocate.
    struct LargeBlocks
    {
        std::atomic_flag busy = ATOMIC_FLAG_INIT;
        std::atomic<bool> watching { false };
        std::size_t minimum = 0, largestKept = 0, largestFreed = 0;
        std::array<void*, 64> blocks {};
        std::array<std::size_t, 64> sizes {};

        void allocated (void* p, std::size_t size) noexcept
        {
            if (p == nullptr || size < minimum || ! watching.load())
                return;
            lock();
            for (std::size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i] == nullptr)
                {
                    blocks[i] = p;
                    sizes[i] = size;
                    break;
                }
            unlock();
        }

        void freed (void* p) noexcept
        {
            if (p == nullptr || ! watching.load())
                return;
            lock();
            for (std::size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i] == p)
                {
                    largestFreed = std::max (largestFreed, sizes[i]);
                    blocks[i] = nullptr;
                }
            unlock();
        }

        void start (std::size_t atLeast) noexcept
        {
            lock();
            minimum = atLeast;
            largestKept = largestFreed = 0;
            blocks.fill (nullptr);
            unlock();
            watching.store (true);
        }

        void stop() noexcept
        {
            watching.store (false);
            lock();
            for (std::size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i] != nullptr)
                    largestKept = std::max (largestKept, sizes[i]);
            unlock();
        }

        void lock() noexcept   { while (busy.test_and_set (std::memory_order_acquire)) {} }
        void unlock() noexcept { busy.clear (std::memory_order_release); }
    };

    LargeBlocks largeBlocks;
}

extern "C"
{
    void* malloc (std::size_t size)
    {
        auto* p = __libc_malloc (size);
        largeBlocks.allocated (p, size);
        return p;
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        auto* p = __libc_calloc (count, size);
        largeBlocks.allocated (p, count * size);
        return p;
    }

    void* realloc (void* old, std::size_t size)
    {
        largeBlocks.freed (old);
        auto* p = __libc_realloc (old, size);
        largeBlocks.allocated (p, size);
        return p;
    }

    void free (void* p)
    {
        largeBlocks.freed (p);
        __libc_free (p);
    }
}

namespace
{
    using namespace korvel::skin;
    namespace layout = korvel::layout;
}

// A frame of each strip, as a paint first asks for it: a Maximize frame decoded from its JPEG
// band, a small knob's inflated from its difference. The block each is decoded into stays held
// by the cache, and nothing of half its size or more is freed meanwhile.
TEST (DenseFrameAllocation, AFrameIsDecodedIntoThePictureTheCacheKeeps)
{
    const auto set = std::make_shared<DensePictures>();
    for (int waited = 0; ! set->complete() && waited < 30000; waited += 10)
        juce::Thread::sleep (10);
    ASSERT_TRUE (set->complete());

    struct Case { Picture strip; int frame, width, height, bytesPerPixel; };
    const int maximize = layout::maximizeFrameSize * denseFactor;
    const int smallWidth = layout::smallKnobWidth * denseFactor, smallHeight = layout::smallKnobHeight * denseFactor;
    const Case cases[] {
        { Picture::maximize_knob_strip_a, 0, maximize, maximize, 3 },
        { Picture::maximize_knob_strip_b, 40, maximize, maximize, 3 },
        { Picture::knob_strip_left, 1, smallWidth, smallHeight, 4 },
        { Picture::knob_strip_right, layout::smallKnobFrames - 1, smallWidth, smallHeight, 4 },
    };

    // Few enough frames that the cache drops none of them.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.strip));
        const auto frameBytes = (std::size_t) (c.width * c.height * c.bytesPerPixel);
        largeBlocks.start (frameBytes / 2);
        const auto frame = set->rows (c.strip, c.frame * c.height, c.height);
        largeBlocks.stop();

        ASSERT_TRUE (frame.isValid());
        EXPECT_EQ (largeBlocks.largestFreed, 0u) << "a block of " << largeBlocks.largestFreed << " bytes allocated and freed";
        EXPECT_GE (largeBlocks.largestKept, frameBytes * 9 / 10) << "the frame's pixels were not seen allocated";
    }
}
