// Faults that fuzzing found, each held by the smallest input that showed it
// (the fuzz inputs themselves are replayed from fuzz/regressions/).

#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::contentsOf;
using terva_test::streamWith;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

using Record = TERVASpatialAgentFileRecord;

std::vector<std::string> filesOf(const Record& record) {
    long status = -1;
    std::vector<std::string> names;
    for (const char* name : record.getFileList(status)) names.emplace_back(name);
    return names;
}

// The block the record writes.
std::string written(const Record& record) {
    Record copy(record);
    auto out = streamWith("");
    EXPECT_EQ(0, copy.write(out.get()));
    return contentsOf(out.get());
}

// The record read back from the block it writes, with the same root.
Record reread(const Record& record, const char* root) {
    const std::string block = written(record);
    auto in = streamWith(block);
    return Record(in.get(), root != nullptr ? TERVAUString(root) : TERVAUString(),
                  static_cast<unsigned int>(block.size()) + 3);
}

}  // namespace

// "\tFile :x" (a blank before the colon) is an ordinary tag whose trimmed
// name is "file": it is written with its blank, so that it reads back as
// that tag, never as a File line adding "x" to the layer's files. The same
// for "directory": such a pair never stands in for the directory line.
TEST(FuzzRegressionTest, PairsNamedFileOrDirectorySurviveWriteAndRead) {
    auto in = streamWith(
        "LayerName:roads\n\tFile :not a file\n\tDirectory :not the directory\n"
        "\tdirectory:ROOTDIR\n\t\tFile:r1\n");
    const Record record(in.get(), TERVAUString("/data"), 64);
    ASSERT_EQ(0, record.getStatus());
    EXPECT_STREQ("not a file", record.getTag("file"));
    EXPECT_EQ((std::vector<std::string>{"r1"}), filesOf(record));

    EXPECT_EQ(
        "LayerName:roads\n\tfile :not a file\n\tdirectory :not the directory\n"
        "\tdirectory:ROOTDIR\n\t\tFile:r1\n\n",
        written(record));
    const Record back = reread(record, "/data");
    ASSERT_EQ(0, back.getStatus());
    EXPECT_STREQ("not a file", back.getTag("file"));
    EXPECT_STREQ("/data", back.getFullDir());
    EXPECT_EQ((std::vector<std::string>{"r1"}), filesOf(back));
    EXPECT_EQ(written(record), written(back));
}

// Cutting ".des" leaves no whitespace at a name's end, which no written
// File line could carry ("File:b " reads back as "b"): "b \t.des" is "b".
TEST(FuzzRegressionTest, DesCutLeavesNoWhitespaceAtTheEnd) {
    struct Case {
        const char* files;  // the File lines
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"\t\tFile:a .des\n", {"a"}},
        {"\t\tFile:a.des\n\t\tFile:b \t.des\n\t\tFile:c\r.txt\n", {"a", "b", "c"}},
        {"\t\tFile:x.des\n\t\tFile: \t .des\n", {"x", ""}},
        {"\t\tFile:x.des\n\t\tFile:in side.des\n", {"x", "in side"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        auto in = streamWith(std::string("LayerName:a\n\tdirectory:N/A\n") + c.files);
        const Record record(in.get(), TERVAUString(), 64);
        ASSERT_EQ(0, record.getStatus());
        EXPECT_EQ(c.expected, filesOf(record));
        // Written and read again, the list stays as it is (its first name,
        // cut once, does not end in ".des").
        const Record back = reread(record, nullptr);
        ASSERT_EQ(0, back.getStatus());
        EXPECT_EQ(c.expected, filesOf(back));
    }
}

// The same through the loader and save: the saved file loads again with the
// same files and tags.
TEST(FuzzRegressionTest, SavedFileKeepsFileNamedTagsAndCutNames) {
    TempDir dir;
    const std::string path = dir.file("in.agent");
    writeFile(path,
              "Version:1.0\nformat:f\nrootdir:.\n"
              "LayerName:roads\n\tdirectory:data\n\t\tFile\r:a.des\n\t\tFile:b.txt\n"
              "\t\tFile:c .des\n");
    TERVASpatialAgentFileInterface loaded(path.c_str());
    ASSERT_EQ(0, loaded.getStatus());
    ASSERT_EQ(1u, loaded.getNumRecords());
    EXPECT_STREQ("a.des", loaded.getRecord(0)->getTag("file"));
    EXPECT_EQ((std::vector<std::string>{"b.txt", "c .des"}), filesOf(*loaded.getRecord(0)));

    ASSERT_EQ(0, loaded.save(dir.file("out.agent").c_str()));
    TERVASpatialAgentFileInterface back(dir.file("out.agent").c_str());
    ASSERT_EQ(0, back.getStatus());
    ASSERT_EQ(1u, back.getNumRecords());
    EXPECT_STREQ("a.des", back.getRecord(0)->getTag("file"));
    EXPECT_EQ((std::vector<std::string>{"b.txt", "c .des"}), filesOf(*back.getRecord(0)));
}

// The style enumerations have int underneath, so that every int is a valid
// value: one outside the named ones can be formed without undefined
// behaviour, and the conversions refuse it with a status.
static_assert(std::is_same<std::underlying_type<TERVAPen::LineStyle>::type, int>::value, "");
static_assert(std::is_same<std::underlying_type<TERVAPen::CapStyle>::type, int>::value, "");
static_assert(std::is_same<std::underlying_type<TERVAPen::JoinStyle>::type, int>::value, "");
static_assert(std::is_same<std::underlying_type<TERVABrush::FillStyle>::type, int>::value, "");

TEST(FuzzRegressionTest, StyleValuesOutsideTheEnumerationAreRefused) {
    for (const int value : {9, 16, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(value);
        long status = -1;
        EXPECT_EQ(Record::TERVA_NONELINESTYLE,
                  Record::LineStyleToString(static_cast<TERVAPen::LineStyle>(value), status));
        EXPECT_EQ(108896, status);
        EXPECT_EQ(Record::TERVA_CAPBUTTCAPSTYLE,
                  Record::CapStyleToString(static_cast<TERVAPen::CapStyle>(value), status));
        EXPECT_EQ(108898, status);
        EXPECT_EQ(Record::TERVA_JOINBEVELJOINSTYLE,
                  Record::JoinStyleToString(static_cast<TERVAPen::JoinStyle>(value), status));
        EXPECT_EQ(108900, status);
        EXPECT_EQ(Record::TERVA_NONEFILLSTYLE,
                  Record::FillStyleToString(static_cast<TERVABrush::FillStyle>(value), status));
        EXPECT_EQ(108902, status);
    }
}
