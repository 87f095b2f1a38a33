#include "player/song/source_file.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace vex {

SrcFileHandle src_file_open(const char* name, int& error, int64_t& size) {
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        // Pipes and character devices have no offsets to read at.
        LARGE_INTEGER bytes;
        if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &bytes)) {
            error = 0;
            size = bytes.QuadPart;
            return reinterpret_cast<SrcFileHandle>(h);
        }
        CloseHandle(h);
        error = SRC_NOT_A_FILE;
        return SRC_NO_FILE;
    }
    // The reason goes the way the POSIX open tells it.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: error = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: error = EACCES; break;
    default: error = EIO; break;
    }
    return SRC_NO_FILE;
}

int64_t src_file_read_at(SrcFileHandle file, int64_t offset, void* destination, int64_t count) {
    HANDLE h = reinterpret_cast<HANDLE>(file);
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low = SetFilePointer(h, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0;
    // One ReadFile takes at most a DWORD; the loader's requests are far smaller.
    const DWORD wanted = static_cast<DWORD>(std::min<int64_t>(count, 0x7FFFFFFF));
    DWORD got = 0;
    if (!ReadFile(h, destination, wanted, &got, nullptr)) return 0;
    return got;
}

void src_file_close(SrcFileHandle file) {
    CloseHandle(reinterpret_cast<HANDLE>(file));
}

} // namespace vex
