#pragma once

// Replacing the content of a file the way a careful editor does, so that
// no device, link, owner or hard link is lost and the old content survives
// every failure. One component, used by every output of the layer library
// and its sibling libraries and tools (agent files, rendered pictures).
//
// Internal to our build: this header is not installed and its interface may
// change with any release. It is compiled into tervalayer, whose export
// macro makes it reachable from sibling libraries and the tools; link the
// CMake target `terva_fileio` to get the include path and the library.
//
// Use:
//     fileio::FileReplacement out(path);
//     if (!out.isOpen()) ... out.failure(), out.systemError() ...
//     write to out.stream() ...
//     if (!out.commit()) ... same accessors ...
// An object that is destroyed without a successful commit() aborts: the
// target keeps its old content (or, if it did not exist, does not appear).
//
// The rule per kind of target (POSIX; the path's symbolic links are
// followed first, up to 40 of them, relative ones against the directory of
// the link; the links themselves are never touched):
//
//  - No file yet: a temporary file in the target's directory is written,
//    flushed, synced and renamed to the target name (mode 0666 less the
//    umask). Until commit() nothing exists under the target name. The
//    directory is not synced: after a crash soon after commit() the name
//    may be missing (or, for an existing target, name the old content)
//    until the file system's own commit, but never names a partial file.
//  - Regular file whose identity a rename keeps (one link; owner and group
//    are the saver's or can be given to the new file with fchown; the mode
//    can be set with fchmod): replaced atomically as above. The new file
//    gets the old one's owner, group and permission bits (setuid and setgid
//    included); extended attributes and ACLs are not copied. Readers see
//    either the whole old content or the whole new one, also after a crash.
//  - Regular file whose identity a rename would lose (hard links, a
//    foreign owner or group that cannot be kept, a directory the saver
//    cannot write to, a name too long for a temporary beside it):
//    overwritten in place, so that every name, the owner, the group, the
//    mode and the inode stay. Before the first byte is written, the old
//    content is copied to a backup (mode 0600, named like a temporary, in
//    the target's directory or else in $TMPDIR or /tmp) and synced; a file
//    that cannot be read, or whose backup cannot be made whole, is refused
//    untouched. The new content is written over the old one, cut to its
//    length, synced, and then the backup is removed. If writing fails, the
//    old content is copied back from the backup and the backup removed; if
//    even that fails the backup is kept and detail() names it. Readers may
//    see a mix of both contents while the write runs.
//  - Character device (a terminal, the null device) or FIFO: written
//    straight into, no temporary file and no rename; the node stays as it
//    is. The content is gathered in memory and written at commit(). A FIFO
//    is opened without blocking: when no reader has it open, the
//    replacement fails with kNoReader at once instead of waiting.
//  - Block device, socket, directory or any other kind: refused with
//    kNotAFile, never opened for writing.
//
// Temporary and backup names are ".NAME.XXXXXX" (hidden), with NAME cut so
// that the whole fits the file system's name limit (pathconf's
// _PC_NAME_MAX, 255 when unknown).
//
// The rule per kind of target on Windows (no links are followed; the path
// goes to the system as it is):
//
//  - No file yet: a temporary file beside the target, created with
//    CREATE_NEW under a fresh name (hidden while it is written), flushed
//    (FlushFileBuffers) and moved to the target name with MoveFileExA
//    (MOVEFILE_WRITE_THROUGH). It gets no attributes of its own.
//  - Existing file: the same temporary, then ReplaceFileA, which keeps the
//    target's creation time, security (ACLs) and, on NTFS, the alternate
//    data streams that the new content does not have. The hidden, system,
//    archive and not-content-indexed attributes are given to the new
//    content before the replacement, so that they stay whatever
//    ReplaceFileA does with them. Another hard link to the file keeps the
//    old content: Windows has no in-place rule here.
//  - Read-only file: refused untouched with kCannotWrite (EACCES); Windows
//    forbids replacing or deleting such a file, and the attribute is the
//    owner's word.
//  - Directory: refused with kNotAFile.
//  - Device: a name Windows takes for a device (CON, PRN, AUX, NUL,
//    COM1-COM9, LPT1-LPT9 as the last component, in any case, with or
//    without an extension, in any directory; or a "\\.\" path) is written
//    straight into, like a POSIX character device, with no temporary; a
//    device that does not open fails with kCannotWrite.
//  - A path whose temporary would not fit the system's path limit fails
//    with kCannotWrite (ENAMETOOLONG); there is no in-place fallback.
//
// Signals: abandonAllAfterSignal() removes the temporary files of every
// replacement in progress (on POSIX also putting back the old content of
// files being overwritten in place). On POSIX it is async-signal-safe, to
// be called from a signal handler; on Windows it is meant for a console
// control handler (Ctrl+C, Ctrl+Break, the console closed), which runs on a
// thread of its own: a temporary is created and registered, and renamed
// and unregistered, under one lock, so that the handler never misses one.
// A temporary that this process still has open is removed when the
// process ends, and a replacement whose temporary was removed no longer
// commits.
//
// Not thread-safe per object; different objects may be used from
// different threads, but abandonAllAfterSignal() is meant for programs
// whose replacements run on one thread.

