// The Windows backend of the file replacement: the rules per kind of target
// that TERVAFileReplacement.h states, on CreateFileA/ReplaceFileA.

#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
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
constexpr int kNameAttempts = 100;

// The attributes an existing target passes on to its new content; the
// read-only one is never met (such targets are refused).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The errno closest to a Windows error code, for systemError().
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\:"); }

std::string baseOf(const std::string& path) {
    const size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name of the form temporaryName() gives, in the directory of `target`.
std::string besideTarget(const std::string& target) {
    const size_t slash = lastSeparator(target);
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return directory + FileReplacement::temporaryName(baseOf(target), kNameMax);
}

// Whether Windows takes `path` for a device rather than a disk file: a
// "\\.\" path, or a last component that is one of the reserved names
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9), in any case, alone or with an
// extension and trailing blanks, in any directory.
bool namesADevice(const std::string& path) {
    if (path.size() >= 4 && (path[0] == '\\' || path[0] == '/') &&
        (path[1] == '\\' || path[1] == '/') && path[2] == '.' &&
        (path[3] == '\\' || path[3] == '/'))
        return true;
    std::string stem = baseOf(path);
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// Replacements in progress, for abandonAllAfterSignal, which runs on a
// console control handler's own thread. A temporary file is created and
// registered under the lock, and renamed (or removed) and unregistered under
// it, so that the handler finds every temporary that exists and never one
// that is being renamed.
SRWLOCK gLock = SRWLOCK_INIT;
constexpr int kSlots = 64;
FileReplacement::Backend* gActive[kSlots];

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&gLock); }
    ~Locked() { ReleaseSRWLockExclusive(&gLock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// A fresh name for the template `path` (its last six characters are Xs).
void fillName(std::string& path, unsigned attempt) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    unsigned long long bits = static_cast<unsigned long long>(counter.QuadPart) ^
                              (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                              (attempt * 0x9E3779B97F4A7C15ULL);
    for (size_t i = path.size() - 6; i < path.size(); ++i) {
        bits = bits * 6364136223846793005ULL + 1442695040888963407ULL;
        path[i] = kLetters[(bits >> 33) % (sizeof kLetters - 1)];
    }
}

}  // namespace

struct FileReplacement::Backend {
    std::string temporary;
    std::string backup;  // named for ReplaceFileA, which would otherwise pick a name
    std::unique_ptr<char[]> buffer;
    bool replaceExisting = false;
    bool registered = false;
    bool abandoned = false;  // the temporary was removed after a signal

    // Creates the temporary beside `target` with a name of its own
    // (CREATE_NEW: never a file that exists) and registers it; the handle is
    // shared for deletion, so that a signal can remove it while it is open.
    HANDLE createTemporary(const std::string& target, DWORD& error) {
        const Locked locked;
        const std::string model = besideTarget(target);
        HANDLE handle = INVALID_HANDLE_VALUE;
        error = 0;
        for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
            temporary = model;
            fillName(temporary, attempt);
            handle = CreateFileA(temporary.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (handle != INVALID_HANDLE_VALUE) break;
            error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
        }
        if (handle == INVALID_HANDLE_VALUE) {
            temporary.clear();
            return handle;
        }
        for (Backend*& slot : gActive) {
            if (slot != nullptr) continue;
            slot = this;
            registered = true;
            break;
        }
        // All slots busy: this replacement is not cleaned up after a signal.
        return handle;
    }

    // With the lock held.
    void unregister() {
        if (!registered) return;
        for (Backend*& slot : gActive)
            if (slot == this) slot = nullptr;
        registered = false;
    }

    // With the lock held.
    void removeTemporary() {
        if (!temporary.empty() && !abandoned) {
            SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(temporary.c_str());
        }
        temporary.clear();
        unregister();
    }
};

FileReplacement::FileReplacement(const char* path) : backend_(new Backend) {
    if (path == nullptr || *path == '\0') {
        fail(Failure::kCannotWrite, EINVAL);
        return;
    }
    target_ = path;
    Backend& b = *backend_;
    if (namesADevice(target_)) {
        stream_ = std::fopen(path, "wb");
        if (stream_ == nullptr) {
            fail(Failure::kCannotWrite, errno != 0 ? errno : EIO);
            return;
        }
        mode_ = Mode::kDirect;
        return;
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            fail(Failure::kNotAFile, 0);
            return;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            fail(Failure::kCannotWrite, EACCES);
            return;
        }
    }
    b.replaceExisting = attributes != INVALID_FILE_ATTRIBUTES;

    DWORD error = 0;
    const HANDLE handle = b.createTemporary(target_, error);
    if (handle == INVALID_HANDLE_VALUE) {
        fail(Failure::kCannotWrite, errnoOf(error));
        return;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    stream_ = fd >= 0 ? _fdopen(fd, "w+b") : nullptr;
    if (stream_ == nullptr) {
        fail(Failure::kCannotWrite, errno != 0 ? errno : EIO);
        if (fd >= 0) _close(fd);
        const Locked locked;
        b.removeTemporary();
        return;
    }
    if (b.replaceExisting) {
        b.backup = besideTarget(target_);
        fillName(b.backup, kNameAttempts);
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
        const Locked locked;
        if (b.abandoned) {
            ok = false;
            error = EINTR;
        }
        // The new content takes the target's attributes (hidden, system)
        // itself, whatever the call below passes on.
        const DWORD old = b.replaceExisting ? GetFileAttributesA(target_.c_str()) : 0;
        const DWORD kept = old != INVALID_FILE_ATTRIBUTES ? old & kKeptAttributes : 0;
        if (ok) SetFileAttributesA(b.temporary.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
        // With a backup name of our own, whatever ReplaceFileA leaves is
        // known: the old content, when a failure left it under the backup
        // name only, goes back to the target name; the backup goes.
        const char* backup = b.backup.empty() ? nullptr : b.backup.c_str();
        const BOOL moved = !ok ? FALSE
                           : b.replaceExisting
                               ? ReplaceFileA(target_.c_str(), b.temporary.c_str(), backup,
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                               : MoveFileExA(b.temporary.c_str(), target_.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (ok && !moved) {
            ok = false;
            error = errnoOf(GetLastError());
            if (backup != nullptr && GetFileAttributesA(target_.c_str()) == INVALID_FILE_ATTRIBUTES)
                MoveFileExA(backup, target_.c_str(), MOVEFILE_WRITE_THROUGH);
        }
        if (moved) {
            b.temporary.clear();
            b.unregister();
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
    {
        const Locked locked;
        b.removeTemporary();
    }
    mode_ = Mode::kNone;
}

void FileReplacement::abandonAllAfterSignal() {
    const Locked locked;
    for (Backend*& slot : gActive) {
        if (slot == nullptr) continue;
        // Open in this process: the name goes when the last handle closes
        // (at the latest when the process ends), and no rename finds it.
        SetFileAttributesA(slot->temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(slot->temporary.c_str());
        slot->abandoned = true;
        slot->registered = false;
        slot = nullptr;
    }
}

}  // namespace fileio
}  // namespace TERVAPP_3_12_0

#endif  // _WIN32
