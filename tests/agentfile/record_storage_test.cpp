// A record that was read or copied keeps its strings in one block; what
// the operations set later gets blocks of its own. These tests hold the
// record to its ownership contract across that mix: every pointer handed out
// stays valid and unchanged until its own field changes, copies are deep,
// and the directory states read back as they were read. (Run them under
// AddressSanitizer to see a pointer outlive its string.)

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileRecord.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::streamWith;

namespace {

using Record = TERVASpatialAgentFileRecord;

std::unique_ptr<Record> readRecord(const std::string& block, const char* root = "C:\\root") {
    auto f = streamWith(block);
    std::unique_ptr<Record> record(new Record(f.get(), root, 1024));
    EXPECT_EQ(0, record->getStatus());
    return record;
}

const std::string kBlock =
    "LayerName:roads\n\tcolour:red\n\tscale:(0,5000)\n\tdirectory:data\\roads\n"
    "\t\tFile:a.des\n\t\tFile:b.des\n";

std::vector<std::string> filesOf(const Record& record) {
    long status = -1;
    std::vector<std::string> names;
    for (const char* name : record.getFileList(status)) names.push_back(name);
    return names;
}

}  // namespace

TEST(RecordStorageTest, PointersOfUnchangedFieldsSurviveEveryKindOfChange) {
    std::unique_ptr<Record> record = readRecord(kBlock);
    const char* layer = record->getTag("layername");
    const char* scale = record->getTag("scale");
    const char* full = record->getFullDir();
    const char* relative = record->getRelativeDir();
    long status = 0;
    const char* firstFile = record->getFileList(status)[0];

    // One value replaced, one pair removed, and enough pairs appended that
    // the pair array has to move out of the block it was read into.
    EXPECT_EQ(0, record->changeTag("colour", "blue"));
    EXPECT_EQ(0, record->removeTag("colour"));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0, record->appendTag(("extra" + std::to_string(i)).c_str(), "x"));
    EXPECT_EQ(layer, record->getTag("layername"));
    EXPECT_EQ(scale, record->getTag("scale"));
    EXPECT_STREQ("roads", layer);
    EXPECT_STREQ("(0,5000)", scale);
    EXPECT_EQ(full, record->getFullDir());
    EXPECT_EQ(firstFile, record->getFileList(status)[0]);

    // The file list replaced: tags and directories stay.
    TERVAArray<char*> names;
    names.append(const_cast<char*>("z"));
    record->setFileList(names);
    EXPECT_EQ((std::vector<std::string>{"z"}), filesOf(*record));
    EXPECT_EQ(layer, record->getTag("layername"));
    EXPECT_EQ(relative, record->getRelativeDir());
    EXPECT_STREQ("data\\roads", relative);

    // The directories replaced: the tags stay.
    EXPECT_EQ(0, record->setDirAbsolute("D:\\elsewhere"));
    EXPECT_EQ(layer, record->getTag("layername"));
    EXPECT_STREQ("D:\\elsewhere", record->getFullDir());
    EXPECT_EQ(nullptr, record->getRelativeDir());
    EXPECT_STREQ("(0,5000)", record->getTag("scale"));
}

TEST(RecordStorageTest, CopiesOfReadAndOfChangedRecordsAreDeep) {
    std::unique_ptr<Record> original = readRecord(kBlock);
    original->changeTag("colour", "green");  // one value in a block of its own
    Record copy(*original);
    Record assigned;
    assigned = *original;
    const char* copied = copy.getTag("colour");
    EXPECT_NE(original->getTag("colour"), copied);
    EXPECT_NE(original->getFullDir(), copy.getFullDir());
    long status = 0;
    EXPECT_NE(original->getFileList(status)[0], copy.getFileList(status)[0]);
    original.reset();  // nothing of the copies may point into it
    for (const Record* r : {&copy, &assigned}) {
        EXPECT_STREQ("green", r->getTag("colour"));
        EXPECT_STREQ("roads", r->getTag("layername"));
        EXPECT_STREQ("C:\\root", r->getRootDirectory());
        EXPECT_STREQ("data\\roads", r->getRelativeDir());
        EXPECT_STREQ("C:\\root\\data\\roads", r->getFullDir());
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), filesOf(*r));
    }
    EXPECT_EQ(copied, copy.getTag("colour"));
}

