#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FormatSamples.h"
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

// To standard output, with -o and in place: the same canonical text, and
// formatting it again changes nothing. Nothing is left behind, neither
// beside the files nor in the temporary directory.
TEST(AgentfileFormatTest, WritesTheCanonicalFormAndIsIdempotent) {
    TempDir dir, scratch;
    const terva_test::RunOptions options{"", {"TMPDIR=" + scratch.path()}};
    const std::string source = dir.file("hand.agent");
    const std::string out = dir.file("out.agent");
    writeFile(source, kHandKept);

    const terva_test::RunResult toStdout = runAgentfile({"format", source}, options);
    EXPECT_EQ(0, toStdout.exitCode);
    EXPECT_EQ(kCanonical, toStdout.out);
    EXPECT_EQ("", toStdout.err);
    EXPECT_EQ(kHandKept, readFile(source));

    const terva_test::RunResult toFile = runAgentfile({"format", source, "-o", out}, options);
    EXPECT_EQ(0, toFile.exitCode);
    EXPECT_EQ("", toFile.out);
    EXPECT_EQ(kCanonical, readFile(out));

    const terva_test::RunResult again = runAgentfile({"format", out}, options);
    EXPECT_EQ(0, again.exitCode);
    EXPECT_EQ(kCanonical, again.out);

    for (int round = 0; round < 2; ++round) {
        const terva_test::RunResult inPlace =
            runAgentfile({"format", "--in-place", source}, options);
        EXPECT_EQ(0, inPlace.exitCode);
        EXPECT_EQ("", inPlace.out);
        EXPECT_EQ(kCanonical, readFile(source));
    }

    EXPECT_EQ((std::vector<std::string>{"hand.agent", "out.agent"}), directoryEntries(dir.path()));
    EXPECT_TRUE(directoryEntries(scratch.path()).empty());
}

// A wildcard is written out as the files it matched, with a warning; the
// result is stable from then on.
TEST(AgentfileFormatTest, WildcardIsWrittenOutWithAWarning) {
    TempDir dir;
    writeFile(dir.file("b.shp"), "");
    writeFile(dir.file("a.shp"), "");
    const std::string source = dir.file("w.agent");
    writeFile(source, agentFileText("format:shape\nrootdir:.\n",
                                    "LayerName:all\n\tdirectory:ROOTDIR\n\t\tFile:*.shp\n"));

    const terva_test::RunResult first = runAgentfile({"format", source});
    EXPECT_EQ(0, first.exitCode);
    EXPECT_EQ(agentFileText("format:shape\nrootdir:.\n",
                            "LayerName:all\n\tdirectory:ROOTDIR\n\t\tFile:a\n\t\tFile:b\n\n"),
              first.out);
    EXPECT_EQ(source +
                  ": warning: layer \"all\": the wildcard is written out as the 2 files it "
                  "matched\n",
              first.err);

    writeFile(source, first.out);
    const terva_test::RunResult second = runAgentfile({"format", source});
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ("", second.err);
}

// --in-place never damages the file: one that fails to load, and one that
// loads but cannot be written back whole (a layer whose wildcard matched
// nothing has no files, which the writer refuses with 108871), keep every
// byte, and no temporary file stays beside them.
TEST(AgentfileFormatTest, InPlaceLeavesFilesThatCannotBeFormattedUntouched) {
    const struct {
        const char* name;
        std::string content;
        std::string err;  // "PATH" stands for the file's path
    } cases[] = {
        {"fails to load",
         agentFileText("format:shape\n", "LayerName:roads\n\tdirectory /d\n\t\tFile:r\n"),
         "PATH:11: 108909: " + TERVAStatusText(108909) + "\n"},
        {"cannot be written whole",
         agentFileText("format:shape\nrootdir:.\n",
                       "LayerName:roads\n\tdirectory:ROOTDIR\n\t\tFile:r.shp\n\n"
                       "LayerName:parks\n\tdirectory:ROOTDIR\n\t\tFile:*.nothing\n") +
             "# kept as it is\n",
         "PATH: warning: layer \"parks\" has no files: its wildcard matched nothing\n"
         "PATH: 108871: " +
             TERVAStatusText(108871) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("map.agent");
        writeFile(path, c.content);
        if (terva_test::kHasFileModes) chmod(path.c_str(), 0640);

        const terva_test::RunResult result = runAgentfile({"format", "--in-place", path});
        EXPECT_EQ(1, result.exitCode);
        EXPECT_EQ("", result.out);
        std::string err = c.err;
        for (size_t at; (at = err.find("PATH")) != std::string::npos;) err.replace(at, 4, path);
        EXPECT_EQ(err, result.err);

        EXPECT_EQ(c.content, readFile(path));
        struct stat info;
        ASSERT_EQ(0, stat(path.c_str(), &info));
        if (terva_test::kHasFileModes) EXPECT_EQ(0640u, info.st_mode & 07777);
        EXPECT_EQ(std::vector<std::string>{"map.agent"}, directoryEntries(dir.path()));
    }
}

TEST(AgentfileFormatTest, InPlaceThroughASymbolicLinkKeepsTheLink) {
    TempDir dir;
    const std::string target = dir.file("real.agent");
    const std::string link = dir.file("link.agent");
    writeFile(target, kHandKept);
    TERVA_SKIP_ON_WINDOWS("symbolic links need a privilege there");
    std::filesystem::create_symlink("real.agent", link);

    const terva_test::RunResult result = runAgentfile({"format", "--in-place", link});
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(kCanonical, readFile(target));
}

TEST(AgentfileFormatTest, FailuresToWrite) {
    TempDir dir;
    const std::string source = dir.file("hand.agent");
    writeFile(source, kHandKept);

    // -o into a directory that does not exist.
    const std::string missing = dir.file("no/such/dir.agent");
    const terva_test::RunResult noDir = runAgentfile({"format", source, "-o", missing});
    EXPECT_EQ(1, noDir.exitCode);
    EXPECT_EQ(missing + ": 108894: " + TERVAStatusText(108894) + ": No such file or directory\n",
              noDir.err);

    // Standard output that cannot take the text, for format and list alike
    // (POSIX: Windows has no device that is always full).
    for (const char* command : {"format", "list"}) {
        if (terva_test::kWindows) break;
        SCOPED_TRACE(command);
        const terva_test::RunResult full =
            runAgentfile({command, source}, terva_test::RunOptions{"/dev/full", {}});
        EXPECT_EQ(1, full.exitCode);
        EXPECT_EQ("agentfile: cannot write to standard output\n", full.err);
    }
    EXPECT_EQ(kHandKept, readFile(source));
    EXPECT_EQ(std::vector<std::string>{"hand.agent"}, directoryEntries(dir.path()));
}
