#include "Platform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>
#include <shellapi.h>

namespace korvel::render::platform
{
    // argv holds the arguments in the ANSI code page, which cannot spell every file name:
    // they are read again from the UTF-16 command line.
    std::vector<std::string> arguments (int, char**)
    {
        int count = 0;
        wchar_t** wideArgs = CommandLineToArgvW (GetCommandLineW(), &count);
        std::vector<std::string> out;
        for (int i = 1; i < count; ++i)
            out.push_back (std::filesystem::path (wideArgs[i]).u8string());
        LocalFree (wideArgs);
        return out;
    }

    // Windows 10's console draws ANSI escape codes once asked to; older consoles and
    // redirected output get no progress line.
    bool progressTerminal()
    {
        const HANDLE err = GetStdHandle (STD_ERROR_HANDLE);
        DWORD mode = 0;
        return GetConsoleMode (err, &mode)
            && SetConsoleMode (err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT);
    }

    std::string whyUnreadable (const std::string& path)
    {
        const auto w = std::filesystem::u8path (path).wstring();
        struct _stat64 st {};
        if (::_wstat64 (w.c_str(), &st) != 0)
            return std::strerror (errno);
        if ((st.st_mode & _S_IFMT) != _S_IFREG)
            return "not a regular file";
        if (::_waccess (w.c_str(), 4) != 0)
            return std::strerror (errno);
        return {};
    }

    SNDFILE* openSoundFile (const std::string& path, SF_INFO& info)
    {
        return sf_wchar_open (std::filesystem::u8path (path).wstring().c_str(), SFM_READ, &info);
    }
}
