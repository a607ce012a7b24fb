// The paths of a record's directory and files on this platform.
#include <string>

#include <gtest/gtest.h>

#include "TERVARecordPaths.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TestPlatform.h"

using namespace TERVAPP_3_12_0;

namespace {

// The expected path, written with "/", as this platform writes it.
std::string native(std::string path) {
    // The parameter is a copy, so replacing characters here leaves the caller's text alone; where
    // the separator is already "/" nothing changes.
    for (char& c : path)
        if (c == '/') c = terva_test::kDirectorySeparator;
    return path;
}

// The rows pin down how directory and name join: "\data\" gains no second separator, "N/A" counts
// as no directory so the name stands alone, and a name with a leading separator or a drive letter
// replaces the directory.
TEST(RecordPathsTest, DirectoriesAndNamesBecomePlatformPaths) {
    const struct {
        const char* root;      // null: an absolute directory
        const char* relative;  // or the absolute directory
        const char* name;
        const char* directory;
        const char* path;
    } cases[] = {
        {nullptr, "\\data\\town", "roads.csv", "/data/town", "/data/town/roads.csv"},
        {"\\data", "town\\parks", "db\\attr.db", "/data/town/parks", "/data/town/parks/db/attr.db"},
        {nullptr, "\\data\\", "a.csv", "/data/", "/data/a.csv"},
        {nullptr, "\\data", "\\abs\\a.db", "/data", "/abs/a.db"},
        {nullptr, "\\data", "C:\\a.db", "/data", "C:/a.db"},
        {nullptr, "N/A", "here\\a.csv", "", "here/a.csv"},
    };
    for (const auto& c : cases) {
        // A fresh record per row keeps one case's directory from carrying over into the next.
        TERVASpatialAgentFileRecord record;
        if (c.root != nullptr)
            ASSERT_EQ(0, record.setDirRelative(c.root, c.relative));
        else
            ASSERT_EQ(0, record.setDirAbsolute(c.relative));
        EXPECT_EQ(native(c.directory), TERVARecordPaths::directoryOf(record)) << c.relative;
        EXPECT_EQ(native(c.path), TERVARecordPaths::pathOf(record, c.name)) << c.name;
    }
    // With no directory set the name is still converted but gets no leading separator; a null name
    // gives an empty path.
    const TERVASpatialAgentFileRecord none;
    EXPECT_EQ("", TERVARecordPaths::directoryOf(none));
    EXPECT_EQ(native("a/b"), TERVARecordPaths::pathOf(none, "a\\b"));
    EXPECT_EQ("", TERVARecordPaths::pathOf(none, nullptr));
}

}  // namespace
