/*
 * Exercises TERVASpatialAgentFileInterface on real files in temporary directories: loading,
 * saving, writing to a stream and creating a file from a header and records. The helpers put a
 * text together from a fixed header, tag lines, a banner and layer blocks, so the line of each
 * part is known and a reported failing line can be checked by counting. A constructor does the
 * loading or creating and leaves its outcome in getStatus(). The save tests compare the bytes
 * written or load the result again, and the refusal tests also check that the target or stream
 * holds what it held before.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileInterface.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::readFile;
using terva_test::slashed;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

const std::string kHeader =
    "#**********************************************************\n"
    "#          TERVA Spatial Framework Spatial Agent File\n"
    "#**********************************************************\n"
    "Version:1.0\n";
// The leading line feed makes a blank line, so this part also takes four lines.
const std::string kDataBanner =
    "\n#***********************************************************\n"
    "#          Spatial Data\n"
    "#***********************************************************\n";

// Without `extra` a block takes four lines: LayerName, directory, File and a blank one. `extra`
// goes in between as it stands, so it has to bring whole lines with their own line feeds, such as
// "\tscale:1\n".
std::string block(const std::string& layer, const std::string& directory, const std::string& file,
                  const std::string& extra = "") {
    return "LayerName:" + layer + "\n" + extra + "\tdirectory:" + directory + "\n\t\tFile:" + file +
           "\n\n";
}

std::string agentFile(const std::string& tags, const std::string& blocks) {
    return kHeader + tags + kDataBanner + blocks;
}

// `text` with each "@" made a NUL byte.
std::string withNul(std::string text) {
    // A std::string made from a literal ends at the first NUL, so the tests write a placeholder
    // and swap it here. Every "@" is swapped, so a text passed in cannot hold a literal one.
    std::replace(text.begin(), text.end(), '@', '\0');
    return text;
}

// Loads `text` through a pipe, as "/dev/fd/N" (the text must fit the
// pipe's buffer: it is written before the load starts).
struct PipeLoad {
    // The whole load happens in this constructor, so both ends of the pipe are closed again by the
    // time a test looks at `file`.
    explicit PipeLoad(const std::string& text) {
        int ends[2];
        if (!terva_test::makePipe(ends)) throw std::runtime_error("pipe failed");
        if (write(ends[1], text.data(), text.size()) != static_cast<long>(text.size()))
            throw std::runtime_error("the text does not fit the pipe");
        // The reader sees the end of the input only once no write end is open. Left open here,
        // this end would keep the load below waiting for more bytes.
        close(ends[1]);
        file.reset(
            new TERVASpatialAgentFileInterface(("/dev/fd/" + std::to_string(ends[0])).c_str()));
        // The read end has to stay open until the load is done, since "/dev/fd/N" names this very
        // descriptor.
        close(ends[0]);
    }
    // Held by pointer because the interface can only be constructed once the pipe has been filled,
    // in the constructor's body.
    std::unique_ptr<TERVASpatialAgentFileInterface> file;
};

}  // namespace

// The three blocks cover the three ways to a full directory: "roads" is joined to the rootdir as
// "C:\data\roads", "ROOTDIR" stands for the rootdir itself, and "D:\maps" is absolute and stays as
// it is.
TEST(FileInterfaceLoadTest, LoadsHeaderAndRecordsInOrder) {
    TempDir dir;
    const std::string path = dir.file("layers.agent");
    writeFile(path,
              agentFile("format:raster\nrootdir:C:\\data\n",
                        block("roads", "roads", "r1", "\tscale:1\n") +
                            block("rivers", "ROOTDIR", "w1") + block("lakes", "D:\\maps", "l1")));
    TERVASpatialAgentFileInterface file(path.c_str());
    ASSERT_EQ(0, file.getStatus());
    EXPECT_EQ(0u, file.getFailedLine());
    EXPECT_STREQ("raster", file.getHeader().getTag("format"));
    ASSERT_EQ(3u, file.getNumRecords());
    EXPECT_STREQ("roads", file.getRecord(0)->getTag("layername"));
    EXPECT_STREQ("C:\\data\\roads", file.getRecord(0)->getFullDir());
    EXPECT_STREQ("1", file.getRecord(0)->getTag("scale"));
    EXPECT_STREQ("C:\\data", file.getRecord(1)->getFullDir());
    EXPECT_STREQ("D:\\maps", file.getRecord(2)->getFullDir());
    // An index past the end gives null, both just past it (3 of 3 records) and far beyond.
    EXPECT_EQ(nullptr, file.getRecord(3));
    EXPECT_EQ(nullptr, file.getRecord(1000000));

    // Starts at a value other than 0, so that the 0 checked below must have been set by the call.
    long status = -1;
    EXPECT_EQ(file.getRecord(0), file.getFirstRecord(status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(file.getRecord(1), file.getNextRecord(status));
    EXPECT_EQ(file.getRecord(2), file.getNextRecord(status));
    // Once the records have run out, further calls keep giving null and do not wrap round; only
    // getFirstRecord() starts again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(nullptr, file.getNextRecord(status));
    EXPECT_EQ(file.getRecord(0), file.getFirstRecord(status));
}

TEST(FileInterfaceLoadTest, HeaderOnlyAndMissingFile) {
    TempDir dir;
    const std::string path = dir.file("empty.agent");
    writeFile(path, agentFile("format:x\n", ""));
    TERVASpatialAgentFileInterface file(path.c_str());
    EXPECT_EQ(0, file.getStatus());
    EXPECT_EQ(0u, file.getNumRecords());
    long status = -1;
    // With no records, the first and the next record are both null, although the load itself
    // succeeded.
    EXPECT_EQ(nullptr, file.getFirstRecord(status));
    EXPECT_EQ(nullptr, file.getNextRecord(status));

    // On POSIX systems a directory can often be opened for reading and fails only when it is read,
    // so this is a different path from the missing file below, with the same status.
    TERVASpatialAgentFileInterface directory(dir.path().c_str());
    EXPECT_EQ(108853, directory.getStatus()) << "a directory cannot be read as a file";
    EXPECT_EQ(0u, directory.getFailedLine());

    TERVASpatialAgentFileInterface missing(dir.file("absent.agent").c_str());
    EXPECT_EQ(108853, missing.getStatus());
    EXPECT_EQ(0u, missing.getHeader().getHeaderTags().getCount()) << "an empty header, no crash";
    EXPECT_EQ(0u, missing.getNumRecords());
    EXPECT_EQ(0u, missing.getFailedLine());
}

TEST(FileInterfaceLoadTest, RootDirDotIsTheAgentFilesDirectory) {
    TempDir dir;
    writeFile(dir.file("a.agent"), agentFile("rootdir:.\n", block("roads", "ROOTDIR", "r")));
    {
        TERVASpatialAgentFileInterface file(dir.file("a.agent").c_str());
        ASSERT_EQ(0, file.getStatus());
        // The left side is a std::string, so this compares the text and not the addresses.
        EXPECT_EQ(slashed(dir.path()), file.getRecord(0)->getRootDirectory());
    }
    {
        // Backslashes in the path given become slashes.
        std::string backslashed = dir.path() + "\\a.agent";
        // On POSIX a backslash is an ordinary byte in a file name, so the text is stored under the
        // path with the backslash too, and the load is given exactly that path.
        writeFile(backslashed, readFile(dir.file("a.agent")));
        TERVASpatialAgentFileInterface file(backslashed.c_str());
        ASSERT_EQ(0, file.getStatus());
        EXPECT_EQ(slashed(dir.path()), file.getRecord(0)->getRootDirectory());
    }
}

TEST(FileInterfaceLoadTest, RootDirDotForABareFileNameIsTheCurrentDirectory) {
    TempDir dir;
    writeFile(dir.file("a.agent"), agentFile("rootdir:.\n", block("roads", "ROOTDIR", "r") +
                                                                block("rivers", "data", "w")));
    // Bare names are resolved against the working directory, so the test has to move into the
    // temporary one first.
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    // "a.agent" and "./a.agent" name the same file and load alike.
    for (const char* path : {"a.agent", "./a.agent"}) {
        TERVASpatialAgentFileInterface file(path);
        ASSERT_EQ(0, file.getStatus()) << path;
        EXPECT_STREQ(".", file.getRecord(0)->getFullDir()) << path;
        // The rootdir stays "." here, and a relative directory is joined to it with a backslash.
        EXPECT_STREQ(".\\data", file.getRecord(1)->getFullDir()) << path;
    }
    // The working directory belongs to the whole process, so the test leaves the temporary one
    // before `dir` is destroyed.
    ASSERT_EQ(0, chdir("/"));
}

// Only a value of exactly "." is replaced by the agent file's directory. "./" is kept, and the
// join adds its backslash even after the slash, which gives "./\data".
TEST(FileInterfaceLoadTest, OtherRootDirValuesAreTakenAsTheyStand) {
    TempDir dir;
    writeFile(dir.file("a.agent"), agentFile("rootdir:./\n", block("roads", "data", "r")));
    TERVASpatialAgentFileInterface file(dir.file("a.agent").c_str());
    ASSERT_EQ(0, file.getStatus());
    EXPECT_STREQ("./", file.getRecord(0)->getRootDirectory());
    EXPECT_STREQ("./\\data", file.getRecord(0)->getFullDir());
}

TEST(FileInterfaceLoadTest, LastLineWithoutLfLoadsLikeWithLf) {
    TempDir dir;
    // The File line comes last and ends without a line feed, so the end of the file has to end the
    // name. Both files hold the same bytes but for that final line feed.
    const std::string body = agentFile("format:x\n",
                                       "LayerName:roads\n\tdirectory:d\n\t\tFile:"
                                       "a-very-long-file-name-longer-than-any-line");
    writeFile(dir.file("no-lf.agent"), body);
    writeFile(dir.file("lf.agent"), body + "\n");
    TERVASpatialAgentFileInterface a(dir.file("no-lf.agent").c_str());
    TERVASpatialAgentFileInterface b(dir.file("lf.agent").c_str());
    ASSERT_EQ(0, a.getStatus());
    ASSERT_EQ(0, b.getStatus());
    long status;
    EXPECT_STREQ(b.getRecord(0)->getFileList(status)[0], a.getRecord(0)->getFileList(status)[0]);
}

TEST(FileInterfaceLoadTest, FailuresKeepHeaderDropRecordsAndTellTheLine) {
    const struct {
        const char* name;
        std::string text;
        long status;
        unsigned long line;
    } cases[] = {
        // header error: line 6 holds text without a colon
        {"header", kHeader + "format:x\nno colon\n", 108921, 6},
        // record error in the middle of the second block (line 16)
        {"record-middle",
         agentFile("format:x\n", block("a", "d", "f") + "LayerName:b\n\tdirectory:d\n\t\tFile:\n"),
         108910, 16},
        // second block ends at end of file without a File line: its LayerName line
        {"record-eof",
         agentFile("format:x\n", block("a", "d", "f") + "# c\nLayerName:b\n\tdirectory:d\n"),
         108913, 15},
        // a block without a directory, followed by another block
        {"record-next", agentFile("format:x\n", "LayerName:a\n\t\tFile:f\n" + block("b", "d", "f")),
         108914, 10},
        // the block's LayerName line is the file's last line, without LF
        {"layername-last-no-lf", agentFile("format:x\n", "#c\nLayerName:b"), 108913, 11},
        {"rootdir-layername-last-no-lf",
         agentFile("format:x\n", "xlayername:q\n\tdirectory:ROOTDIR\n\t\tFile:f\nLayerName:b"),
         108916, 13},
        // a NUL byte: in a header line, before a LayerName, inside a record
        {"nul-header", kHeader + withNul("format:x\nti@tle:a\n"), 108936, 6},
        {"nul-before-layername", agentFile("format:x\n", withNul("@") + block("a", "d", "f")),
         108936, 10},
        {"nul-record",
         agentFile("format:x\n", withNul("LayerName:a\n\tdirectory:d@x\n\t\tFile:f\n")), 108936,
         11},
    };
    // Whatever the error, no records remain: in "record-middle" the first block is complete, and
    // it is dropped all the same.
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.file("x.agent"), c.text);
        TERVASpatialAgentFileInterface file(dir.file("x.agent").c_str());
        EXPECT_EQ(c.status, file.getStatus()) << c.name;
        EXPECT_EQ(0u, file.getNumRecords()) << c.name;
        EXPECT_STREQ("x", file.getHeader().getTag("format")) << c.name;
        EXPECT_EQ(c.line, file.getFailedLine()) << c.name;
    }
}

// A pipe loads like a file of the same bytes: status, failed line, header
// and records; its "rootdir:." is the working directory.
TEST(FileInterfaceLoadTest, InputThatIsNoRegularFileLoadsLikeAFile) {
    TERVA_SKIP_ON_WINDOWS("a pipe named /dev/fd/N");
    // The texts cover a load with two records, errors in a record and in the header, a NUL byte, a
    // header without blocks and empty input. No expected values are spelled out: what the regular
    // file gives is the reference for the pipe.
    const std::string texts[] = {
        agentFile("format:x\nrootdir:.\n", block("a", "ROOTDIR", "f") + block("b", "d", "g")),
        agentFile("format:x\n", "LayerName:a\n  # not a comment\n"),
        kHeader + "format:x\nno colon\n",
        agentFile("format:x\n", withNul("LayerName:a@\n")),
        agentFile("format:x\n", ""),
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TempDir dir;
        writeFile(dir.file("x.agent"), text);
        const TERVASpatialAgentFileInterface fromFile(dir.file("x.agent").c_str());
        const PipeLoad fromPipe(text);
        const TERVASpatialAgentFileInterface& piped = *fromPipe.file;
        EXPECT_EQ(fromFile.getStatus(), piped.getStatus());
        EXPECT_EQ(fromFile.getFailedLine(), piped.getFailedLine());
        EXPECT_EQ(fromFile.getHeader().getHeaderTags().getCount(),
                  piped.getHeader().getHeaderTags().getCount());
        // The counts must agree before the loop, which uses one index for both interfaces.
        ASSERT_EQ(fromFile.getNumRecords(), piped.getNumRecords());
        for (unsigned int i = 0; i < piped.getNumRecords(); ++i) {
            EXPECT_STREQ(fromFile.getRecord(i)->getTag("layername"),
                         piped.getRecord(i)->getTag("layername"));
            long status;
            EXPECT_STREQ(fromFile.getRecord(i)->getFileList(status)[0],
                         piped.getRecord(i)->getFileList(status)[0]);
        }
        // The root directory is the one intended difference: the file's "." becomes the directory
        // it lies in, while the pipe's stays ".". Only the first text yields records, and its
        // first block uses ROOTDIR, so the full directory shows the root itself.
        if (piped.getNumRecords() > 0) {
            EXPECT_STREQ(dir.path().c_str(), fromFile.getRecord(0)->getFullDir());
            EXPECT_STREQ(".", piped.getRecord(0)->getFullDir());
        }
    }
}

// Paths are bytes: a root directory and entries in Latin-1 are found and
// come back as they are on disk.
TEST(FileInterfaceLoadTest, NamesThatAreNotUtf8AreKeptByteForByte) {
    TempDir dir;
    const std::string latin1 = dir.file("caf\xE9");
    ASSERT_TRUE(terva_test::makeDirectory(latin1));
    writeFile(latin1 + "/a.shp", "");
    // A hex escape runs on for as long as hex digits follow. The dot ends this one after \xFC.
    writeFile(latin1 + "/b\xFC.shp", "");
    writeFile(latin1 + "/x.agent",
              agentFile("format:x\nrootdir:.\n", block("all", "ROOTDIR", "*.shp")));
    TERVASpatialAgentFileInterface file((latin1 + "/x.agent").c_str());
    ASSERT_EQ(0, file.getStatus());
    const TERVASpatialAgentFileRecord& record = *file.getRecord(0);
    EXPECT_EQ(slashed(latin1), record.getFullDir());  // rootdir:. gives slashes
    long status;
    // "*.shp" picks up the two shape files and not x.agent beside them, and the names come back
    // without their extension.
    ASSERT_EQ(2u, record.getFileList(status).getCount());
    EXPECT_STREQ("a", record.getFileList(status)[0]);
    EXPECT_STREQ("b\xFC", record.getFileList(status)[1]);
}

// A byte-order mark at the very start is skipped: the first tag keeps its
// name and a save writes one version line.
TEST(FileInterfaceLoadTest, AByteOrderMarkAtTheStartIsSkipped) {
    TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    // The mark stands in turn before an ordinary tag, the version line and a LayerName line, since
    // each of them can be the first line of a file.
    for (const std::string& text :
         {bom + "format:gdal\n" + block("a", "/d", "f"), bom + "Version:1.0\nformat:gdal\n",
          bom + block("a", "/d", "f")}) {
        SCOPED_TRACE(text);
        writeFile(dir.file("bom.agent"), text);
        TERVASpatialAgentFileInterface file(dir.file("bom.agent").c_str());
        ASSERT_EQ(0, file.getStatus());
        // The first and third texts have a record and the second has only header tags, so each
        // check runs where there is something to look at.
        if (file.getNumRecords() > 0) EXPECT_STREQ("a", file.getRecord(0)->getTag("layername"));
        if (file.getNumRecords() == 0) EXPECT_STREQ("gdal", file.getHeader().getTag("format"));
        ASSERT_EQ(0, file.save(dir.file("saved.agent").c_str()));
        const std::string saved = readFile(dir.file("saved.agent"));
        // Equal positions for the first and the last match rule out a second version line.
        EXPECT_EQ(saved.find("Version:"), saved.rfind("Version:"));
        EXPECT_EQ(std::string::npos, saved.find(bom));
    }
}

TEST(FileInterfaceSaveTest, SaveAndLoadRoundTrip) {
    TempDir dir;
    // The text has two version lines, 1.0 from kHeader and then 7.5, and the tag reads 1.0 after
    // the round trip. The title "a:b" shows that only the first colon separates a name from its
    // value.
    writeFile(dir.file("a.agent"),
              agentFile("Version:7.5\nformat:raster\nrootdir:C:\\data\ntitle:a:b\n",
                        block("roads", "roads", "r1", "\tscale:1\n\tcolour:(1,2,3)\n") +
                            block("rivers", "ROOTDIR", "w1") + block("none", "N/A", "n")));
    TERVASpatialAgentFileInterface file(dir.file("a.agent").c_str());
    ASSERT_EQ(0, file.getStatus());
    ASSERT_EQ(0, file.save(dir.file("b.agent").c_str()));
    TERVASpatialAgentFileInterface back(dir.file("b.agent").c_str());
    ASSERT_EQ(0, back.getStatus());
    EXPECT_STREQ("1.0", back.getHeader().getTag("version"));
    EXPECT_STREQ("a:b", back.getHeader().getTag("title"));
    ASSERT_EQ(3u, back.getNumRecords());
    for (unsigned int i = 0; i < 3; ++i) {
        const auto* a = file.getRecord(i);
        const auto* b = back.getRecord(i);
        EXPECT_STREQ(a->getTag("layername"), b->getTag("layername"));
        EXPECT_STREQ(a->getFullDir(), b->getFullDir());
        long s;
        EXPECT_STREQ(a->getFileList(s)[0], b->getFileList(s)[0]);
    }
    // Saving the saved file again changes nothing.
    ASSERT_EQ(0, back.save(dir.file("c.agent").c_str()));
    // The second save is compared with the first and not with the hand-written input, because
    // saving may lay the text out differently: the input's second version line is one example.
    EXPECT_EQ(readFile(dir.file("b.agent")), readFile(dir.file("c.agent")));
}

TEST(FileInterfaceSaveTest, SaveIntoMissingDirectoryFails) {
    TempDir dir;
    TERVASpatialAgentFileHeader header;
    TERVAArray<TERVASpatialAgentFileRecord*> none;
    // This constructor takes a header and records without a path, so nothing is read or written
    // until save() is called.
    TERVASpatialAgentFileInterface file(header, none);
    EXPECT_EQ(0, file.getStatus());
    EXPECT_EQ(108894, file.save(dir.file("missing/x.agent").c_str()));
    EXPECT_EQ(108894, file.save(""));
    ASSERT_EQ(0, file.save(dir.file("h.agent").c_str()));
    const std::string saved = readFile(dir.file("h.agent"));
    EXPECT_EQ(kHeader + kDataBanner, saved) << "just the header block";
}

TEST(FileInterfaceSaveTest, FailuresKeepTheSystemsReason) {
    TempDir dir;
    TERVASpatialAgentFileHeader header;
    TERVAArray<TERVASpatialAgentFileRecord*> none;
    TERVASpatialAgentFileInterface file(header, none);
    EXPECT_EQ(108894, file.save(dir.file("missing/x.agent").c_str()));
    // The status is the interface's own number, and the system's error code is kept beside it.
    // Both this and the detail text describe the latest save, so they have to be read before the
    // next one.
    EXPECT_EQ(ENOENT, file.getSystemError());
    EXPECT_STREQ(std::strerror(ENOENT), file.getFailureDetail());
    ASSERT_EQ(0, file.save(dir.file("x.agent").c_str()));
    EXPECT_EQ(0, file.getSystemError()) << "a success clears it";
    EXPECT_STREQ("", file.getFailureDetail());
}

TEST(FileInterfaceSaveTest, AnInterfaceWithoutHeaderSavesNothing) {
    TempDir dir;
    // A file its user may write but not read fails to load (as root, every
    // file is readable: a missing one stands in for it).
    const std::string target = dir.file("mine.agent");
    writeFile(target, "the user's own text\n");
    TERVASpatialAgentFileInterface unread(dir.file("unreadable.agent").c_str());
    ASSERT_EQ(108853, unread.getStatus());
    // The refusal comes before the target is opened for writing, so the user's text survives and
    // no new file appears below. An interface built from an empty header is different: it has a
    // header and saves the bare header block.
    EXPECT_EQ(108935, unread.save(target.c_str()));
    EXPECT_EQ("the user's own text\n", readFile(target));
    EXPECT_EQ(108935, unread.save(dir.file("new.agent").c_str()));
    EXPECT_FALSE(std::ifstream(dir.file("new.agent")).good());
}

TEST(FileInterfaceSaveTest, FailedSaveLeavesTheTargetUntouched) {
    TempDir dir;
    const std::string target = dir.file("keep.agent");
    const std::string original = "precious contents\n";
    writeFile(target, original);
    // 0640 differs from the 0644 that a new file commonly gets and from the 0600 usual for
    // temporary files, so the later check can tell whether the old permissions were carried over.
    if (terva_test::kHasFileModes) chmod(target.c_str(), 0640);

    TERVASpatialAgentFileHeader header;
    header.appendTag("format", "x");
    TERVASpatialAgentFileRecord good;
    good.appendTag("LayerName", "a");
    good.setDirAbsolute("/d");
    TERVAArray<char*> files;
    // A string literal does not convert to char*, so the name needs an array of its own.
    char name[] = "f";
    files.append(name);
    good.setFileList(files);
    TERVASpatialAgentFileRecord noFiles;
    noFiles.appendTag("LayerName", "b");
    noFiles.setDirAbsolute("/d");
    TERVAArray<TERVASpatialAgentFileRecord*> records;
    records.append(&good);
    // The faulty record comes second, so that a save which wrote as it went would already have put
    // out the header and the first record before it failed.
    records.append(&noFiles);
    TERVASpatialAgentFileInterface file(header, records);

    EXPECT_EQ(108871, file.save(target.c_str()));
    EXPECT_EQ(original, readFile(target));
    // No temporary file (hidden or not) is left behind.
    int entries = 0;
    if (DIR* d = opendir(dir.path().c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++entries;
        closedir(d);
    }
    // The one entry is keep.agent itself.
    EXPECT_EQ(1, entries);

    // A successful save over an existing file keeps its permissions.
    TERVAArray<TERVASpatialAgentFileRecord*> goodOnly;
    goodOnly.append(&good);
    TERVASpatialAgentFileInterface ok(header, goodOnly);
    ASSERT_EQ(0, ok.save(target.c_str()));
    struct stat info;
    ASSERT_EQ(0, stat(target.c_str(), &info));
    // st_mode also holds the file type, and the mask leaves only the permission bits.
    if (terva_test::kHasFileModes) EXPECT_EQ(0640u, info.st_mode & 0777);
    EXPECT_NE(original, readFile(target));
}

// write() gives an open stream what save() gives a file, from where the
// stream stands; a refusal is found before anything is written.
TEST(FileInterfaceSaveTest, WriteToAStreamGivesWhatSaveWritesOrNothing) {
    TempDir dir;
    writeFile(dir.file("a.agent"), agentFile("format:raster\nrootdir:C:\\data\n",
                                             block("roads", "roads", "r1", "\tcolour:(1,2,3)\n") +
                                                 block("none", "N/A", "n")));
    TERVASpatialAgentFileInterface file(dir.file("a.agent").c_str());
    ASSERT_EQ(0, file.getStatus());
    ASSERT_EQ(0, file.save(dir.file("saved.agent").c_str()));
    auto out = terva_test::streamWith("");
    // Text already in the stream shows that write() continues from the current position and
    // neither rewinds nor truncates.
    std::fputs("before\n", out.get());
    EXPECT_EQ(0, file.write(out.get()));
    EXPECT_EQ("before\n" + readFile(dir.file("saved.agent")), terva_test::contentsOf(out.get()));
    EXPECT_EQ(108861, file.write(nullptr));

    TERVASpatialAgentFileHeader header;
    TERVASpatialAgentFileRecord good;
    good.appendTag("LayerName", "a");
    good.setDirAbsolute("/d");
    TERVAArray<char*> files;
    char name[] = "f";
    files.append(name);
    good.setFileList(files);
    TERVASpatialAgentFileRecord noFiles;
    noFiles.appendTag("LayerName", "b");
    noFiles.setDirAbsolute("/d");
    TERVAArray<TERVASpatialAgentFileRecord*> records;
    records.append(&good);
    records.append(&noFiles);
    TERVASpatialAgentFileInterface refused(header, records);
    auto nothing = terva_test::streamWith("");
    // The good record comes first, so an empty stream shows that all the records are checked
    // before the first byte goes out.
    EXPECT_EQ(108871, refused.write(nothing.get()));
    EXPECT_EQ("", terva_test::contentsOf(nothing.get()));

    TERVASpatialAgentFileInterface unread(dir.file("missing.agent").c_str());
    ASSERT_EQ(108853, unread.getStatus());
    EXPECT_EQ(108935, unread.write(nothing.get()));
    EXPECT_EQ("", terva_test::contentsOf(nothing.get()));
}

// This constructor takes its records by value in the array and writes the file at once, so
// getStatus() gives the outcome of the writing.
TEST(FileInterfaceCreateTest, WritesANewFileFromHeaderAndRecords) {
    TempDir dir;
    TERVASpatialAgentFileHeader header;
    header.appendTag("format", "x");
    TERVAArray<TERVASpatialAgentFileRecord> records;
    records.resize(2);
    records[0].appendTag("LayerName", "a");
    records[0].setDirAbsolute("/d");
    TERVAArray<char*> files;
    char name[] = "f";
    files.append(name);
    records[0].setFileList(files);
    records[1].appendTag("LayerName", "b");  // no files: fails
    {
        TERVASpatialAgentFileInterface created(dir.file("n.agent").c_str(), header, records);
        EXPECT_EQ(108871, created.getStatus());
        // Unlike a failed load, a failed creation keeps the header's records, including the one
        // that caused the failure.
        EXPECT_EQ(2u, created.getNumRecords());
        EXPECT_STREQ("b", created.getRecord(1)->getTag("layername"));
    }
    // Drops the record without files, so the same path and header now succeed.
    records.resize(1);
    {
        TERVASpatialAgentFileInterface created(dir.file("n.agent").c_str(), header, records);
        EXPECT_EQ(0, created.getStatus());
    }
    TERVASpatialAgentFileInterface back(dir.file("n.agent").c_str());
    ASSERT_EQ(0, back.getStatus());
    EXPECT_EQ(1u, back.getNumRecords());

    // A file that cannot be created gives 108854 from this constructor, where save() gives 108894
    // for a missing directory.
    TERVASpatialAgentFileInterface bad(dir.file("no/such/dir.agent").c_str(), header, records);
    EXPECT_EQ(108854, bad.getStatus());
}

TEST(FileInterfaceSaveTest, ExpandedNamesNoLineCanCarryAreRefused) {
    // A wildcard can expand to directory entries whose names a File line
    // cannot carry: saving such a file must fail and keep the target.
    for (const char* odd : {" padded.des", "two\nlines.des"}) {
        // Windows has no file names with a line feed.
        if (!terva_test::kAnyByteInNames && std::strchr(odd, '\n') != nullptr) continue;
        // Each name gets a directory of its own, so the wildcard expands to that one entry and the
        // refusal can be put down to it.
        TempDir dir;
        ASSERT_TRUE(terva_test::makeDirectory(dir.file("data")));
        writeFile(dir.file("data/") + odd, "");
        writeFile(dir.file("a.agent"), agentFile("rootdir:.\n", block("x", "data", "*.des")));
        TERVASpatialAgentFileInterface file(dir.file("a.agent").c_str());
        // Loading accepts the odd name; only writing it out is refused. A line feed, for one,
        // would end the File line in the middle of the name.
        ASSERT_EQ(0, file.getStatus());
        const std::string before = readFile(dir.file("a.agent"));
        // The target is the very file that was loaded, so a save that had begun to overwrite it
        // would have lost the wildcard line for good.
        EXPECT_EQ(108932, file.save(dir.file("a.agent").c_str()));
        EXPECT_EQ(before, readFile(dir.file("a.agent")));
    }
}
