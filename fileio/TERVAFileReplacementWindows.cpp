// The Windows backend of the file replacement: a temporary file beside the
// target, then ReplaceFileA (an existing file keeps its attributes and
// security) or MoveFileExA (a new file). Directories are refused; names
// that are no disk file (devices such as "NUL" or "CON") are written
// straight into.

#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio/TERVAFileReplacement.h"

namespace TERVAPP_3_12_0 {
namespace fileio {

namespace {

constexpr size_t kStreamBuffer = size_t{1} << 18;
constexpr size_t kNameMax = 255;

// The errno closest to a Windows error code, for systemError().
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string directoryOf(const std::string& path) {
    const size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

struct FileReplacement::Backend {
    std::string temporary;
    std::string backup;  // named for ReplaceFileA, which would otherwise pick a name
    std::unique_ptr<char[]> buffer;
    bool replaceExisting = false;
};

FileReplacement::FileReplacement(const char* path) : backend_(new Backend) {
    if (path == nullptr || *path == '\0') {
        fail(Failure::kCannotWrite, EINVAL);
        return;
    }
    target_ = path;
    Backend& b = *backend_;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        fail(Failure::kNotAFile, 0);
        return;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            // A device name answers without being a file: write straight in.
            stream_ = std::fopen(path, "wb");
            if (stream_ == nullptr) {
                fail(Failure::kCannotWrite, errno);
                return;
            }
            mode_ = Mode::kDirect;
            return;
        }
    }
    b.replaceExisting = attributes != INVALID_FILE_ATTRIBUTES;
    b.temporary = directoryOf(target_) + "\\" + temporaryName(baseOf(target_), kNameMax);
    if (_mktemp_s(&b.temporary[0], b.temporary.size() + 1) != 0) {
        fail(Failure::kCannotWrite, EEXIST);
        b.temporary.clear();
        return;
    }
    const int fd = _open(b.temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
    stream_ = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (stream_ == nullptr) {
        fail(Failure::kCannotWrite, errno);
        if (fd >= 0) _close(fd);
        b.temporary.clear();
        return;
    }
    SetFileAttributesA(b.temporary.c_str(), FILE_ATTRIBUTE_HIDDEN);
    if (b.replaceExisting) {
        b.backup = directoryOf(target_) + "\\" + temporaryName(baseOf(target_), kNameMax);
        if (_mktemp_s(&b.backup[0], b.backup.size() + 1) != 0) b.backup.clear();
    }
    b.buffer.reset(new char[kStreamBuffer]);
    std::setvbuf(stream_, b.buffer.get(), _IOFBF, kStreamBuffer);
    mode_ = Mode::kAtomic;
}

FileReplacement::~FileReplacement() { abort(); }

bool FileReplacement::commit() {
    if (stream_ == nullptr) return false;
    Backend& b = *backend_;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    if (ok && mode_ == Mode::kAtomic && _commit(_fileno(stream_)) != 0) {
        ok = false;
        error = errno;
    }
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        error = errno != 0 ? errno : EIO;
    }
    stream_ = nullptr;
    if (ok && mode_ == Mode::kAtomic) {
        SetFileAttributesA(b.temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        // With a backup name of our own, whatever ReplaceFileA leaves is
        // known: the old content, when a failure left it under the backup
        // name only, goes back to the target name; the backup goes.
        const char* backup = b.backup.empty() ? nullptr : b.backup.c_str();
        const BOOL moved = b.replaceExisting
                               ? ReplaceFileA(target_.c_str(), b.temporary.c_str(), backup,
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                               : MoveFileExA(b.temporary.c_str(), target_.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!moved) {
            ok = false;
            error = errnoOf(GetLastError());
            if (backup != nullptr && GetFileAttributesA(target_.c_str()) == INVALID_FILE_ATTRIBUTES)
                MoveFileExA(backup, target_.c_str(), MOVEFILE_WRITE_THROUGH);
        } else {
            b.temporary.clear();
        }
        if (backup != nullptr) DeleteFileA(backup);
        b.backup.clear();
    }
    return finishCommit(ok, error);
}

void FileReplacement::abort() {
    Backend& b = *backend_;
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!b.temporary.empty()) {
        SetFileAttributesA(b.temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(b.temporary.c_str());
    }
    b.temporary.clear();
    mode_ = Mode::kNone;
}

// Console control handlers run on a thread of their own and may delete
// files; the process keeps no list of its replacements for them yet.
void FileReplacement::abandonAllAfterSignal() {}

}  // namespace fileio
}  // namespace TERVAPP_3_12_0

#endif  // _WIN32
