// The file replacement on real targets of every kind, in temporary
// directories: what each rule leaves behind, byte for byte, and that the
// old content survives each failure. Device nodes are made only with the
// null device's numbers (character 1,3) and a block node whose numbers name
// no device, and only as root; tests that need another user run a child
// process as "nobody".

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReplacementTestSupport.h"
#include "TestSupport.h"
#include "fileio/TERVAFileReplacement.h"

using namespace TERVAPP_3_12_0;
using fileio::FileReplacement;
using terva_test::directoryEntries;
using terva_test::readFile;
using terva_test::replaceWith;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Uses lstat, so a symbolic link is reported as itself and not as its target. A path that cannot
// be examined gives st_mode 0, which no existing file has, so tests can compare with 0 to prove
// that nothing is there.
struct stat statOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) info.st_mode = 0;
    return info;
}

// Runs `body` in a child process as nobody:nogroup and returns its exit
// code (or -1 when the child died).
template <typename Body>
int asNobody(Body body) {
    // The child leaves through _exit, which unwinds nothing: the test's TempDir objects stay alive
    // for the parent, and no googletest shutdown runs twice. Expectations failing in the child
    // would not reach the parent, so a body reports through its exit code.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. 99 tells a failed switch apart from the codes of the body.
        if (setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(99);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A macro and not a function, since GTEST_SKIP returns from the function it stands in and has to
// leave the test itself.
#define REQUIRE_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "needs root (device nodes, owners)"

TEST(FileReplacementTest, TemporaryNamesAreHiddenAndFitTheNameLimit) {
    EXPECT_EQ(".town.agent.XXXXXX", FileReplacement::temporaryName("town.agent", 255));
    const std::string longName(255, 'n');
    // The leading dot and the seven characters of ".XXXXXX" take 8 of the 255 bytes, so 247 bytes
    // of the name remain.
    const std::string made = FileReplacement::temporaryName(longName, 255);
    EXPECT_EQ(255u, made.size());
    EXPECT_EQ("." + std::string(247, 'n') + ".XXXXXX", made);
    // A cut never splits a UTF-8 sequence ("é" is two bytes).
    std::string accented(246, 'a');
    // 246 + 2 + 2 = 250 bytes, of which 247 would fit. That cut falls between the two bytes of the
    // accented letter, so the whole letter goes and the result is 254 bytes long.
    accented += "\xC3\xA9zz";
    EXPECT_EQ("." + std::string(246, 'a') + ".XXXXXX",
              FileReplacement::temporaryName(accented, 255));
}

TEST(FileReplacementTest, NewAndRegularFilesAreReplacedAtomicallyKeepingTheirMode) {
    TempDir dir;
    const std::string path = dir.file("a.agent");
    {
        FileReplacement out(path.c_str());
        ASSERT_TRUE(out.isOpen());
        EXPECT_EQ(FileReplacement::Mode::kAtomic, out.mode());
        std::fputs("new", out.stream());
        EXPECT_EQ(0u, statOf(path).st_mode) << "nothing under the name before commit";
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ("new", readFile(path));
    // The set-user-ID bit is included because a new file made under a temporary name would not
    // have it by itself; the mode has to be carried over explicitly.
    ASSERT_EQ(0, chmod(path.c_str(), 04751));
    const ino_t before = statOf(path).st_ino;
    ASSERT_TRUE(replaceWith(path, "second"));
    EXPECT_EQ("second", readFile(path));
    EXPECT_EQ(04751u, statOf(path).st_mode & 07777);
    // The old file still exists while its successor is being written, so the two cannot share an
    // inode number. A different number therefore proves a rename and not an overwrite.
    EXPECT_NE(before, statOf(path).st_ino) << "renamed over";
    // Abandoned: the old content stays, no temporary is left.
    {
        FileReplacement out(path.c_str());
        std::fputs("lost", out.stream());
    }
    EXPECT_EQ("second", readFile(path));
    EXPECT_EQ(std::vector<std::string>{"a.agent"}, directoryEntries(dir.path()));
}

TEST(FileReplacementTest, LongNamesGetATemporaryThatFits) {
    TempDir dir;
    // With the 8 extra bytes of a temporary name this would come to 263, beyond the usual limit of
    // 255 for one directory entry, so the save works only if the name is shortened.
    const std::string path = dir.file(std::string(255, 'x'));
    writeFile(path, "old");
    ASSERT_TRUE(replaceWith(path, "new"));
    EXPECT_EQ("new", readFile(path));
    EXPECT_EQ(1u, directoryEntries(dir.path()).size());
}

TEST(FileReplacementTest, SymbolicLinksAreFollowedAndStay) {
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("real").c_str(), 0755));
    writeFile(dir.file("real/a.agent"), "old");
    // A relative link to a relative link; and a dangling one.
    ASSERT_EQ(0, symlink("real/a.agent", dir.file("first").c_str()));
    // The chain is second, first, real/a.agent. Each relative target counts from the directory of
    // its link, so the final file lies in another directory than the path that was given.
    ASSERT_EQ(0, symlink("first", dir.file("second").c_str()));
    ASSERT_EQ(0, symlink("real/new.agent", dir.file("dangling").c_str()));
    ASSERT_EQ(0, symlink("loop", dir.file("loop").c_str()));

    ASSERT_TRUE(replaceWith(dir.file("second"), "via links"));
    EXPECT_EQ("via links", readFile(dir.file("real/a.agent")));
    EXPECT_TRUE(S_ISLNK(statOf(dir.file("second")).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(dir.file("first")).st_mode));

    // The link's target does not exist yet. The save has to create it in "real" and not put a
    // regular file in the place of the link.
    ASSERT_TRUE(replaceWith(dir.file("dangling"), "created"));
    EXPECT_EQ("created", readFile(dir.file("real/new.agent")));
    EXPECT_TRUE(S_ISLNK(statOf(dir.file("dangling")).st_mode));

    // The link names itself, so resolving it never ends at a file; the refusal carries the
    // system's own error.
    FileReplacement loop(dir.file("loop").c_str());
    EXPECT_FALSE(loop.isOpen());
    EXPECT_EQ(ELOOP, loop.systemError());
    EXPECT_TRUE(S_ISLNK(statOf(dir.file("loop")).st_mode));
}

TEST(FileReplacementTest, HardLinkedFilesAreOverwrittenInPlace) {
    TempDir dir;
    const std::string path = dir.file("a.agent");
    writeFile(path, "an old content that is longer");
    ASSERT_EQ(0, link(path.c_str(), dir.file("b.agent").c_str()));
    // A rename would give only a.agent the new content and leave b.agent with the old. Keeping the
    // inode and its link count of 2 shows that both names still mean one file.
    const ino_t inode = statOf(path).st_ino;
    {
        FileReplacement out(path.c_str());
        ASSERT_TRUE(out.isOpen());
        EXPECT_EQ(FileReplacement::Mode::kInPlace, out.mode());
        // 5 bytes replace 29, so the comparison below also fails if the tail of the old content is
        // not cut off.
        std::fputs("short", out.stream());
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ("short", readFile(dir.file("b.agent"))) << "the other name sees it too";
    EXPECT_EQ(inode, statOf(path).st_ino);
    EXPECT_EQ(2u, statOf(path).st_nlink);
    // Abandoned after writing: the old content comes back from the backup.
    {
        FileReplacement out(path.c_str());
        std::fputs("something else entirely, and long", out.stream());
        // Pushes the text out of the stdio buffer into the shared file, so that there is real
        // damage to undo when the object is destroyed.
        std::fflush(out.stream());
    }
    EXPECT_EQ("short", readFile(path));
    EXPECT_EQ((std::vector<std::string>{"a.agent", "b.agent"}), directoryEntries(dir.path()));
}

TEST(FileReplacementTest, AbandoningAfterASignalRemovesTemporariesAndRestores) {
    TempDir dir;
    writeFile(dir.file("single"), "single old");
    writeFile(dir.file("linked"), "linked old");
    ASSERT_EQ(0, link(dir.file("linked").c_str(), dir.file("other").c_str()));
    // Both replacements stay open together, one for each mode, because the static call below has
    // to deal with every pending one.
    FileReplacement atomic(dir.file("single").c_str());
    FileReplacement inPlace(dir.file("linked").c_str());
    ASSERT_EQ(FileReplacement::Mode::kInPlace, inPlace.mode());
    std::fputs("new new new new", atomic.stream());
    std::fputs("new new new new", inPlace.stream());
    // Only the in-place target is changed before a commit, so this flush makes its restoration
    // necessary; the atomic one keeps its text away from the target in any case.
    std::fflush(inPlace.stream());
    // The three names single, linked and other, plus the two working files.
    ASSERT_EQ(5u, directoryEntries(dir.path()).size()) << "a temporary and a backup beside";

    // The results are checked while both objects still exist, so they come from this call and not
    // from the destructors, which run at the end of the test.
    FileReplacement::abandonAllAfterSignal();
    EXPECT_EQ("single old", readFile(dir.file("single")));
    EXPECT_EQ("linked old", readFile(dir.file("linked")));
    EXPECT_EQ((std::vector<std::string>{"linked", "other", "single"}),
              directoryEntries(dir.path()));
}

TEST(FileReplacementTest, ForeignOwnersAreKept) {
    REQUIRE_ROOT();
    TempDir dir;
    const std::string path = dir.file("theirs.agent");
    writeFile(path, "old");
    ASSERT_EQ(0, chown(path.c_str(), kNobody, kNogroup));
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    ASSERT_TRUE(replaceWith(path, "saved by root"));
    EXPECT_EQ(kNobody, statOf(path).st_uid);
    EXPECT_EQ(kNogroup, statOf(path).st_gid);
    EXPECT_EQ(0640u, statOf(path).st_mode & 07777);

    // A user who may write the file but cannot give it its owner: in place.
    ASSERT_EQ(0, chown(dir.path().c_str(), kNobody, kNogroup));
    // Nobody now owns the directory and could create a temporary there, but cannot give it to
    // root. Renaming it over the file would change the owner, which the check for user 0 would
    // catch.
    const std::string rootsFile = dir.file("roots.agent");
    writeFile(rootsFile, "root's old");
    ASSERT_EQ(0, chmod(rootsFile.c_str(), 0666));
    ASSERT_EQ(0, asNobody([&] { return replaceWith(rootsFile, "by nobody") ? 0 : 1; }));
    EXPECT_EQ("by nobody", readFile(rootsFile));
    EXPECT_EQ(0u, statOf(rootsFile).st_uid);
    EXPECT_EQ(0666u, statOf(rootsFile).st_mode & 07777);
    EXPECT_EQ(2u, directoryEntries(dir.path()).size());
}

TEST(FileReplacementTest, FilesInADirectoryTheSaverCannotWriteAreOverwrittenInPlace) {
    REQUIRE_ROOT();
    TempDir dir;
    TempDir scratch;  // nobody's $TMPDIR, for the backup
    ASSERT_EQ(0, chown(scratch.path().c_str(), kNobody, kNogroup));
    const std::string path = dir.file("a.agent");
    writeFile(path, "old content");
    ASSERT_EQ(0, chown(path.c_str(), kNobody, kNogroup));
    // The directory still belongs to root, so 0755 lets nobody look into it but not create a
    // temporary, although the file itself is nobody's own.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    // Set before the fork, so the child inherits it.
    setenv("TMPDIR", scratch.path().c_str(), 1);
    const int code = asNobody([&] {
        FileReplacement out(path.c_str());
        // 2 means the wrong mode and 1 a failed commit, so the parent's message tells which step
        // went wrong.
        if (out.mode() != FileReplacement::Mode::kInPlace) return 2;
        std::fputs("new", out.stream());
        return out.commit() ? 0 : 1;
    });
    unsetenv("TMPDIR");
    EXPECT_EQ(0, code);
    EXPECT_EQ("new", readFile(path));
    EXPECT_EQ(kNobody, statOf(path).st_uid);
    EXPECT_TRUE(directoryEntries(scratch.path()).empty()) << "the backup is removed";
    EXPECT_EQ(1u, directoryEntries(dir.path()).size());
}

// Runs `body` in a child process with its own mount namespace, in which
// `dir` holds a tmpfs of `kilobytes`; the machine never sees that mount.
template <typename Body>
int onSmallDisk(const std::string& dir, int kilobytes, Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(98);
        // Mounts can be shared between namespaces. Making the whole tree private first keeps the
        // tmpfs below from spreading back to the parent's namespace.
        if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) _exit(98);
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) _exit(98);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fills the file system of `path` up with a file there, then frees
// `freeBytes` of it.
bool fill(const std::string& path, off_t freeBytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    off_t written = 0;
    ssize_t n;
    while ((n = write(fd, block.data(), block.size())) > 0) written += n;
    // errno still belongs to the write that ended the loop, so it must be read before another
    // call. Only a full disk counts as success; other write errors return false. Shortening the
    // file by 8192 bytes gives back two of the blocks written.
    const bool ok = errno == ENOSPC && ftruncate(fd, written - freeBytes) == 0;
    close(fd);
    return ok;
}

TEST(FileReplacementTest, AFullDiskFailsWithItsReasonAndKeepsTheOldContent) {
    REQUIRE_ROOT();
    TempDir dir;
    // 65536 bytes against the 8192 left free, so neither way of saving can succeed.
    const std::string big(64 * 1024, 'n');
    // Each check in the child has its own code from 10 to 17, and 98 is kept for a disk that could
    // not be set up, which skips the test.
    const int code = onSmallDisk(dir.path(), 256, [&] {
        const std::string single = dir.file("single"), linked = dir.file("linked");
        writeFile(single, "single old");
        writeFile(linked, "linked old");
        if (link(linked.c_str(), dir.file("other").c_str()) != 0) return 10;
        // Room for a backup of the small file, not for the new content.
        if (!fill(dir.file("filler"), 8192)) return 11;
        for (const std::string& path : {single, linked}) {
            FileReplacement out(path.c_str());
            if (!out.isOpen()) return 12;
            // The result is ignored on purpose of the check: a short write has to surface in
            // commit(). Each object ends with its turn of the loop, giving its space back before
            // the next path is tried.
            std::fwrite(big.data(), 1, big.size(), out.stream());
            if (out.commit()) return 13;
            if (out.systemError() != ENOSPC) return 14;
            if (out.detail() != std::strerror(ENOSPC)) return 15;
        }
        if (readFile(single) != "single old" || readFile(linked) != "linked old") return 16;
        const std::vector<std::string> left = {"filler", "linked", "other", "single"};
        return directoryEntries(dir.path()) == left ? 0 : 17;
    });
    if (code == 98) GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of its own";
    EXPECT_EQ(0, code);
}

TEST(FileReplacementTest, DevicesAndFifosAreWrittenStraightIntoAndStay) {
    REQUIRE_ROOT();
    TempDir dir;
    const std::string device = dir.file("null"), fifo = dir.file("fifo");
    ASSERT_EQ(0, mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));

    ASSERT_TRUE(replaceWith(device, "into the null device"));
    EXPECT_TRUE(S_ISCHR(statOf(device).st_mode));
    // Same type and same device numbers: the node was written through and not replaced by a
    // regular file.
    EXPECT_EQ(makedev(1, 3), statOf(device).st_rdev);

    // No reader: refused at once, not after waiting for one.
    {
        // A plain open of a FIFO for writing blocks until a reader comes, which would hang the
        // test here.
        FileReplacement out(fifo.c_str());
        EXPECT_FALSE(out.isOpen());
        EXPECT_EQ(FileReplacement::Failure::kNoReader, out.failure());
    }
    // With a reader of our own, which waits a bounded time.
    auto reader = std::async(std::launch::async, [&] {
        // Without blocking, the open succeeds before there is a writer. A read then returns 0 both
        // before a writer comes and after it has closed, so writerSeen tells the two apart: only a
        // 0 after some data ends the loop.
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        std::string got;
        char block[256];
        // Also bounds an early return of the test, since the future from std::async waits for its
        // thread when destroyed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool writerSeen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = read(fd, block, sizeof block);
            if (n > 0) {
                got.append(block, static_cast<size_t>(n));
                writerSeen = true;
            } else if (n == 0 && writerSeen) {
                break;
            } else {
                usleep(1000);
            }
        }
        close(fd);
        return got;
    });
    bool saved = false;
    // At most 1000 attempts with a pause of at least one millisecond, so a reader that never opens
    // the pipe makes the test fail and not hang.
    for (int attempt = 0; attempt < 1000 && !saved; ++attempt) {
        FileReplacement out(fifo.c_str());
        if (out.failure() == FileReplacement::Failure::kNoReader) {
            usleep(1000);  // the reader has not opened it yet
            continue;
        }
        ASSERT_EQ(FileReplacement::Mode::kDirect, out.mode());
        std::fputs("through the pipe", out.stream());
        saved = out.commit();
    }
    EXPECT_TRUE(saved);
    // get() waits until the reader has seen the end of the pipe, so the text is compared only when
    // complete.
    EXPECT_EQ("through the pipe", reader.get());
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_EQ((std::vector<std::string>{"fifo", "null"}), directoryEntries(dir.path()));
}

TEST(FileReplacementTest, BlockDevicesSocketsAndDirectoriesAreRefused) {
    TempDir dir;
    std::vector<std::string> refused = {dir.path()};
    const std::string socketPath = dir.file("socket");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the array, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the directory.
    ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address));
    refused.push_back(socketPath);
    // Major 240 is kept for local use: these numbers name no device here.
    if (geteuid() == 0 && mknod(dir.file("block").c_str(), S_IFBLK | 0600, makedev(240, 77)) == 0)
        refused.push_back(dir.file("block"));
    for (const std::string& path : refused) {
        // Taken before the attempt, so that type and device numbers can show the refusal left the
        // entry as it was.
        const struct stat before = statOf(path);
        FileReplacement out(path.c_str());
        EXPECT_FALSE(out.isOpen()) << path;
        EXPECT_EQ(FileReplacement::Failure::kNotAFile, out.failure()) << path;
        EXPECT_EQ(before.st_mode, statOf(path).st_mode) << path;
        EXPECT_EQ(before.st_rdev, statOf(path).st_rdev) << path;
    }
    close(sock);
}

}  // namespace
