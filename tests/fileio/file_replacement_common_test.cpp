// The file replacement's rules that hold on every platform, through
// whichever backend the platform has: a new or an existing file gets the
// whole new content at commit() and keeps the old one otherwise, with no
// temporary file left behind; a directory is refused.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReplacementTestSupport.h"
#include "TestSupport.h"
#include "fileio/TERVAFileReplacement.h"

using terva_test::directoryEntries;
using terva_test::readFile;
using terva_test::TempDir;
using terva_test::writeFile;
using TERVAPP_3_12_0::fileio::FileReplacement;

TEST(FileReplacementCommonTest, CommitGivesTheNewContentAbortKeepsTheOld) {
    const struct {
        const char* what;
        bool existed;
        bool commit;
        const char* after;  // nullptr: no file
    } cases[] = {
        {"new file, committed", false, true, "new\n"},
        {"new file, abandoned", false, false, nullptr},
        {"existing file, committed", true, true, "new\n"},
        {"existing file, abandoned", true, false, "old\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("a.agent");
        if (c.existed) writeFile(path, "old\n");
        {
            FileReplacement out(path.c_str());
            ASSERT_TRUE(out.isOpen()) << out.detail();
            EXPECT_EQ(FileReplacement::Mode::kAtomic, out.mode());
            ASSERT_EQ(4u, std::fwrite("new\n", 1, 4, out.stream()));
            // Nothing changes before commit().
            EXPECT_EQ(c.existed ? "old\n" : "", readFile(path));
            if (c.commit) EXPECT_TRUE(out.commit()) << out.detail();
        }
        if (c.after != nullptr) {
            EXPECT_EQ(c.after, readFile(path));
            EXPECT_EQ(std::vector<std::string>{"a.agent"}, directoryEntries(dir.path()));
        } else {
            EXPECT_TRUE(directoryEntries(dir.path()).empty());
        }
    }
}

TEST(FileReplacementCommonTest, DirectoriesAndMissingFoldersAreRefused) {
    TempDir dir;
    FileReplacement directory(dir.path().c_str());
    EXPECT_FALSE(directory.isOpen());
    EXPECT_EQ(FileReplacement::Failure::kNotAFile, directory.failure());

    FileReplacement missing(dir.file("no/such/folder.agent").c_str());
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(FileReplacement::Failure::kCannotWrite, missing.failure());
    EXPECT_NE(0, missing.systemError());
    EXPECT_FALSE(missing.detail().empty());
    EXPECT_TRUE(directoryEntries(dir.path()).empty());
}

// POSIX renames over a file that another stream holds open; Windows cannot
// replace an open file, and the commit then fails with the target whole.
// (The layer library therefore releases a loaded file before saving over
// it.)
TEST(FileReplacementCommonTest, AFileHeldOpenIsReplacedWhereThePlatformAllows) {
    TempDir dir;
    const std::string path = dir.file("a.agent");
    writeFile(path, "old\n");
    terva_test::FilePtr reader(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(reader);

    FileReplacement out(path.c_str());
    ASSERT_TRUE(out.isOpen()) << out.detail();
    std::fputs("new\n", out.stream());
    const bool replaced = out.commit();
    EXPECT_EQ(!terva_test::kWindows, replaced) << out.detail();
    reader.reset();
    EXPECT_EQ(replaced ? "new\n" : "old\n", readFile(path));
    EXPECT_EQ(std::vector<std::string>{"a.agent"}, directoryEntries(dir.path()));
}
