#include "StateFile.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvel::render
{
    namespace
    {
        uint64_t readLE (const std::vector<char>& data, size_t offset, size_t bytes)
        {
            uint64_t v = 0;
            for (size_t i = 0; i < bytes; ++i)
                v |= (uint64_t) (unsigned char) data[offset + i] << (8 * i);
            return v;
        }

        bool startsWith (const std::vector<char>& data, size_t offset, const char* tag)
        {
            const size_t n = std::strlen (tag);
            return offset + n <= data.size() && std::memcmp (data.data() + offset, tag, n) == 0;
        }

        // A .vstpreset: "VST3", version, 32-byte class ID, offset of the chunk list; the list is
        // "List", a count, and entries of a four-letter ID, an offset and a size.
        bool extractComponentChunk (std::vector<char>& data)
        {
            constexpr size_t headerSize = 48, entrySize = 20;
            if (data.size() < headerSize || ! startsWith (data, 0, "VST3"))
                return false;

            const uint64_t listOffset = readLE (data, 40, 8);
            if (listOffset > data.size() || data.size() - listOffset < 8 || ! startsWith (data, (size_t) listOffset, "List"))
                return false;

            const uint64_t count = readLE (data, (size_t) listOffset + 4, 4);
            for (uint64_t i = 0; i < count; ++i)
            {
                const uint64_t entry = listOffset + 8 + i * entrySize;
                if (entry + entrySize > data.size())
                    return false;

                const uint64_t offset = readLE (data, (size_t) entry + 4, 8);
                const uint64_t size = readLE (data, (size_t) entry + 12, 8);
                if (startsWith (data, (size_t) entry, "Comp") && offset <= data.size() && size <= data.size() - offset)
                {
                    data = std::vector<char> (data.begin() + (ptrdiff_t) offset, data.begin() + (ptrdiff_t) (offset + size));
                    return true;
                }
            }
            return false;
        }
    }

    Outcome loadStateBlock (const std::string& path, std::vector<char>& block)
    {
        std::ifstream in (std::filesystem::u8path (path), std::ios::binary);
        if (! in)
            return Outcome::failure ("--state " + path + ": cannot open: " + std::strerror (errno));

        block.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> {});

        if (startsWith (block, 0, "VST3") && ! extractComponentChunk (block))
            return Outcome::failure ("--state " + path + ": a VST3 preset without a readable component state");

        if (! KorvelAudioProcessor::isStateBlock (block.data(), (int) std::min (block.size(), (size_t) INT32_MAX)))
            return Outcome::failure ("--state " + path + ": not a Korvel state");

        return {};
    }
}
