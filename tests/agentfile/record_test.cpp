// The agent file record as an in-memory model: tags, directories, file
// list, copying and moving, the block writer and reorderRecords.

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileRecord.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::contentsOf;
using terva_test::streamWith;

namespace {

using Record = TERVASpatialAgentFileRecord;

// Starts status at -1 so that the zero check proves getFileList really set it. The names are
// copied into std::strings, so the result stays valid after the record changes or dies. EXPECT is
// used rather than ASSERT because ASSERT returns without a value and would not compile in a
// function that returns one.
std::vector<std::string> filesOf(const Record& record) {
    long status = -1;
    const TERVAArray<char*>& files = record.getFileList(status);
    EXPECT_EQ(0, status);
    std::vector<std::string> names;
    for (const char* name : files) names.push_back(name);
    return names;
}

// getRecordTags hands over an array of strings allocated with new[], and the array does not free
// them, so each is copied into the result first and then released with delete[]. Names come back
// in stored order and in lower case.
std::vector<std::string> tagNamesOf(const Record& record) {
    TERVAArray<char*> names = record.getRecordTags();
    std::vector<std::string> result;
    for (char* name : names) {
        result.push_back(name);
        delete[] name;
    }
    return result;
}

// The const_cast only satisfies the element type of the array: setFileList copies the names, so
// literals are not written to and the local list may die on return. A null entry is passed on as
// it is, which lets a test try the refusal, and an empty list leaves the record's files as they
// were.
void setFiles(Record& record, std::vector<const char*> names) {
    TERVAArray<char*> list;
    for (const char* name : names) list.append(const_cast<char*>(name));
    record.setFileList(list);
}

// A record named `layer` with one file and an absolute directory.
Record writable(const char* layer) {
    // Sets the three things write() asks for: a layer name, a directory and at least one file.
    // Leaving out one of them makes write() refuse the record.
    Record record;
    record.appendTag("LayerName", layer);
    record.setDirAbsolute("D:\\maps");
    setFiles(record, {"f"});
    return record;
}

// Each call writes to a fresh empty stream, so the result is just this record's block. The
// contents are returned for a refusal too, which lets a caller compare with "" to prove that
// nothing reached the stream before the check failed.
std::string written(Record& record, long expectedStatus = 0) {
    auto f = streamWith("");
    EXPECT_EQ(expectedStatus, record.write(f.get()));
    return contentsOf(f.get());
}

// A record read from a block that has no LayerName line: status 108915.
Record failedRecord() {
    // The missing LayerName line fails the read, yet the pair read before the end is kept: later
    // tests find colour=red in this record. It therefore serves as a record that has both content
    // and a nonzero status.
    auto f = streamWith("\tcolour:red\n\tdirectory:d\n\t\tFile:a\n");
    Record record(f.get(), TERVAUString(), 64);
    EXPECT_EQ(108915, record.getStatus());
    // Returning the local moves it or builds it in place, and both keep status 108915. A forced
    // copy here would reset the status to 0 and break the tests that rely on it.
    return record;
}

}  // namespace

TEST(RecordModelTest, DefaultRecordIsEmpty) {
    Record record;
    EXPECT_EQ(0, record.getStatus());
    EXPECT_TRUE(filesOf(record).empty());
    EXPECT_TRUE(tagNamesOf(record).empty());
    EXPECT_EQ(nullptr, record.getRootDirectory());
    EXPECT_EQ(nullptr, record.getRelativeDir());
    EXPECT_EQ(nullptr, record.getFullDir());
    // The name "directory" is answered from the full directory and not from the pairs, so it is
    // null until a directory is set.
    EXPECT_EQ(nullptr, record.getTag("directory"));
    EXPECT_FALSE(record.wasWcUsed());
}

