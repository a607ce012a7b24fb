// The records of a loaded interface keep their strings in the interface's
// copy of the file. These tests hold them to the record's contract all the
// same: a loaded record that changes copies what it changes and leaves its
// other strings and its neighbours' where they are; a record copied out owns
// its copy and outlives the interface; the file's last byte, where no
// delimiter is left to become a NUL, ends its string too. (Run them under
// AddressSanitizer to see a pointer outlive its string.)

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAUString.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

using Record = TERVASpatialAgentFileRecord;

const std::string kHeader = "Version:1.0\nformat:x\nrootdir:C:\\root\n\n";

std::string block(int i) {
    const std::string n = std::to_string(i);
    return "LayerName:layer" + n + "\n\tcolour:c" + n + "\n\tscale:(" + n + ",-1)\n\tdirectory:d" +
           n + "\n\t\tFile:f" + n + ".des\n\t\tFile:g" + n + ".des\n\n";
}

// Every string a record hands out, with its address.
struct Seen {
    std::vector<const char*> pointers;
    std::vector<std::string> texts;

    void add(const char* s) {
        pointers.push_back(s);
        texts.push_back(s != nullptr ? s : "(null)");
    }
};

Seen seen(const Record& record) {
    Seen out;
    out.add(record.getTag("layername"));
    out.add(record.getTag("colour"));
    out.add(record.getTag("scale"));
    out.add(record.getRootDirectory());
    out.add(record.getRelativeDir());
    out.add(record.getFullDir());
    long status = 0;
    for (const char* name : record.getFileList(status)) out.add(name);
    return out;
}

std::vector<std::string> textsOf(const Record& record) { return seen(record).texts; }

std::unique_ptr<TERVASpatialAgentFileInterface> loadText(const TempDir& dir,
                                                         const std::string& text) {
    writeFile(dir.file("x.agent"), text);
    std::unique_ptr<TERVASpatialAgentFileInterface> file(
        new TERVASpatialAgentFileInterface(dir.file("x.agent").c_str()));
    EXPECT_EQ(0, file->getStatus());
    return file;
}

}  // namespace

TEST(LoadedRecordsTest, AChangedRecordKeepsItsOtherStringsAndItsNeighbours) {
    TempDir dir;
    auto file = loadText(dir, kHeader + block(0) + block(1) + block(2));
    ASSERT_EQ(3u, file->getNumRecords());
    const Seen before0 = seen(*file->getRecord(0));
    const Seen before2 = seen(*file->getRecord(2));
    // A loaded record is not const; one that a caller changes all the same
    // must not write into the bytes it shares with the others.
    Record& middle = const_cast<Record&>(*file->getRecord(1));
    const char* layer = middle.getTag("layername");
    const char* full = middle.getFullDir();

    EXPECT_EQ(0, middle.changeTag("colour", "a value longer than the line it replaces"));
    EXPECT_EQ(0, middle.removeTag("scale"));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0, middle.appendTag(("extra" + std::to_string(i)).c_str(), "x"));
    EXPECT_EQ(layer, middle.getTag("layername"));
    EXPECT_STREQ("layer1", layer);
    EXPECT_EQ(full, middle.getFullDir());
    EXPECT_STREQ("C:\\root\\d1", full);
    EXPECT_STREQ("a value longer than the line it replaces", middle.getTag("colour"));
    EXPECT_EQ(nullptr, middle.getTag("scale"));

    TERVAArray<char*> names;
    names.append(const_cast<char*>("replaced"));
    middle.setFileList(names);
    EXPECT_EQ(0, middle.setDirAbsolute("D:\\elsewhere"));
    EXPECT_EQ(layer, middle.getTag("layername"));
    EXPECT_EQ((std::vector<std::string>{"layer1", "a value longer than the line it replaces",
                                        "(null)", "(null)", "(null)", "D:\\elsewhere", "replaced"}),
              textsOf(middle));

    // The neighbours: the same strings at the same addresses.
    for (const auto& pair : {std::make_pair(0u, before0), std::make_pair(2u, before2)}) {
        const Seen after = seen(*file->getRecord(pair.first));
        EXPECT_EQ(pair.second.pointers, after.pointers) << "record " << pair.first;
        EXPECT_EQ(pair.second.texts, after.texts) << "record " << pair.first;
    }
    // And the file saves as changed.
    EXPECT_EQ(0, file->save(dir.file("saved.agent").c_str()));
    TERVASpatialAgentFileInterface saved(dir.file("saved.agent").c_str());
    ASSERT_EQ(0, saved.getStatus());
    long status = 0;
    EXPECT_STREQ("replaced", saved.getRecord(1)->getFileList(status)[0]);
    EXPECT_EQ(textsOf(*file->getRecord(2)), textsOf(*saved.getRecord(2)));
}

