/*
 * Maps each Picture to its catalogue name, its file name and its bytes in the embedded sets. The
 * table and the enum both come from Pictures.inc, and compile-time checks hold the table and both
 * sets to the same length, so one bounds check through find covers all lookups.
 */
#include "skin/Skin.h"

#include "denseFiles.h"
#include "tempFiles.h"

namespace korvel::skin
{
    namespace
    {
        struct Entry
        {
            const char* name;
            const char* fileName;
        };

        // One row per Picture, in the same order; the bytes are data::tempFiles in that order.
        const Entry catalogue[] {
           // E.g. KORVEL_PICTURE(background_on, png) gives the name "background_on" and the file
           // name "background_on.png".
           #define KORVEL_PICTURE(role, type) { #role, #role "." #type },
           #include "skin/Pictures.inc"
           #undef KORVEL_PICTURE
        };

        static_assert (std::size (catalogue) == static_cast<size_t> (Picture::count));
        static_assert (data::tempCount == static_cast<int> (Picture::count));
        static_assert (data::denseCount == static_cast<int> (Picture::count));

        const Entry* find (Picture p) noexcept
        {
            const auto i = static_cast<size_t> (p);
            // A value outside the table, such as Picture::count, yields null, which callers turn
            // into empty strings or null bytes.
            return i < std::size (catalogue) ? &catalogue[i] : nullptr;
        }
    }

    namespace
    {
        // A picture's bytes in one of the embedded sets, which list the pictures in Picture order.
        template <typename Files>
        EncodedPicture encodedIn (const Files& files, Picture p) noexcept
        {
            // Bounds come from the catalogue; the static_asserts make that bound the sets' length
            // too.
            if (find (p) == nullptr)
                return { nullptr, 0 };

            const auto& file = files[static_cast<size_t> (p)];
            return { file.bytes, file.size };
        }
    }

    EncodedPicture encoded (Picture p) noexcept { return encodedIn (data::tempFiles, p); }
    EncodedPicture encodedDense (Picture p) noexcept { return encodedIn (data::denseFiles, p); }

    const char* nameOf (Picture p) noexcept
    {
        const auto* e = find (p);
        return e != nullptr ? e->name : "";
    }

    const char* fileNameOf (Picture p) noexcept
    {
        const auto* e = find (p);
        return e != nullptr ? e->fileName : "";
    }

    juce::Image get (Picture p)
    {
        const auto e = encoded (p);

        if (e.data == nullptr || e.size <= 0)
            return {};

        return juce::ImageCache::getFromMemory (e.data, e.size);
    }
}