TEST(RecordTagsTest, AppendGetChangeRemove) {
    Record record;
    EXPECT_EQ(0, record.appendTag("Colour", "(255,0,0)"));
    EXPECT_STREQ("(255,0,0)", record.getTag("COLOUR"));
    EXPECT_EQ(nullptr, record.getTag(" colour")) << "the argument is not trimmed";
    EXPECT_EQ(0, record.appendTag("  Scale \t", "  1  "));
    EXPECT_STREQ("1", record.getTag("scale")) << "name and value are trimmed";

    // appendTag does not look for an existing pair of the same name, so the record now holds
    // scale=1 and scale=2, in that order. The next checks show that lookup and removal both act on
    // the earlier one.
    EXPECT_EQ(0, record.appendTag("scale", "2"));
    EXPECT_STREQ("1", record.getTag("scale")) << "the first pair answers";
    EXPECT_EQ(0, record.removeTag("SCALE"));
    EXPECT_STREQ("2", record.getTag("scale")) << "only the first pair is removed";
    // Removing a name that has no pair counts as success, so callers need not look it up first.
    EXPECT_EQ(0, record.removeTag("absent"));
    EXPECT_EQ((std::vector<std::string>{"colour", "scale"}), tagNamesOf(record));

    EXPECT_EQ(0, record.changeTag("Scale", "3"));
    EXPECT_STREQ("3", record.getTag("scale"));
    // Here changeTag acts as an append and still returns 0, so its status does not tell a replaced
    // pair from an added one.
    EXPECT_EQ(0, record.changeTag("layername", "Rivers"));
    EXPECT_EQ((std::vector<std::string>{"colour", "scale", "layername"}), tagNamesOf(record))
        << "changeTag of a missing name appends at the end";
}

