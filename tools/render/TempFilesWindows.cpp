#include "TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <mutex>
#include <random>
#include <vector>

#include <windows.h>

namespace korvel::render::tempfiles
{
    namespace
    {
        std::mutex& lock()
        {
            static std::mutex m;
            return m;
        }

        std::vector<std::wstring>& pending()
        {
            static std::vector<std::wstring> paths;
            return paths;
        }

        void forget (const std::wstring& path)
        {
            auto& p = pending();
            p.erase (std::remove (p.begin(), p.end(), path), p.end());
        }

        // The errno value closest to a Windows error, for the same messages as on other systems.
        int errnoOf (DWORD error)
        {
            switch (error)
            {
                case ERROR_FILE_NOT_FOUND:
                case ERROR_PATH_NOT_FOUND:
                case ERROR_INVALID_DRIVE:       return ENOENT;
                case ERROR_ACCESS_DENIED:
                case ERROR_SHARING_VIOLATION:
                case ERROR_LOCK_VIOLATION:
                case ERROR_WRITE_PROTECT:       return EACCES;
                case ERROR_FILE_EXISTS:
                case ERROR_ALREADY_EXISTS:      return EEXIST;
                case ERROR_DISK_FULL:
                case ERROR_HANDLE_DISK_FULL:    return ENOSPC;
                case ERROR_FILENAME_EXCED_RANGE:
                case ERROR_INVALID_NAME:        return ENAMETOOLONG;
                case ERROR_NOT_SAME_DEVICE:     return EXDEV;
                default:                        return EIO;
            }
        }

        // Six random characters, as mkstemp would choose them.
        std::wstring uniqueSuffix()
        {
            static std::random_device random;
            static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            std::wstring out;
            for (int i = 0; i < 6; ++i)
                out += letters[random() % 62];
            return out;
        }

        BOOL WINAPI onInterrupt (DWORD)
        {
            // Held until the process ends, so no file is renamed half-way through this.
            lock().lock();
            for (const auto& path : pending())
                DeleteFileW (path.c_str());

            // The status Windows' own handler ends with (Wine's ends with 0, as if all went well).
            ExitProcess (STATUS_CONTROL_C_EXIT);
        }
    }

    int create (const std::string& destination, std::string& tempPath)
    {
        const std::filesystem::path dest = std::filesystem::u8path (destination);
        const auto dir = dest.has_parent_path() ? dest.parent_path() : std::filesystem::path (L".");
        const std::wstring stem = L"." + dest.filename().wstring() + L".korvel-";

        std::lock_guard<std::mutex> guard (lock());
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const std::wstring path = (dir / (stem + uniqueSuffix())).wstring();

            // Shared for deletion, so an interruption can remove the file while it is being written.
            const HANDLE handle = CreateFileW (path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE)
            {
                if (const DWORD error = GetLastError(); error != ERROR_FILE_EXISTS)
                {
                    errno = errnoOf (error);
                    return -1;
                }
                continue;
            }

            const int fd = _open_osfhandle ((intptr_t) handle, _O_RDWR | _O_BINARY);
            if (fd < 0)
            {
                CloseHandle (handle);
                DeleteFileW (path.c_str());
                return -1;
            }
            tempPath = std::filesystem::path (path).u8string();
            pending().push_back (path);
            return fd;
        }
        errno = EEXIST;
        return -1;
    }

    int finish (int fd)
    {
        // New files take the folder's permissions on Windows; only the flush is left to do.
        return _commit (fd) == 0 ? 0 : errno;
    }

    void discard (const std::string& tempPath)
    {
        const auto path = std::filesystem::u8path (tempPath).wstring();
        std::lock_guard<std::mutex> guard (lock());
        DeleteFileW (path.c_str());
        forget (path);
    }

    int commit (const std::string& tempPath, const std::string& destination)
    {
        const auto from = std::filesystem::u8path (tempPath).wstring();
        const auto to = std::filesystem::u8path (destination).wstring();
        std::lock_guard<std::mutex> guard (lock());
        if (! MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return errnoOf (GetLastError());
        forget (from);
        return 0;
    }

    // Ctrl-C, Ctrl-Break and the console window closing. A process ended by TerminateProcess
    // gets no say, and leaves its temporary files behind.
    void removeOnInterrupt()
    {
        SetConsoleCtrlHandler (onInterrupt, TRUE);
    }
}
