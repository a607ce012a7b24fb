// The file replacement's Windows rules (TERVAFileReplacement.h): what the
// read-only, hidden and system attributes, device names and alternate data
// streams get, and the clean-up after a console control event. Built for
// Windows only (tests/CMakeLists.txt); run under Wine in CI.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReplacementTestSupport.h"
#include "TestSupport.h"
#include "fileio/TERVAFileReplacement.h"

using terva_test::directoryEntries;
using terva_test::readFile;
using terva_test::replaceWith;
using terva_test::TempDir;
using terva_test::writeFile;
using TERVAPP_3_12_0::fileio::FileReplacement;

TEST(FileReplacementWindowsTest, AttributesAreKeptAndReadOnlyFilesRefused) {
    TempDir dir;
    const std::string path = dir.file("a.agent");
    const struct {
        const char* what;
        DWORD attributes;
    } kept[] = {
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"system", FILE_ATTRIBUTE_SYSTEM},
        {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.what);
        writeFile(path, "old");
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.attributes));
        EXPECT_TRUE(replaceWith(path, "new"));
        EXPECT_EQ("new", readFile(path));
        const DWORD now = GetFileAttributesA(path.c_str());
        EXPECT_EQ(c.attributes, now & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        EXPECT_EQ(std::vector<std::string>{"a.agent"}, directoryEntries(dir.path()));
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    }

    // A new file is not hidden, though its temporary was.
    const std::string fresh = dir.file("fresh.agent");
    ASSERT_TRUE(replaceWith(fresh, "new"));
    EXPECT_EQ(0u, GetFileAttributesA(fresh.c_str()) & FILE_ATTRIBUTE_HIDDEN);

    writeFile(path, "old");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        FileReplacement out(path.c_str());
        EXPECT_FALSE(out.isOpen());
        EXPECT_EQ(FileReplacement::Failure::kCannotWrite, out.failure());
        EXPECT_EQ(EACCES, out.systemError());
    }
    EXPECT_EQ("old", readFile(path));
    EXPECT_NE(0u, GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ((std::vector<std::string>{"a.agent", "fresh.agent"}), directoryEntries(dir.path()));
}

// Device names are never made into files: written straight into when the
// device opens, refused when it does not; no temporary appears either way.
TEST(FileReplacementWindowsTest, DeviceNamesAreWrittenStraightIntoOrRefused) {
    TempDir dir;
    const std::string names[] = {"NUL", dir.file("nul"), dir.file("Nul.agent"), dir.file("com9"),
                                 dir.file("LPT8.txt")};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        FileReplacement out(name.c_str());
        if (out.isOpen()) {
            EXPECT_EQ(FileReplacement::Mode::kDirect, out.mode());
            std::fputs("new", out.stream());
            EXPECT_TRUE(out.commit()) << out.detail();
        } else {
            EXPECT_EQ(FileReplacement::Failure::kCannotWrite, out.failure());
        }
        EXPECT_TRUE(directoryEntries(dir.path()).empty());
    }
    // Names that only begin like one are files.
    for (const char* name : {"nul1", "console", "com10"}) {
        SCOPED_TRACE(name);
        FileReplacement out(dir.file(name).c_str());
        EXPECT_EQ(FileReplacement::Mode::kAtomic, out.mode());
    }
}

// ReplaceFileA keeps the streams the new content does not have, on NTFS;
// a file system without streams (Wine's) skips.
TEST(FileReplacementWindowsTest, AlternateDataStreamsAreKept) {
    TempDir dir;
    const std::string path = dir.file("a.agent");
    writeFile(path, "old");
    const std::string stream = path + ":note";
    const HANDLE made = CreateFileA(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE || directoryEntries(dir.path()).size() != 1) {
        if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
        GTEST_SKIP() << "this file system has no alternate data streams";
    }
    DWORD written = 0;
    WriteFile(made, "kept", 4, &written, nullptr);
    CloseHandle(made);

    ASSERT_TRUE(replaceWith(path, "new"));
    EXPECT_EQ("new", readFile(path));
    EXPECT_EQ("kept", readFile(stream));
}

// What the tool's console control handler calls: the temporaries of the
// replacements in progress go, the targets keep their old content, and a
// replacement abandoned so no longer commits.
TEST(FileReplacementWindowsTest, AConsoleEventRemovesTemporaries) {
    TempDir dir;
    writeFile(dir.file("old.agent"), "old");
    {
        FileReplacement existing(dir.file("old.agent").c_str());
        FileReplacement fresh(dir.file("new.agent").c_str());
        ASSERT_TRUE(existing.isOpen() && fresh.isOpen());
        std::fputs("new", existing.stream());
        std::fputs("new", fresh.stream());
        EXPECT_EQ(3u, directoryEntries(dir.path()).size()) << "two temporaries beside the target";

        FileReplacement::abandonAllAfterSignal();
        EXPECT_FALSE(existing.commit());
        EXPECT_EQ(EINTR, existing.systemError());
    }
    EXPECT_EQ("old", readFile(dir.file("old.agent")));
    EXPECT_EQ(std::vector<std::string>{"old.agent"}, directoryEntries(dir.path()));
}