TEST(RecordTagsTest, RefusalsLeaveTheRecordUnchanged) {
    Record record;
    record.appendTag("colour", "red");
    record.setDirAbsolute("D:\\maps");

    // The calls in the got column run while this array is initialised, top to bottom, before the
    // loop compares a single status. The checks after the loop therefore look at the record once
    // all nine calls have been made, and one call that changed something would show up there.
    const struct {
        const char* what;
        long status;
        long got;
    } cases[] = {
        {"append whitespace value", 100001, record.appendTag("x", "   ")},
        {"append whitespace name", 100001, record.appendTag(" \t", "v")},
        {"append null value", 100001, record.appendTag("x", nullptr)},
        {"append null name", 100001, record.appendTag(nullptr, "v")},
        {"change to whitespace", 100001, record.changeTag("colour", " ")},
        {"append Directory", 108870, record.appendTag("Directory", "x")},
        {"change DIRECTORY", 108878, record.changeTag("DIRECTORY", "x")},
        {"remove directory", 108887, record.removeTag("directory")},
        {"remove null", 0, record.removeTag(nullptr)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, c.got) << c.what;

    // Had one of the appends of "x" gone through, a second name would be listed here.
    EXPECT_EQ((std::vector<std::string>{"colour"}), tagNamesOf(record));
    EXPECT_STREQ("red", record.getTag("colour"));
    EXPECT_STREQ("D:\\maps", record.getTag("Directory")) << "directory answers the full dir";
    EXPECT_STREQ("D:\\maps", record.getFullDir());
    EXPECT_EQ(nullptr, record.getTag(nullptr));
}

TEST(RecordTagsTest, ReservedNameIsTestedBeforeTrimming) {
    // " directory" is not the reserved name as given; trimmed, it is stored
    // as an ordinary pair that getTag cannot reach.
    Record record;
    record.setDirAbsolute("D:\\maps");
    EXPECT_EQ(0, record.appendTag(" directory", "x"));
    EXPECT_EQ((std::vector<std::string>{"directory"}), tagNamesOf(record));
    EXPECT_STREQ("D:\\maps", record.getTag("directory"));
}

TEST(RecordTagsTest, RecordTagsAreCopiesOwnedByTheCaller) {
    Record record;
    record.appendTag("LayerName", "Roads");
    record.appendTag("colour", "red");
    record.setDirAbsolute("D:\\maps");
    TERVAArray<char*> names = record.getRecordTags();
    // Two names, though a directory is set as well: the directory is not one of the pairs and is
    // not listed.
    ASSERT_EQ(2u, names.getCount());
    EXPECT_STREQ("layername", names[0]);
    EXPECT_STREQ("colour", names[1]);
    for (char* name : names) {
        // Overwrites the returned text before freeing it. If the array pointed into the record,
        // "layername" would now read "Xayername" and the lookup below would find nothing.
        name[0] = 'X';
        delete[] name;
    }
    EXPECT_STREQ("Roads", record.getTag("layername"));
    EXPECT_STREQ("red", record.getTag("colour"));
}

// The full directory is the root, one backslash and the relative part, with no look at how the
// root ends: "C:\data\" and "roads" give two backslashes in a row. The written line carries only
// the relative part, the word ROOTDIR when there is none, or the whole absolute path, so the root
// itself is not stored in the block.
TEST(RecordDirectoriesTest, StatesAndTheDirectoryLineWritten) {
    const struct {
        const char* what;
        const char* root;      // setDirRelative's root; null: setDirAbsolute
        const char* relative;  // or the absolute directory
        const char* wantRoot;
        const char* wantRelative;
        const char* wantFull;
        const char* line;
    } cases[] = {
        {"relative", "C:\\data", "roads", "C:\\data", "roads", "C:\\data\\roads",
         "\tdirectory:roads\n"},
        {"root only", "C:\\data", nullptr, "C:\\data", nullptr, "C:\\data",
         "\tdirectory:ROOTDIR\n"},
        {"root ends in backslash", "C:\\data\\", "roads", "C:\\data\\", "roads",
         "C:\\data\\\\roads", "\tdirectory:roads\n"},
        {"absolute", nullptr, "D:\\maps", nullptr, nullptr, "D:\\maps", "\tdirectory:D:\\maps\n"},
    };
    for (const auto& c : cases) {
        Record record = writable("Roads");
        // Fills both parts first, so that the call under test has old text to replace. In the
        // absolute case the root and the relative part must both go back to null.
        record.setDirRelative("old root", "old relative");
        const long status =
            c.root ? record.setDirRelative(c.root, c.relative) : record.setDirAbsolute(c.relative);
        EXPECT_EQ(0, status) << c.what;
        // A null expectation is met only by null, not by an empty string, because null is how a
        // record says that it has no root or no relative part.
        const auto same = [](const char* want, const char* got) {
            return want == nullptr ? got == nullptr : got != nullptr && !std::strcmp(want, got);
        };
        EXPECT_TRUE(same(c.wantRoot, record.getRootDirectory())) << c.what;
        EXPECT_TRUE(same(c.wantRelative, record.getRelativeDir())) << c.what;
        EXPECT_TRUE(same(c.wantFull, record.getFullDir())) << c.what;
        EXPECT_EQ(std::string("LayerName:Roads\n") + c.line + "\t\tFile:f\n\n", written(record))
            << c.what;
    }
}

// A null root is refused even when a relative part is given, while a null relative part is valid
// and means the root itself. A refusal must come before the old strings are released, since all
// three getters still answer with them.
TEST(RecordDirectoriesTest, NullDirectoriesAreRefusedUnchanged) {
    Record record;
    record.setDirRelative("C:\\data", "roads");
    EXPECT_EQ(108872, record.setDirAbsolute(nullptr));
    EXPECT_EQ(108872, record.setDirRelative(nullptr, "x"));
    EXPECT_STREQ("C:\\data", record.getRootDirectory());
    EXPECT_STREQ("roads", record.getRelativeDir());
    EXPECT_STREQ("C:\\data\\roads", record.getFullDir());
}

TEST(RecordFilesTest, SetFileListCopiesAndKeepsTheWildcardFlag) {
    Record record;
    setFiles(record, {"a", "b"});
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), filesOf(record));

    setFiles(record, {});
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), filesOf(record)) << "empty keeps the list";
    // The list is taken whole or not at all: the valid "x" before the null must not replace the
    // old files.
    setFiles(record, {"x", nullptr});
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), filesOf(record)) << "a null name is refused";

    char mine[] = "mine";
    TERVAArray<char*> list;
    list.append(mine);
    record.setFileList(list);
    mine[0] = 'X';
    EXPECT_EQ((std::vector<std::string>{"mine"}), filesOf(record)) << "the record keeps a copy";
    EXPECT_FALSE(record.wasWcUsed());
}

TEST(RecordWriterTest, WritesTheExactBlock) {
    Record record;
    record.appendTag("LayerName", "Roads");
    record.appendTag("scale", "1");
    record.setDirRelative("C:\\data", "roads");
    setFiles(record, {"r1", "r2"});
    // LayerName is written with capitals although the pair is stored as "layername". Pairs get one
    // tab, files get two, and an empty line closes the block.
    EXPECT_EQ("LayerName:Roads\n\tscale:1\n\tdirectory:roads\n\t\tFile:r1\n\t\tFile:r2\n\n",
              written(record));
    EXPECT_EQ(written(record), written(record)) << "write does not change the record";
}

