/*
 * Loads a plug-in state from a file and saves one as a .vstpreset. On load, a file that starts
 * with "VST3" is cut down to the bytes of its "Comp" chunk, and any other file is kept whole;
 * either way the processor must then accept the bytes as its state. On save, a preset is built in
 * memory as one header, the block and a one-entry chunk list. It is written through the tempfiles
 * calls in order: create, write, finish, close, then commit, or discard on failure.
 */
#include "StateFile.h"

#include "PluginProcessor.h"
#include "TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace korvel::render
{
    namespace
    {
        // A .vstpreset: "VST3", version, 32-byte class ID, offset of the chunk list; the list is
        // "List", a count, and entries of a four-letter ID, an offset and a size.
        constexpr size_t headerSize = 48, entrySize = 20, listOffsetAt = 40;
        constexpr uint32_t presetVersion = 1;

        // Reads an unsigned little-endian number of the given width; the caller keeps the bytes in
        // range. For example, bytes 30 00 00 00 read as 4 give 48.
        uint64_t readLE (const std::vector<char>& data, size_t offset, size_t bytes)
        {
            uint64_t v = 0;
            for (size_t i = 0; i < bytes; ++i)
                v |= (uint64_t) (unsigned char) data[offset + i] << (8 * i);
            return v;
        }

        // Returns false when the tag would run past the end, so no byte beyond the data is
        // compared.
        bool startsWith (const std::vector<char>& data, size_t offset, const char* tag)
        {
            const size_t n = std::strlen (tag);
            return offset + n <= data.size() && std::memcmp (data.data() + offset, tag, n) == 0;
        }

        void appendLE (std::string& out, uint64_t v, size_t bytes)
        {
            for (size_t i = 0; i < bytes; ++i)
                out += (char) (v >> (8 * i));
        }

        // Replaces data with the first "Comp" entry whose range lies inside the file; on false,
        // data is left unchanged.
        bool extractComponentChunk (std::vector<char>& data)
        {
            if (data.size() < headerSize || ! startsWith (data, 0, "VST3"))
                return false;

            const uint64_t listOffset = readLE (data, listOffsetAt, 8);
            // The offset is compared with the size before subtracting, so an offset beyond the
            // file cannot wrap the difference.
            if (listOffset > data.size() || data.size() - listOffset < 8 || ! startsWith (data, (size_t) listOffset, "List"))
                return false;

            const uint64_t count = readLE (data, (size_t) listOffset + 4, 4);
            // A count larger than the file can hold stops at the first entry past its end.
            for (uint64_t i = 0; i < count; ++i)
            {
                const uint64_t entry = listOffset + 8 + i * entrySize;
                if (entry + entrySize > data.size())
                    return false;

                const uint64_t offset = readLE (data, (size_t) entry + 4, 8);
                const uint64_t size = readLE (data, (size_t) entry + 12, 8);
                // Comparing size with the remainder avoids overflow in offset + size; an
                // out-of-range "Comp" entry is skipped and later entries are still tried.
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

        // A file without the tag is taken as a bare state block, trailing data included.
        if (startsWith (block, 0, "VST3") && ! extractComponentChunk (block))
            return Outcome::failure ("--state " + path + ": a VST3 preset without a readable component state");

        // The size is clamped so that the int cast cannot turn negative.
        if (! KorvelAudioProcessor::isStateBlock (block.data(), (int) std::min (block.size(), (size_t) INT32_MAX)))
            return Outcome::failure ("--state " + path + ": not a Korvel state");

        return {};
    }

    std::string vst3ClassId()
    {
        // The framework's VST3 client names the plug-in's component with two words of its own
        // and the manufacturer and plug-in codes the build declares.
        char id[33];
        // Four eight-digit words fill the 33-byte buffer exactly, terminator included.
        std::snprintf (id, sizeof id, "%08X%08X%08X%08X", 0xABCDEF01u, 0x9182FAEBu,
                       (unsigned) JucePlugin_ManufacturerCode, (unsigned) JucePlugin_PluginCode);
        return id;
    }

    Outcome saveVst3Preset (const std::string& path, const std::vector<char>& block)
    {
        // The header is 4 + 4 + 32 + 8 = 48 bytes, and the list follows the block. For a 100-byte
        // block, the list is at 148 and the file is 176 bytes.
        std::string file = "VST3";
        appendLE (file, presetVersion, 4);
        file += vst3ClassId();
        appendLE (file, headerSize + block.size(), 8);
        file.append (block.begin(), block.end());
        file += "List";
        appendLE (file, 1, 4);
        file += "Comp";
        appendLE (file, headerSize, 8);
        appendLE (file, block.size(), 8);

        const auto failed = [&] (int e) { return Outcome::failure ("--save-preset " + path + ": " + std::strerror (e)); };
        std::string tempPath;
        const int fd = tempfiles::create (path, tempPath);
        if (fd < 0)
            return failed (errno);

        int error = 0;
        // write may take only part of the data; a return of zero without errno counts as EIO, so
        // the loop always ends.
        for (size_t done = 0; done < file.size() && error == 0;)
        {
            const auto n = ::write (fd, file.data() + done, file.size() - done);
            if (n > 0)
                done += (size_t) n;
            else
                error = errno != 0 ? errno : EIO;
        }
        // The data is made durable before the rename, so the destination never holds a partly
        // written preset.
        if (error == 0)
            error = tempfiles::finish (fd);
        ::close (fd);
        if (error == 0)
            error = tempfiles::commit (tempPath, path);
        if (error != 0)
        {
            tempfiles::discard (tempPath);
            return failed (error);
        }
        return {};
    }
}
