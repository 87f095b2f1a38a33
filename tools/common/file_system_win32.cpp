// The C runtime's _stat64, _access and _mkdir, and Win32 for what it lacks: a file's identity, a
// full name, a rename onto an existing file. Symbolic links are not followed by hand: the system
// opens through them.
#include "tools/common/file_system.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

namespace vex::cli {

namespace {

// The C runtime's stat refuses a directory's name that ends in a separator ("out\").
std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') &&
           path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

// The volume and the index that tell a file, whatever name it is reached by.
bool identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Backup semantics open directories too; no access is asked for, so no sharing is broken.
    const HANDLE h =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

} // namespace

bool ends_directory(char c) {
    return c == '/' || c == '\\' || c == ':';
}

int make_directory(const std::string& path) {
    return _mkdir(path.c_str()) == 0 ? 0 : errno;
}

int file_status(const std::string& path, FileStatus& status) {
    status = {};
    struct _stat64 st;
    if (_stat64(without_trailing_separators(path).c_str(), &st) != 0) return errno;
    const unsigned kind = st.st_mode & _S_IFMT;
    status.type = kind == _S_IFREG   ? FileType::regular
                  : kind == _S_IFDIR ? FileType::directory
                  : kind == _S_IFIFO ? FileType::fifo
                                     : FileType::other;
    status.size = status.type == FileType::regular ? static_cast<uint64_t>(st.st_size) : 0;
    return 0;
}

std::string file_identity(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION i;
    if (!identity(path, i)) return {};
    return std::to_string(i.dwVolumeSerialNumber) + ":" + std::to_string(i.nFileIndexHigh) + ":" +
           std::to_string(i.nFileIndexLow);
}

std::string resolved_path(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n == 0 || n >= sizeof full ? path : std::string(full, n);
}

std::string link_target(const std::string& path, int& error) {
    error = 0;
    return path;
}

int check_writable(const std::string& path) {
    return _access(path.c_str(), 2) == 0 ? 0 : errno; // 2: write; a read-only file is refused
}

int replace_file(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return 0;
    return errno_of(GetLastError());
}

void set_binary_mode(FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

} // namespace vex::cli