TEST(RecordWriterTest, LayerNameIsWrittenFirstAndOnce) {
    Record record;
    record.appendTag("scale", "1");
    record.changeTag("layername", "Rivers");  // appended after "scale"
    // The pairs are now scale=1, layername=Rivers, layername=Second. The writer puts the first
    // layername at the top, then walks the others and skips every layername, so "Second" does not
    // appear in the block.
    record.appendTag("layername", "Second");
    record.setDirRelative("C:\\data", nullptr);
    setFiles(record, {"f"});
    EXPECT_EQ("LayerName:Rivers\n\tscale:1\n\tdirectory:ROOTDIR\n\t\tFile:f\n\n", written(record));
}

// The writer walks a record's strings wherever they live: its array of
// changed pairs, the packed text of a copy (the file names where the pairs
// end), file names reached through the list that getFileList made or
// setFileList replaced, owned values among packed ones. Each form writes the same block, or refuses
// it.
TEST(RecordWriterTest, TheBlockIsTheSameWhereverTheStringsLive) {
    using Tags = std::vector<std::pair<const char*, const char*>>;
    // Builds the record through the setters, so that its strings are in the form changes leave
    // behind. The copies made from it in the loop below supply the other forms.
    const auto make = [](const Tags& tags, const char* relative, std::vector<const char*> files) {
        Record record;
        for (const auto& tag : tags) EXPECT_EQ(0, record.appendTag(tag.first, tag.second));
        record.setDirRelative("C:\\d", relative);
        setFiles(record, files);
        return record;
    };
    struct {
        const char* what;
        Record record;
        const char* changed;  // the pair whose value the mixed form owns
        long status;
        std::string block;
    } cases[] = {
        {"layer name first, empty file name last",
         make({{"LayerName", "a"}, {"colour", "red"}}, "roads", {"f1", ""}), "colour", 0,
         "LayerName:a\n\tcolour:red\n\tdirectory:roads\n\t\tFile:f1\n\t\tFile: \n\n"},
        {"layer name after a pair and repeated last",
         make({{"scale", "1"}, {"layername", "Rivers"}, {"layername", "Second"}}, nullptr, {"f"}),
         "layername", 0, "LayerName:Rivers\n\tscale:1\n\tdirectory:ROOTDIR\n\t\tFile:f\n\n"},
        {"a pair named file",
         make({{"LayerName", "a"}, {"file", "x"}, {"note", "y z"}}, "r", {"f", "g"}), "file", 0,
         "LayerName:a\n\tfile :x\n\tnote:y z\n\tdirectory:r\n\t\tFile:f\n\t\tFile:g\n\n"},
        {"a repeated layer name with a line feed",
         make({{"LayerName", "a"}, {"layername", "b\nc"}}, "r", {"f"}), "layername", 108932, ""},
        {"a line feed in the last file name", make({{"LayerName", "a"}}, "r", {"f", "g\nh"}),
         "layername", 108932, ""},
    };
    // Not const, because the loop writes through the records and later replaces their files. Two
    // refusals deserve notice: a line feed in a repeated layer name counts although that pair
    // would not be written, and one in the last file name counts although everything before it is
    // fine.
    for (auto& c : cases) {
        Record copy(c.record);
        Record listed(c.record);
        // Besides comparing the counts, the filesOf call makes the list of names in this one copy,
        // which turns it into the form whose files are reached through that list.
        EXPECT_EQ(c.record.getFileCount(), filesOf(listed).size()) << c.what;
        Record mixed(c.record);
        // The value is held in a string of its own because changeTag replaces the pair's text, and
        // a pointer from getTag could be gone by the time it is read. Putting the same value back
        // changes where it is stored but not what the block says.
        const std::string value = mixed.getTag(c.changed);
        ASSERT_EQ(0, mixed.changeTag(c.changed, value.c_str())) << c.what;
        for (Record* form : {&c.record, &copy, &listed, &mixed})
            EXPECT_EQ(c.block, written(*form, c.status)) << c.what;
        // A copy whose list was replaced writes the new names, not its text's.
        setFiles(copy, {"other"});
        setFiles(c.record, {"other"});
        auto fromCopy = streamWith("");
        auto fromChanged = streamWith("");
        // The two results are compared with each other and not with c.status, since the new file
        // list can change the outcome: the case with a line feed in its last file name now
        // succeeds, while the repeated layer name with a line feed is still refused.
        EXPECT_EQ(c.record.write(fromChanged.get()), copy.write(fromCopy.get())) << c.what;
        EXPECT_EQ(contentsOf(fromChanged.get()), contentsOf(fromCopy.get())) << c.what;
    }
}