#include <cstdio>
#include <memory>
#include <string>

#include "TERVALayerExport.h"

namespace TERVAPP_3_12_0 {
namespace fileio {

class TERVALAYER_EXPORT FileReplacement {
public:
    // How the target is reached (see the rules above).
    enum class Mode {
        kNone,     // not open
        kAtomic,   // temporary file renamed over the target
        kInPlace,  // the file itself overwritten, with a backup
        kDirect,   // character device or FIFO written straight into
    };

    enum class Failure {
        kNone,
        kCannotWrite,  // some call failed: systemError() says which reason
        kNoReader,     // a FIFO that no process has open for reading
        kNotAFile,     // a block device, socket, directory or other kind
    };

    // Opens the replacement of `path` (null or empty fails with
    // kCannotWrite, EINVAL). Nothing at the target changes before commit(),
    // except that an in-place target may already be written while the
    // stream is (its backup is made first).
    explicit FileReplacement(const char* path);
    // Aborts unless committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool isOpen() const { return stream_ != nullptr; }

    // The stream to write the new content to; positionable (fseek to its
    // start works) in every mode. Owned by this object; valid until
    // commit() or abort(). Null when not open.
    FILE* stream() const { return stream_; }

    // Makes the new content the target's. True on success; false leaves
    // the target as it was before (see the in-place rule for the one
    // exception, named by detail()). The stream is gone afterwards either
    // way.
    bool commit();

    // Gives up: removes the temporary file or puts the old content back.
    // Does nothing when not open.
    void abort();

    Mode mode() const { return mode_; }
    Failure failure() const { return failure_; }
    // The errno of the last failing call (0 when none failed, or when the
    // failure is kNoReader or kNotAFile and no call failed).
    int systemError() const { return systemError_; }
    // The operating system's text for systemError(), with any further
    // detail (where a backup was kept); empty when there was no failure.
    std::string detail() const;

    // The path that is written: `path` with its symbolic links followed.
    const std::string& target() const { return target_; }

    // Abandons every replacement in progress in the process (temporary
    // files removed, in-place targets restored from their backups):
    // async-signal-safe on POSIX, callable from any thread on Windows (see
    // "Signals" above). The objects must not be used afterwards except to
    // be destroyed (on Windows commit() then fails with kCannotWrite,
    // EINTR); meant to be followed by the end of the process.
    static void abandonAllAfterSignal();

    // The name of a temporary file for the target file name `base` (no
    // directory) in a directory whose names may have `nameMax` bytes at
    // most: ".BASE.XXXXXX" with BASE cut (never inside a UTF-8 sequence) to
    // fit. The Xs are for mkstemp.
    static std::string temporaryName(const std::string& base, size_t nameMax);

    struct Backend;

private:
    void fail(Failure failure, int error);
    // The end of every backend's commit(): a failure with `error` aborts.
    bool finishCommit(bool ok, int error);

    std::unique_ptr<Backend> backend_;
    FILE* stream_ = nullptr;
    Mode mode_ = Mode::kNone;
    Failure failure_ = Failure::kNone;
    int systemError_ = 0;
    std::string target_;
    std::string keptBackup_;
};

}  // namespace fileio
}  // namespace TERVAPP_3_12_0
