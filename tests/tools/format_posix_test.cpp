// "agentfile format" on what only POSIX systems have: symbolic and hard
// links, FIFOs and device nodes as targets, the file size limit, a full
// disk and signals. Not built for Windows (tests/tools/CMakeLists.txt).

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FormatSamples.h"
#include "ShellRunner.h"
#include "TERVAStatusText.h"
#include "ToolRunner.h"

using format_samples::kCanonical;
using format_samples::kHandKept;
using terva_test::agentFileText;
using terva_test::directoryEntries;
using terva_test::readFile;
using terva_test::runAgentfile;
using terva_test::TempDir;
using terva_test::writeFile;
using TERVAPP_3_12_0::TERVAStatusText;

namespace {

// An agent file of `layers` layers, about 60 bytes each.
std::string manyLayers(int layers) {
    std::string blocks;
    for (int i = 0; i < layers; ++i)
        blocks += "LayerName:layer" + std::to_string(i) + "\n\tdirectory:/data\n\t\tFile:f" +
                  std::to_string(i) + "\n";
    return agentFileText("format:shape\n", blocks);
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

}  // namespace

// -o follows links and never replaces what is not a regular file; a link,
// a hard link, a device node and a FIFO stay what they are.
TEST(AgentfileFormatTest, OutputTargetsKeepTheirIdentity) {
    TempDir dir;
    const std::string source = dir.file("hand.agent");
    writeFile(source, kHandKept);
    writeFile(dir.file("real.agent"), "old");
    ASSERT_EQ(0, symlink("real.agent", dir.file("link.agent").c_str()));
    ASSERT_EQ(0, link(dir.file("real.agent").c_str(), dir.file("hard.agent").c_str()));
    ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0600));
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));

    const terva_test::RunResult viaLink =
        runAgentfile({"format", source, "-o", dir.file("link.agent")});
    EXPECT_EQ(0, viaLink.exitCode) << viaLink.err;
    EXPECT_TRUE(S_ISLNK(statOf(dir.file("link.agent")).st_mode));
    EXPECT_EQ(kCanonical, readFile(dir.file("hard.agent"))) << "written in place: one file";
    EXPECT_EQ(2u, statOf(dir.file("real.agent")).st_nlink);

    const struct {
        const char* target;
        long code;
    } refused[] = {{"fifo", 108933}, {"sub", 108934}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.target);
        const terva_test::RunResult result =
            runAgentfile({"format", source, "-o", dir.file(c.target)});
        EXPECT_EQ(1, result.exitCode);
        EXPECT_EQ(dir.file(c.target) + ": " + std::to_string(c.code) + ": " +
                      TERVAStatusText(c.code) + ": " +
                      (c.code == 108933 ? "no process reads the pipe"
                                        : "a directory, block device or socket is never written") +
                      "\n",
                  result.err);
    }
    EXPECT_TRUE(S_ISFIFO(statOf(dir.file("fifo")).st_mode));

    if (geteuid() == 0) {
        ASSERT_EQ(0, mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)));
        EXPECT_EQ(0, runAgentfile({"format", source, "-o", dir.file("null")}).exitCode);
        EXPECT_TRUE(S_ISCHR(statOf(dir.file("null")).st_mode));
        EXPECT_EQ(makedev(1, 3), statOf(dir.file("null")).st_rdev);
    }
    EXPECT_EQ(kHandKept, readFile(source));
    EXPECT_EQ((std::vector<std::string>{"fifo", "hand.agent", "hard.agent", "link.agent",
                                        "real.agent", "sub"}),
              [&] {
                  auto names = directoryEntries(dir.path());
                  names.erase(std::remove(names.begin(), names.end(), "null"), names.end());
                  return names;
              }());
}