TEST(LoadedRecordsTest, CopiesOutliveTheInterfaceTheyCameFrom) {
    TempDir dir;
    const std::vector<std::string> expected = {"layer1", "c1",           "(1,-1)", "C:\\root",
                                               "d1",     "C:\\root\\d1", "f1",     "g1"};
    Record constructed;
    Record assigned;
    TERVAArray<Record> array;
    {
        auto file = loadText(dir, kHeader + block(0) + block(1));
        const Record& loaded = *file->getRecord(1);
        // Asked for its file list once, so that the copies meet a record
        // with details as well as one without.
        long status = 0;
        EXPECT_EQ(2u, file->getRecord(0)->getFileList(status).getCount());
        Record copy(loaded);
        constructed = std::move(copy);
        assigned = *file->getRecord(1);
        array = file->getRecords();
        EXPECT_EQ(expected, textsOf(constructed));
    }
    // The interface and the bytes its records pointed into are gone.
    EXPECT_EQ(expected, textsOf(constructed));
    EXPECT_EQ(expected, textsOf(assigned));
    ASSERT_EQ(2u, array.getCount());
    EXPECT_EQ(expected, textsOf(array[1]));
    EXPECT_EQ("layer0", textsOf(array[0])[0]);
    // A copy changes on its own.
    EXPECT_EQ(0, array[1].changeTag("colour", "new"));
    EXPECT_STREQ("c1", assigned.getTag("colour"));
}