TEST(RecordWriterTest, WritesAfterTheCurrentPosition) {
    Record record = writable("a");
    auto f = streamWith("head\n");
    // write() starts where the stream stands and does not seek by itself, so the caller has to
    // move to the end to add a block after existing text.
    std::fseek(f.get(), 0, SEEK_END);
    ASSERT_EQ(0, record.write(f.get()));
    EXPECT_EQ("head\nLayerName:a\n\tdirectory:D:\\maps\n\t\tFile:f\n\n", contentsOf(f.get()));
}

// The order is layer name, files, directory, and the first failure decides the status. A record
// that lacks all three therefore reports 108879, the status for the name.
TEST(RecordWriterTest, ChecksRunInOrderAndWriteNothing) {
    Record noName;
    noName.setDirAbsolute("d");
    setFiles(noName, {"f"});

    Record noFiles;
    noFiles.appendTag("layername", "a");
    noFiles.setDirAbsolute("d");

    Record noFilesNoDirectory;
    noFilesNoDirectory.appendTag("layername", "a");

    Record noDirectory;
    noDirectory.appendTag("layername", "a");
    setFiles(noDirectory, {"f"});

    Record empty;

    EXPECT_EQ("", written(noName, 108879));
    EXPECT_EQ("", written(noFiles, 108871));
    EXPECT_EQ("", written(noFilesNoDirectory, 108871)) << "files are checked before the directory";
    EXPECT_EQ("", written(noDirectory, 108872));
    EXPECT_EQ("", written(empty, 108879));
}

TEST(RecordCopyTest, CopiesAreDeepAndFollowTheStatusRules) {
    Record failed = failedRecord();
    // Gives the failed record a root and a relative part, so that the copy has all of the
    // directory strings to duplicate.
    failed.setDirRelative("C:\\data", "roads");

    Record copy(failed);
    EXPECT_EQ(0, copy.getStatus()) << "a copy starts with status 0";
    EXPECT_STREQ("red", copy.getTag("colour"));
    EXPECT_STREQ("C:\\data\\roads", copy.getFullDir());

    // Changes the source after the copy was made; shared text would show "blue" or lose the root
    // in the copy.
    failed.changeTag("colour", "blue");
    failed.setDirAbsolute("elsewhere");
    EXPECT_STREQ("red", copy.getTag("colour"));
    EXPECT_STREQ("C:\\data", copy.getRootDirectory());
    EXPECT_STREQ("roads", copy.getRelativeDir());

    Record target = writable("t");
    // Content and status part ways here: the pairs, directories and files come from the right side
    // and nothing of the old content remains, but the error of the earlier read stays.
    failed = target;
    EXPECT_EQ(108915, failed.getStatus()) << "assignment keeps the target's status";
    EXPECT_STREQ("t", failed.getTag("layername"));
    EXPECT_EQ(nullptr, failed.getTag("colour"));
    EXPECT_EQ(nullptr, failed.getRootDirectory());
    EXPECT_EQ((std::vector<std::string>{"f"}), filesOf(failed));
    target.changeTag("layername", "changed");
    EXPECT_STREQ("t", failed.getTag("layername"));

    Record& alias = failed;
    // Self-assignment must not release the strings before copying them, or the record would read
    // its own freed text.
    failed = alias;
    EXPECT_STREQ("t", failed.getTag("layername"));
    EXPECT_EQ(108915, failed.getStatus());
}

TEST(RecordCopyTest, WildcardFlagIsCopied) {
    terva_test::TempDir dir;
    // Gives the pattern *.des in the block below a file to match, so that the read really expands
    // a wildcard and sets the flag.
    terva_test::writeFile(dir.file("a.des"), "");
    const std::string text = "LayerName:x\n\tdirectory:" + dir.path() + "\n\t\tFile:*.des\n";
    auto f = streamWith(text);
    Record expanded(f.get(), TERVAUString(), 256);
    ASSERT_EQ(0, expanded.getStatus());
    ASSERT_TRUE(expanded.wasWcUsed());
    EXPECT_TRUE(Record(expanded).wasWcUsed());
    Record assigned;
    assigned = expanded;
    EXPECT_TRUE(assigned.wasWcUsed());
    // Assigning a default record must clear the flag too, not just leave it when the source has
    // none.
    assigned = Record();
    EXPECT_FALSE(assigned.wasWcUsed());
}