// A save that runs into the file size limit or a full disk fails with the
// system's reason; the old file keeps every byte and nothing is left.
TEST(AgentfileFormatTest, OverSizeAndFullDiskSavesFailWithTheirReason) {
    TempDir dir;
    const std::string source = dir.file("big.agent");
    writeFile(source, manyLayers(1000));
    writeFile(dir.file("out.agent"), "old");

    const terva_test::RunResult limited = terva_test::runShell(
        "ulimit -f 8; exec " AGENTFILE_TOOL " format " + source + " -o " + dir.file("out.agent"));
    EXPECT_EQ(1, limited.exitCode);
    EXPECT_EQ(dir.file("out.agent") + ": 108894: " + TERVAStatusText(108894) + ": File too large\n",
              limited.err);
    EXPECT_EQ("old", readFile(dir.file("out.agent")));
    EXPECT_EQ((std::vector<std::string>{"big.agent", "out.agent"}), directoryEntries(dir.path()));

    if (geteuid() != 0) GTEST_SKIP() << "a tmpfs of its own needs root";
    // A 16 KiB tmpfs seen only inside the tool's own mount namespace; the
    // script lists what the tool left there.
    const std::string disk = dir.file("disk");
    ASSERT_EQ(0, mkdir(disk.c_str(), 0755));
    const terva_test::RunResult full = terva_test::runShell(
        "unshare --mount --propagation private sh -c \"mount -t tmpfs -o size=16k tmpfs " + disk +
        " || exit 98; echo old >" + disk + "/out.agent; " AGENTFILE_TOOL " format " + source +
        " -o " + disk + "/out.agent; code=\\$?; ls -A " + disk + "; cat " + disk +
        "/out.agent; exit \\$code\"");
    if (full.exitCode == 98) GTEST_SKIP() << "cannot mount a tmpfs here: " << full.err;
    EXPECT_EQ(1, full.exitCode);
    EXPECT_EQ(
        disk + "/out.agent: 108894: " + TERVAStatusText(108894) + ": No space left on device\n",
        full.err);
    EXPECT_EQ("out.agent\nold\n", full.out);
    EXPECT_TRUE(directoryEntries(disk).empty()) << "the machine never saw the mount";
}

// Terminated while it saves, the tool leaves no temporary file and the
// target whole (its old content, or the new one when the save was done
// first): a single target is only ever renamed over, a hard-linked one gets
// its old content back from its backup. The script waits (a bounded number
// of polls) until the temporary or the backup beside the target exists,
// then sends SIGTERM.
TEST(AgentfileFormatTest, ATerminatedSaveLeavesNoTemporaryAndNoHalfFile) {
    TempDir dir;
    const std::string source = dir.file("big.agent");
    writeFile(source, manyLayers(40000));
    const terva_test::RunResult canonical = runAgentfile({"format", source});
    ASSERT_EQ(0, canonical.exitCode);
    const std::string out = dir.file("out.agent");
    const std::string script = AGENTFILE_TOOL " format " + source + " -o " + out +
                               " & pid=$!; for i in $(seq 20000); do set -- " + dir.path() +
                               "/.out.agent.??????; if [ -e \"$1\" ]; then break; fi; done; "
                               "kill -TERM $pid 2>/dev/null; wait $pid";
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked target (in place)" : "single target (atomic)");
        int terminated = 0;
        for (int round = 0; round < 5; ++round) {
            writeFile(out, "old");
            if (linked) ASSERT_EQ(0, link(out.c_str(), dir.file("other").c_str()));
            const terva_test::RunResult run = terva_test::runShell(script);
            terminated += run.exitCode == 128 + SIGTERM ? 1 : 0;
            const std::string now = readFile(out);
            EXPECT_TRUE(now == "old" || now == canonical.out) << "round " << round;
            const std::vector<std::string> expected =
                linked ? std::vector<std::string>{"big.agent", "other", "out.agent"}
                       : std::vector<std::string>{"big.agent", "out.agent"};
            EXPECT_EQ(expected, directoryEntries(dir.path())) << "round " << round;
            if (linked) EXPECT_TRUE(now == readFile(dir.file("other")));
            if (linked) ASSERT_EQ(0, unlink(dir.file("other").c_str()));
        }
        EXPECT_GT(terminated, 0) << "no round stopped the tool before it was done";
    }
}

// Standard output is written straight, into a pipe too: no file is made on
// the way, so a temporary directory that does not exist is no hindrance.
TEST(AgentfileFormatTest, StandardOutputIsWrittenStraightIntoAPipe) {
    TempDir dir;
    const std::string source = dir.file("hand.agent");
    writeFile(source, kHandKept);
    const terva_test::RunResult piped = terva_test::runShell(
        "TMPDIR=" + dir.file("missing") + " " AGENTFILE_TOOL " format " + source + " | cat");
    EXPECT_EQ(0, piped.exitCode);
    EXPECT_EQ(kCanonical, piped.out);
    EXPECT_EQ("", piped.err);
}