TEST(RecordStorageTest, DirectoryStatesReadBackAndCopyAsRead) {
    struct Case {
        const char* directoryLine;
        const char* root;
        const char* relative;
        const char* full;
    };
    const Case cases[] = {
        {"ROOTDIR", "C:\\root", nullptr, "C:\\root"},
        {"N/A", nullptr, "N/A", "N/A"},
        {"data", "C:\\root", "data", "C:\\root\\data"},
        {"D:\\abs", nullptr, nullptr, "D:\\abs"},
        terva_test::kRootedIsAbsolute
            ? Case{"/abs/posix", nullptr, nullptr, "/abs/posix"}
            : Case{"/abs/posix", "C:\\root", "/abs/posix", "C:\\root\\/abs/posix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directoryLine);
        std::unique_ptr<Record> read = readRecord(std::string("LayerName:l\n\tdirectory:") +
                                                  c.directoryLine + "\n\t\tFile:f\n");
        const Record copy(*read);
        for (const Record* r : {static_cast<const Record*>(read.get()), &copy}) {
            const auto same = [](const char* expected, const char* actual) {
                if (expected == nullptr) {
                    EXPECT_EQ(nullptr, actual);
                } else {
                    EXPECT_STREQ(expected, actual);
                }
            };
            same(c.root, r->getRootDirectory());
            same(c.relative, r->getRelativeDir());
            same(c.full, r->getFullDir());
        }
        // Changing one directory state into another leaves no stale text.
        EXPECT_EQ(0, read->setDirRelative("E:\\r", "sub"));
        EXPECT_STREQ("E:\\r\\sub", read->getFullDir());
        EXPECT_STREQ("sub", read->getRelativeDir());
        EXPECT_STREQ("E:\\r", read->getRootDirectory());
    }
}

TEST(RecordStorageTest, TagViewFollowsTheTags) {
    std::unique_ptr<Record> record = readRecord(kBlock);
    // The pairs through getTags(), checked against what visitTags() visits.
    const auto pairsOf = [](const Record& r) {
        std::vector<std::string> out, visited;
        for (const TERVASpatialAgent::tagInfo* pair : r.getTags())
            out.push_back(std::string(pair->getTag()) + "=" + pair->getValue());
        r.visitTags(
            [](void* context, const char* name, const char* value) {
                static_cast<std::vector<std::string>*>(context)->push_back(std::string(name) + "=" +
                                                                           value);
                return true;
            },
            &visited);
        EXPECT_EQ(out, visited);
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{"layername=roads", "colour=red", "scale=(0,5000)"}),
              pairsOf(*record));
    // The same array while nothing changes.
    EXPECT_EQ(&record->getTags(), &record->getTags());
    record->changeTag("colour", "blue");
    record->appendTag("Colour", "again");
    EXPECT_EQ((std::vector<std::string>{"layername=roads", "colour=blue", "scale=(0,5000)",
                                        "colour=again"}),
              pairsOf(*record));
    record->removeTag("layername");
    const Record copy(*record);
    EXPECT_EQ((std::vector<std::string>{"colour=blue", "scale=(0,5000)", "colour=again"}),
              pairsOf(copy));
    // The visit ends where the visitor says so.
    int visits = 0;
    copy.visitTags(
        [](void* context, const char*, const char*) { return ++*static_cast<int*>(context) < 2; },
        &visits);
    EXPECT_EQ(2, visits);
}

// visitMeasured() hands the strings visitTags() and visitFiles() hand, with
// their lengths, in whichever storage the record holds them at the time.
TEST(RecordStorageTest, MeasuredVisitSeesThePairsAndFilesOfTheOtherVisits) {
    // "name=value" per pair, then the file names, each length checked.
    const auto measuredOf = [](const Record& r) {
        std::vector<std::string> out;
        r.visitMeasured(
            [](void* context, Record::MeasuredString name, Record::MeasuredString value) {
                EXPECT_EQ(std::strlen(name.text), name.length);
                EXPECT_EQ(std::strlen(value.text), value.length);
                static_cast<std::vector<std::string>*>(context)->push_back(std::string(name.text) +
                                                                           "=" + value.text);
                return true;
            },
            [](void* context, Record::MeasuredString name) {
                EXPECT_EQ(std::strlen(name.text), name.length);
                static_cast<std::vector<std::string>*>(context)->push_back(name.text);
                return true;
            },
            &out);
        return out;
    };
    const auto visitedOf = [](const Record& r) {
        std::vector<std::string> out;
        r.visitTags(
            [](void* context, const char* name, const char* value) {
                static_cast<std::vector<std::string>*>(context)->push_back(std::string(name) + "=" +
                                                                           value);
                return true;
            },
            &out);
        r.visitFiles(
            [](void* context, const char* name) {
                static_cast<std::vector<std::string>*>(context)->push_back(name);
                return true;
            },
            &out);
        return out;
    };
    std::unique_ptr<Record> record = readRecord(kBlock);
    const std::vector<std::string> read = {"layername=roads", "colour=red", "scale=(0,5000)", "a",
                                           "b"};
    EXPECT_EQ(read, measuredOf(*record));  // the strings as read, nothing made yet
    filesOf(*record);
    EXPECT_EQ(read, measuredOf(*record));  // the file list made, the pairs as read
    record->changeTag("colour", "a longer blue");
    EXPECT_EQ(visitedOf(*record), measuredOf(*record));
    TERVAArray<char*> names;
    char name[] = "c.shp";
    names.append(name);
    record->setFileList(names);
    EXPECT_EQ((std::vector<std::string>{"layername=roads", "colour=a longer blue", "scale=(0,5000)",
                                        "c.shp"}),
              measuredOf(*record));
    const Record copy(*record);
    EXPECT_EQ(measuredOf(*record), measuredOf(copy));

    // Either part may be left out, and the walk ends where a visitor says so.
    std::vector<std::string> files;
    copy.visitMeasured(
        nullptr,
        [](void* context, Record::MeasuredString name) {
            static_cast<std::vector<std::string>*>(context)->push_back(name.text);
            return true;
        },
        &files);
    EXPECT_EQ(std::vector<std::string>{"c.shp"}, files);
    int visits = 0;
    record->visitMeasured([](void* context, Record::MeasuredString,
                             Record::MeasuredString) { return ++*static_cast<int*>(context) < 2; },
                          [](void* context, Record::MeasuredString) {
                              ++*static_cast<int*>(context);
                              return true;
                          },
                          &visits);
    EXPECT_EQ(2, visits);
}