TEST(RecordMoveTest, MovingCarriesEverythingAndNeverThrows) {
    static_assert(std::is_nothrow_move_constructible<Record>::value, "cheap moves");
    static_assert(std::is_nothrow_move_assignable<Record>::value, "cheap moves");

    Record source = failedRecord();
    source.setDirAbsolute("d");
    // Kept to compare addresses after each move. The same pointer afterwards means that the text
    // changed owner without being duplicated, so pointers handed out earlier stay usable through
    // the new owner.
    const char* colour = source.getTag("colour");
    Record moved(std::move(source));
    EXPECT_EQ(108915, moved.getStatus());
    EXPECT_EQ(colour, moved.getTag("colour")) << "no copy was made";
    EXPECT_STREQ("d", moved.getFullDir());
    EXPECT_EQ(0, source.getStatus());  // NOLINT: the moved-from record is a default record
    EXPECT_TRUE(tagNamesOf(source).empty());
    EXPECT_EQ(nullptr, source.getFullDir());

    Record target = writable("t");
    // Move construction carried status 108915 along, but move assignment does not: the target
    // keeps its 0 while taking over all content.
    target = std::move(moved);
    EXPECT_EQ(0, target.getStatus()) << "assignment keeps the target's status";
    EXPECT_EQ(colour, target.getTag("colour"));
    // The target's own file "f" is gone, and the failed read had no files to give even though its
    // block has a File line.
    EXPECT_TRUE(filesOf(target).empty());

    Record& alias = target;
    target = std::move(alias);
    EXPECT_EQ(colour, target.getTag("colour")) << "self-move keeps the record";
}

TEST(RecordMoveTest, RecordsSurviveArrayGrowth) {
    TERVAArray<Record> records;
    // The number's text lives only until the end of this statement, so the loop below also depends
    // on appendTag having copied it.
    for (int i = 0; i < 100; ++i) records.append(writable(std::to_string(i).c_str()));
    records.append(failedRecord());
    ASSERT_EQ(101u, records.getCount());
    for (int i = 0; i < 100; ++i)
        EXPECT_STREQ(std::to_string(i).c_str(), records[i].getTag("layername"));
    EXPECT_EQ(108915, records[100].getStatus()) << "relocation keeps the status";

    // Assigning a failed read into the array keeps the element's status, as
    // copy assignment does; the array's own moves keep every status.
    records[1] = failedRecord();
    EXPECT_EQ(0, records[1].getStatus());
    // Growing to 300 and shrinking back to 101 must neither disturb the first 101 records nor
    // reset the status of the last one.
    records.resize(300);
    EXPECT_EQ(108915, records[100].getStatus());
    records.resize(101);

    TERVAArray<Record> copy(records);
    records[0].changeTag("layername", "changed");
    EXPECT_STREQ("0", copy[0].getTag("layername"));
}