// Where the file ends without LF, its last byte ends a string: a value, a
// file name, a layer name, with and without CR before the end.
TEST(LoadedRecordsTest, TheFilesLastByteEndsAString) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> lastRecord;  // textsOf the last record
    };
    const std::string first = block(0);
    const std::vector<Case> cases = {
        {"a file name",
         first + "LayerName:b\n\tdirectory:d\n\t\tFile:y",
         {"b", "(null)", "(null)", "C:\\root", "d", "C:\\root\\d", "y"}},
        {"a tag value",
         first + "LayerName:b\n\tdirectory:d\n\t\tFile:y\n\tcolour:z",
         {"b", "z", "(null)", "C:\\root", "d", "C:\\root\\d", "y"}},
        {"a file name after CR LF lines",
         first + "LayerName:b\r\n\tscale:(1,2)\r\n\tdirectory:ROOTDIR\r\n\t\tFile:y.des",
         {"b", "(null)", "(1,2)", "C:\\root", "(null)", "C:\\root", "y"}},
        {"a tag value and CR",
         first + "LayerName:b\n\tdirectory:N/A\n\t\tFile:y\n\tcolour:z\r",
         {"b", "z", "(null)", "(null)", "N/A", "N/A", "y"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = loadText(dir, kHeader + c.body);
        ASSERT_EQ(2u, file->getNumRecords());
        EXPECT_EQ(c.lastRecord, textsOf(*file->getRecord(1)));
        EXPECT_EQ(textsOf(*file->getRecord(0)),
                  (std::vector<std::string>{"layer0", "c0", "(0,-1)", "C:\\root", "d0",
                                            "C:\\root\\d0", "f0", "g0"}));
        // Saving finds the same end of the last string.
        ASSERT_EQ(0, file->save(dir.file("saved.agent").c_str()));
        TERVASpatialAgentFileInterface saved(dir.file("saved.agent").c_str());
        ASSERT_EQ(2u, saved.getNumRecords());
        EXPECT_EQ(c.lastRecord, textsOf(*saved.getRecord(1)));
    }
}

namespace {

// Everything a record holds, as text: its pairs in order, its directories
// and its file list.
std::vector<std::string> contentsOf(const Record& record) {
    std::vector<std::string> out;
    record.visitTags(
        [](void* context, const char* name, const char* value) {
            auto& texts = *static_cast<std::vector<std::string>*>(context);
            texts.push_back(std::string(name) + "=" + value);
            return true;
        },
        &out);
    const auto add = [&out](const char* s) { out.push_back(s != nullptr ? s : "(null)"); };
    add(record.getRootDirectory());
    add(record.getRelativeDir());
    add(record.getFullDir());
    long status = 0;
    for (const char* name : record.getFileList(status)) add(name);
    return out;
}

}  // namespace

// The loader lays a block out over its own lines when its File lines follow
// its pairs, and otherwise goes the way a record read from a stream goes:
// either way the records are those of the record's stream constructor.
TEST(LoadedRecordsTest, RecordsLaidOutInPlaceEqualRecordsReadFromAStream) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"File lines before long pairs",
         "LayerName:a\n\t\tFile:x1.des\n\t\tFile:x2.des\n\tdirectory:d\n"
         "\ta rather long tag name:and a rather long value after it\n\tcolour:1 2 3\n\n"},
        {"a File line before the LayerName line (the block before gets it), pairs between File "
         "lines",
         "\t\tFile:first\nLayerName:b\n\tk1:v1\n\t\tFile:second\n\tk2:v2\n\tdirectory:d\n\n"},
        {"names with case, colons and blanks",
         " ::LAYERNAME: b c \n\t Colour :\t1\t\n\tDIRECTORY: d \n\t\tfile:  y z  \n\n"},
        {"a whitespace-only and a shortened File entry",
         "LayerName:c\n\tdirectory:ROOTDIR\n\t\tFile:a .des\n\t\tFile: \t\n\t\tFile:.des\n\n"},
        {"CR LF, comments and blank lines inside",
         "LayerName:d\r\n# note\r\n\tscale:(1,2)\r\n   \r\n\tdirectory:N/A\r\n\t\tFile:q\r\n\r\n"},
        {"a second directory line and an absolute one",
         "LayerName:e\n\tdirectory:first\n\tdirectory:/abs/second\n\t\tFile:f\n\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Between two ordinary blocks, so that the neighbours' layouts meet it.
        const std::string body = block(0) + c.second + block(1);
        auto file = loadText(dir, kHeader + body);
        ASSERT_EQ(3u, file->getNumRecords());

        writeFile(dir.file("blocks"), body);
        std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(dir.file("blocks").c_str(), "rb"),
                                                     &std::fclose);
        ASSERT_NE(nullptr, stream);
        const TERVAUString root("C:\\root");
        for (unsigned int i = 0; i < 3; ++i) {
            const Record read(stream.get(), root, static_cast<unsigned int>(body.size()) + 3);
            ASSERT_EQ(0, read.getStatus()) << "record " << i;
            EXPECT_EQ(contentsOf(read), contentsOf(*file->getRecord(i))) << "record " << i;
        }
    }
}

// The loader makes room for the records that the first part of the file
// promises: a file whose records all come after a long comment, or that
// thins out after a dense start, loads every record all the same.
TEST(LoadedRecordsTest, EveryRecordLoadsWhateverTheFirstPartOfTheFilePromises) {
    const std::string comment = "#" + std::string(3u << 20, '-') + "\n";
    std::string dense;
    for (int i = 0; i < 40000; ++i) dense += block(i);
    const struct {
        const char* name;
        std::string body;
        unsigned int records;
    } cases[] = {
        {"records after a long comment", comment + dense, 40000},
        {"a dense start, then a long comment and more records",
         dense + comment + block(40000) + block(40001), 40002},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = loadText(dir, kHeader + c.body);
        ASSERT_EQ(c.records, file->getNumRecords());
        const unsigned int last = c.records - 1;
        EXPECT_STREQ(("layer" + std::to_string(last)).c_str(),
                     file->getRecord(last)->getTag("layername"));
        long status = 0;
        EXPECT_STREQ(("g" + std::to_string(last)).c_str(),
                     file->getRecord(last)->getFileList(status)[1]);
    }
}
