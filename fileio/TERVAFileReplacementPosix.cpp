// The POSIX backend of the file replacement: the rules per kind of target
// that TERVAFileReplacement.h states, on open/rename/fchown.

#if !defined(_WIN32)

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio/TERVAFileReplacement.h"

namespace TERVAPP_3_12_0 {
namespace fileio {

namespace {

constexpr int kMaxLinks = 40;
constexpr size_t kStreamBuffer = size_t{1} << 18;

// ----- Replacements in progress, for abandonAllAfterSignal -----------------
//
// A slot is claimed (kBuilding), filled, and only then published
// (kActive), as soon as the file it names exists; a signal handler touches
// active slots only. The owner takes a slot back (kFree) only once the file
// is gone (removed, or renamed to the target), and before it changes what
// the slot points to: no file of ours exists unregistered. An active slot's
// file is removed after a signal; while `restore` is set (from the moment
// the backup is complete until the new content is), the target is first
// given the backup's content back.

enum SlotState : int { kFree = 0, kBuilding = 1, kActive = 2 };

struct SignalSlot {
    std::atomic<int> state{kFree};
    std::atomic<bool> restore{false};
    const char* path = nullptr;  // the temporary (atomic) or the backup (in place)
    int targetFd = -1;           // with restore: the target, its backup, the old size
    int backupFd = -1;
    off_t oldSize = 0;
};

constexpr int kSlots = 64;
SignalSlot gSlots[kSlots];

// Writes all of `size` bytes; false on any failure. Async-signal-safe.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the first `size` bytes of `from` over `to` and cuts `to` to that
// length. Async-signal-safe: used by abandonAllAfterSignal too.
bool copyContent(int from, int to, off_t size) {
    if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return false;
    char block[8192];
    off_t done = 0;
    while (done < size) {
        const size_t want = size - done < static_cast<off_t>(sizeof block)
                                ? static_cast<size_t>(size - done)
                                : sizeof block;
        const ssize_t n = ::read(from, block, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!writeAll(to, block, static_cast<size_t>(n))) return false;
        done += n;
    }
    return ::ftruncate(to, size) == 0 && ::fsync(to) == 0;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the symbolic links that `path` itself names, not those of its
// directories (the system follows those). False with `error` set on a loop
// or a link that cannot be read; a path naming nothing ends the walk.
bool followLinks(std::string& path, int& error) {
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        if (hops == kMaxLinks) {
            error = ELOOP;
            return false;
        }
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), &link[0], link.size());
        if (n < 0) {
            error = errno;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        path = link[0] == '/' ? link : directoryOf(path) + "/" + link;
    }
}

size_t nameMaxOf(const std::string& directory) {
    const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// A new file named after `base` in `directory` ("" on failure, `error`
// set), mode 0600, opened read/write.
int makeTemporary(const std::string& directory, const std::string& base, std::string& path,
                  int& error) {
    path = directory + "/" + FileReplacement::temporaryName(base, nameMaxOf(directory));
    const int fd = ::mkostemp(&path[0], O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        path.clear();
    }
    return fd;
}

// Holds back the delivery of signals to this thread while it lives, so that
// a file is created and registered for clean-up as one step.
class SignalsHeldBack {
public:
    SignalsHeldBack() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t saved_;
};

// The temporary file's stream. On Linux every kWritebackStep bytes written
// are handed to the kernel's writeback at once (sync_file_range, which does
// not wait), so that the disk writes while the content is still being made
// and the sync at commit() finds most of it there already; elsewhere a
// plain stream on the descriptor.
#if defined(__linux__)
constexpr off_t kWritebackStep = off_t{1} << 22;

struct TemporaryStream {
    int fd;
    off_t started = 0;  // everything before it is on its way to the disk
    off_t end = 0;      // the end of what was written
};

ssize_t readTemporary(void* cookie, char* data, size_t size) {
    const ssize_t n = ::read(static_cast<TemporaryStream*>(cookie)->fd, data, size);
    return n < 0 ? -1 : n;
}

ssize_t writeTemporary(void* cookie, const char* data, size_t size) {
    auto& stream = *static_cast<TemporaryStream*>(cookie);
    if (!writeAll(stream.fd, data, size)) return 0;  // errno says why
    const off_t at = ::lseek(stream.fd, 0, SEEK_CUR);
    if (at > stream.end) stream.end = at;
    if (stream.end - stream.started >= kWritebackStep) {
        ::sync_file_range(stream.fd, stream.started, stream.end - stream.started,
                          SYNC_FILE_RANGE_WRITE);
        stream.started = stream.end;
    }
    return static_cast<ssize_t>(size);
}

int seekTemporary(void* cookie, off64_t* offset, int whence) {
    const off_t at = ::lseek(static_cast<TemporaryStream*>(cookie)->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int closeTemporary(void* cookie) {
    auto* stream = static_cast<TemporaryStream*>(cookie);
    const int result = ::close(stream->fd);
    delete stream;
    return result;
}

// Takes `fd` over (also when it fails: then it is closed).
FILE* temporaryStream(int fd) {
    auto* cookie = new TemporaryStream{fd};
    FILE* stream = ::fopencookie(cookie, "w+b",
                                 {readTemporary, writeTemporary, seekTemporary, closeTemporary});
    if (stream == nullptr) {
        const int error = errno;
        closeTemporary(cookie);
        errno = error;
    }
    return stream;
}
#else
FILE* temporaryStream(int fd) {
    FILE* stream = ::fdopen(fd, "w+b");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}
#endif

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

struct FileReplacement::Backend {
    std::string temporary;  // atomic: the file renamed at commit
    std::string backup;     // in place: the copy of the old content
    int temporaryFd = -1;   // atomic: the temporary's, owned by the stream
    int targetFd = -1;      // in place and direct
    int backupFd = -1;
    off_t oldSize = 0;
    char* memory = nullptr;  // direct: the content gathered by the stream
    size_t memorySize = 0;
    std::unique_ptr<char[]> buffer;
    SignalSlot* slot = nullptr;

    ~Backend() {
        release();
        if (targetFd >= 0) ::close(targetFd);
        if (backupFd >= 0) ::close(backupFd);
        std::free(memory);
    }

    // Registers the file at `path` (which must stay unchanged until
    // release) for removal after a signal.
    void publish(const std::string& path) {
        for (SignalSlot& candidate : gSlots) {
            int expected = kFree;
            if (!candidate.state.compare_exchange_strong(expected, kBuilding)) continue;
            candidate.restore.store(false);
            candidate.path = path.c_str();
            candidate.state.store(kActive);
            slot = &candidate;
            return;
        }
        // All slots busy: this replacement is not cleaned up after a signal.
    }

    // From now on a signal also puts the old content back into the target.
    void armRestore() {
        if (slot == nullptr) return;
        slot->targetFd = targetFd;
        slot->backupFd = backupFd;
        slot->oldSize = oldSize;
        slot->restore.store(true);
    }

    void disarmRestore() {
        if (slot != nullptr) slot->restore.store(false);
    }

    void release() {
        if (slot != nullptr) slot->state.store(kFree);
        slot = nullptr;
    }

    // makeTemporary, with the new file registered for removal after a
    // signal before any signal can be handled.
    int makeRegisteredTemporary(const std::string& directory, const std::string& base,
                                std::string& path, int& error) {
        const SignalsHeldBack heldBack;
        const int fd = makeTemporary(directory, base, path, error);
        if (fd >= 0) publish(path);
        return fd;
    }

    void bufferStream(FILE* stream) {
        // Records come in blocks of a few hundred bytes; a large buffer
        // turns them into few large writes.
        buffer.reset(new char[kStreamBuffer]);
        std::setvbuf(stream, buffer.get(), _IOFBF, kStreamBuffer);
    }
};

FileReplacement::FileReplacement(const char* path) : backend_(new Backend) {
    if (path == nullptr || *path == '\0') {
        fail(Failure::kCannotWrite, EINVAL);
        return;
    }
    target_ = path;
    int error = 0;
    if (!followLinks(target_, error)) {
        fail(Failure::kCannotWrite, error);
        return;
    }
    const std::string directory = directoryOf(target_);
    const std::string base = baseOf(target_);
    Backend& b = *backend_;

    struct stat info;
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        fail(Failure::kCannotWrite, errno);
        return;
    }
    if (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        const bool fifo = S_ISFIFO(info.st_mode);
        b.targetFd =
            ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
        if (b.targetFd < 0) {
            if (fifo && errno == ENXIO)
                fail(Failure::kNoReader, 0);
            else
                fail(Failure::kCannotWrite, errno);
            return;
        }
        struct stat opened;
        if (::fstat(b.targetFd, &opened) != 0 ||
            (!S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode))) {
            fail(Failure::kNotAFile, 0);  // replaced by something else meanwhile
            return;
        }
        if (fifo) ::fcntl(b.targetFd, F_SETFL, ::fcntl(b.targetFd, F_GETFL) & ~O_NONBLOCK);
        stream_ = ::open_memstream(&b.memory, &b.memorySize);
        if (stream_ == nullptr) {
            fail(Failure::kCannotWrite, errno);
            return;
        }
        mode_ = Mode::kDirect;
        return;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        fail(Failure::kNotAFile, 0);
        return;
    }
    if (base.empty()) {  // "dir/" naming nothing yet
        fail(Failure::kCannotWrite, EISDIR);
        return;
    }

    // Atomic, when the rename keeps what the target is.
    if (!exists || info.st_nlink == 1) {
        const int fd = b.makeRegisteredTemporary(directory, base, b.temporary, error);
        bool kept = fd >= 0;
        if (kept && exists) {
            struct stat made;
            kept = ::fstat(fd, &made) == 0;
            if (kept && (made.st_uid != info.st_uid || made.st_gid != info.st_gid))
                kept = ::fchown(fd, info.st_uid, info.st_gid) == 0;
            // After fchown, which clears setuid and setgid.
            kept = kept && ::fchmod(fd, info.st_mode & 07777) == 0;
        } else if (kept) {
            kept = ::fchmod(fd, 0666 & ~currentUmask()) == 0;
        }
        if (!kept && fd >= 0) error = errno;
        if (kept) {
            b.temporaryFd = fd;
            stream_ = temporaryStream(fd);  // owns fd from here on
            kept = stream_ != nullptr;
            if (!kept) error = errno;
        } else if (fd >= 0) {
            ::close(fd);
        }
        if (kept) {
            b.bufferStream(stream_);
            mode_ = Mode::kAtomic;
            return;
        }
        if (!b.temporary.empty()) ::unlink(b.temporary.c_str());
        b.release();
        b.temporary.clear();
        if (!exists) {
            fail(Failure::kCannotWrite, error);
            return;
        }
    }

    // In place, with a synced backup of the old content first.
    b.targetFd = ::open(target_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (b.targetFd < 0 || ::fstat(b.targetFd, &opened) != 0) {
        fail(Failure::kCannotWrite, errno);
        return;
    }
    if (!S_ISREG(opened.st_mode)) {
        fail(Failure::kNotAFile, 0);
        return;
    }
    b.oldSize = opened.st_size;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string places[] = {directory, tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp",
                                  "/tmp"};
    for (const std::string& place : places) {
        b.backupFd = b.makeRegisteredTemporary(place, base, b.backup, error);
        if (b.backupFd < 0) continue;
        if (copyContent(b.targetFd, b.backupFd, b.oldSize)) break;
        error = errno != 0 ? errno : EIO;
        ::unlink(b.backup.c_str());
        b.release();
        ::close(b.backupFd);
        b.backupFd = -1;
        b.backup.clear();
    }
    if (b.backupFd < 0) {
        fail(Failure::kCannotWrite, error);
        return;
    }
    b.armRestore();
    const int streamFd = ::dup(b.targetFd);
    stream_ = streamFd >= 0 ? ::fdopen(streamFd, "r+b") : nullptr;
    if (stream_ == nullptr) {
        fail(Failure::kCannotWrite, errno);
        if (streamFd >= 0) ::close(streamFd);
        abort();
        return;
    }
    std::rewind(stream_);
    b.bufferStream(stream_);
    mode_ = Mode::kInPlace;
}

FileReplacement::~FileReplacement() { abort(); }

bool FileReplacement::commit() {
    if (stream_ == nullptr) return false;
    Backend& b = *backend_;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    const auto failWith = [&](int code) {
        if (error == 0) error = code != 0 ? code : EIO;
        ok = false;
    };

    switch (mode_) {
        case Mode::kAtomic:
            if (ok && ::fsync(b.temporaryFd) != 0) failWith(errno);
            if (std::fclose(stream_) != 0 && ok) failWith(errno);
            stream_ = nullptr;
            if (ok && ::rename(b.temporary.c_str(), target_.c_str()) != 0) failWith(errno);
            // The directory is not synced: the rename reaches the disk with
            // the file system's next commit, the content already being
            // there, so that a crash finds one content or the other whole.
            if (ok) {
                b.release();
                b.temporary.clear();
            }
            break;
        case Mode::kInPlace: {
            const off_t length = ok ? ::ftello(stream_) : 0;
            if (ok && length < 0) failWith(errno);
            if (std::fclose(stream_) != 0 && ok) failWith(errno);
            stream_ = nullptr;
            if (ok && ::ftruncate(b.targetFd, length) != 0) failWith(errno);
            if (ok && ::fsync(b.targetFd) != 0) failWith(errno);
            if (ok) {
                // The new content is whole: a signal from here on only
                // removes the backup, which stays registered until it is gone.
                b.disarmRestore();
                ::unlink(b.backup.c_str());
                b.release();
                b.backup.clear();
            }
            break;
        }
        case Mode::kDirect:
            if (std::fclose(stream_) != 0 && ok) failWith(errno);
            stream_ = nullptr;
            if (ok && !writeAll(b.targetFd, b.memory, b.memorySize)) failWith(errno);
            if (::close(b.targetFd) != 0 && ok) failWith(errno);
            b.targetFd = -1;
            break;
        case Mode::kNone:
            break;
    }
    return finishCommit(ok, error);
}

void FileReplacement::abort() {
    Backend& b = *backend_;
    if (stream_ != nullptr) std::fclose(stream_);  // what it still holds is dropped below
    stream_ = nullptr;
    // The slot stays until the file is gone, so that a signal meanwhile
    // finishes the work (removing it, or restoring from the backup again).
    if (!b.temporary.empty()) ::unlink(b.temporary.c_str());
    bool restored = true;
    if (!b.backup.empty()) {
        restored = copyContent(b.backupFd, b.targetFd, b.oldSize);
        if (restored) ::unlink(b.backup.c_str());
    }
    b.release();
    if (!restored) keptBackup_ = b.backup;
    b.temporary.clear();
    b.backup.clear();
    mode_ = Mode::kNone;
}

void FileReplacement::abandonAllAfterSignal() {
    const int saved = errno;
    for (SignalSlot& slot : gSlots) {
        if (slot.state.load() != kActive) continue;
        if (!slot.restore.load() || copyContent(slot.backupFd, slot.targetFd, slot.oldSize))
            ::unlink(slot.path);
        slot.state.store(kFree);
    }
    errno = saved;
}

}  // namespace fileio
}  // namespace TERVAPP_3_12_0

#endif  // !_WIN32