// Each position is filled with the record whose layer name equals the name at the same position.
// Matches are looked up in the array as it was before the call: in the swap, "a" is still found
// after position 0 has become "b". With {"b", "c"}, position 0 becomes "b" and position 1 keeps
// its own "b", so a record can be doubled and another lost while the status is still 0.
TEST(ReorderRecordsTest, OrdersByNamesAndKeepsThePlaceOfUnknownOnes) {
    const struct {
        const char* what;
        std::vector<const char*> names;
        long status;
        std::vector<std::string> order;  // layer names afterwards ("-" for none)
    } cases[] = {
        {"swap", {"b", "a"}, 0, {"b", "a"}},
        {"identity", {"a", "b"}, 0, {"a", "b"}},
        {"count differs", {"a"}, 108889, {"a", "b"}},
        {"count differs (more)", {"a", "b", "c"}, 108889, {"a", "b"}},
        {"unknown name keeps the position", {"a", "c"}, 0, {"a", "b"}},
        {"unknown name, duplicate result", {"b", "c"}, 0, {"b", "b"}},
        {"repeated name", {"a", "a"}, 0, {"a", "a"}},
        {"case matters", {"B", "A"}, 0, {"a", "b"}},
        {"null name matches nothing", {nullptr, "a"}, 0, {"a", "a"}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, because a successful call rewrites the array in place.
        TERVAArray<Record> records;
        records.append(writable("a"));
        records.append(writable("b"));
        TERVAArray<const char*> names;
        for (const char* name : c.names) names.append(name);
        EXPECT_EQ(c.status, Record::reorderRecords(names, records)) << c.what;
        ASSERT_EQ(c.order.size(), records.getCount()) << c.what;
        for (unsigned int i = 0; i < records.getCount(); ++i)
            EXPECT_STREQ(c.order[i].c_str(), records[i].getTag("layername")) << c.what;
    }
}

TEST(ReorderRecordsTest, FirstMatchWinsAndUnnamedRecordsAreNeverMatched) {
    TERVAArray<Record> records;
    Record first = writable("a");
    first.appendTag("which", "first");
    Record second = writable("a");
    second.appendTag("which", "second");
    Record unnamed;
    unnamed.appendTag("which", "unnamed");
    // The record marked "second" goes in ahead of the one marked "first", so position in the
    // array, not the variable's name, decides which "a" is found.
    records.append(second);
    records.append(first);
    records.append(unnamed);
    records.append(writable("c"));

    TERVAArray<const char*> names;
    // Position 0 is given to "c", which overwrites the very record that both "a" entries refer to.
    // Both still receive it, so the call must not read its sources from the array it is filling.
    for (const char* name : {"c", "a", "zzz", "a"}) names.append(name);
    ASSERT_EQ(0, Record::reorderRecords(names, records));
    EXPECT_STREQ("c", records[0].getTag("layername"));
    EXPECT_STREQ("second", records[1].getTag("which")) << "the first record named a";
    EXPECT_STREQ("unnamed", records[2].getTag("which")) << "an unknown name keeps the position";
    EXPECT_STREQ("second", records[3].getTag("which"));
}

// Placing a record is an assignment, so only its content travels. After a reorder, a status may
// belong to the record that stood at that position before.
TEST(ReorderRecordsTest, PlacedRecordsKeepTheStatusOfTheirPosition) {
    TERVAArray<Record> records;
    records.append(failedRecord());  // no layer name, status 108915
    records.append(writable("a"));
    TERVAArray<const char*> names;
    names.append("a");
    names.append("a");
    ASSERT_EQ(0, Record::reorderRecords(names, records));
    EXPECT_STREQ("a", records[0].getTag("layername"));
    EXPECT_EQ(108915, records[0].getStatus()) << "assignment keeps the target's status";
}

// Texts that a block cannot carry so that they read back the same are
// refused before anything is written; everything else is written.
TEST(RecordWriteTest, TextsTheFormatCannotCarryAreRefused) {
    // No case has a tag value with a blank at either end, because appendTag trims values and such
    // a text would not reach write(). File names and directories are kept as given, so there the
    // writer has to refuse it.
    const struct {
        const char* what;
        const char* file;
        const char* directory;
        const char* tagValue;
        long status;
    } cases[] = {
        {"plain", "a.tif", "/d", "v", 0},
        {"empty file name", "", "/d", "v", 0},
        {"inner blank", "a b.tif", "/d d", "v w", 0},
        {"file name with a line feed", "a\nb", "/d", "v", 108932},
        {"file name with a leading blank", " a", "/d", "v", 108932},
        {"file name with a trailing CR", "a\r", "/d", "v", 108932},
        {"directory with a line feed", "a", "/d\nx", "v", 108932},
        {"directory with a leading blank", "a", " /d", "v", 108932},
        {"tag value with a line feed", "a", "/d", "v\nw", 108932},
    };
    for (const auto& c : cases) {
        TERVASpatialAgentFileRecord record;
        record.appendTag("LayerName", "roads");
        // The line feed is accepted here with status 0; the setters do not apply the format's
        // limits, and write() is the place where they are tested.
        ASSERT_EQ(0, record.appendTag("note", c.tagValue)) << c.what;
        record.setDirAbsolute(c.directory);
        TERVAArray<char*> files;
        std::string name = c.file;
        // The array wants a writable char*, hence the std::string copy. For the empty name,
        // &name[0] points at the terminating null, which is a valid empty C string. The string has
        // to outlive the setFileList call, which copies it.
        files.append(&name[0]);
        record.setFileList(files);
        auto out = streamWith("");
        EXPECT_EQ(c.status, record.write(out.get())) << c.what;
        if (c.status != 0) {
            EXPECT_EQ("", contentsOf(out.get())) << c.what << ": nothing written";
        }
    }
}
