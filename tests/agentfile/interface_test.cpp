#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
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
const std::string kDataBanner =
    "\n#***********************************************************\n"
    "#          Spatial Data\n"
    "#***********************************************************\n";

std::string block(const std::string& layer, const std::string& directory, const std::string& file,
                  const std::string& extra = "") {
    return "LayerName:" + layer + "\n" + extra + "\tdirectory:" + directory + "\n\t\tFile:" + file +
           "\n\n";
}

std::string agentFile(const std::string& tags, const std::string& blocks) {
    return kHeader + tags + kDataBanner + blocks;
}

}  // namespace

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
    EXPECT_EQ(nullptr, file.getRecord(3));
    EXPECT_EQ(nullptr, file.getRecord(1000000));

    long status = -1;
    EXPECT_EQ(file.getRecord(0), file.getFirstRecord(status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(file.getRecord(1), file.getNextRecord(status));
    EXPECT_EQ(file.getRecord(2), file.getNextRecord(status));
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
    EXPECT_EQ(nullptr, file.getFirstRecord(status));
    EXPECT_EQ(nullptr, file.getNextRecord(status));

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
        EXPECT_EQ(slashed(dir.path()), file.getRecord(0)->getRootDirectory());
    }
    {
        // Backslashes in the path given become slashes.
        std::string backslashed = dir.path() + "\\a.agent";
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
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    // "a.agent" and "./a.agent" name the same file and load alike.
    for (const char* path : {"a.agent", "./a.agent"}) {
        TERVASpatialAgentFileInterface file(path);
        ASSERT_EQ(0, file.getStatus()) << path;
        EXPECT_STREQ(".", file.getRecord(0)->getFullDir()) << path;
        EXPECT_STREQ(".\\data", file.getRecord(1)->getFullDir()) << path;
    }
    ASSERT_EQ(0, chdir("/"));
}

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
    };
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

TEST(FileInterfaceSaveTest, SaveAndLoadRoundTrip) {
    TempDir dir;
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
    EXPECT_EQ(readFile(dir.file("b.agent")), readFile(dir.file("c.agent")));
}

TEST(FileInterfaceSaveTest, SaveIntoMissingDirectoryFails) {
    TempDir dir;
    TERVASpatialAgentFileHeader header;
    TERVAArray<TERVASpatialAgentFileRecord*> none;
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
    EXPECT_EQ(ENOENT, file.getSaveError());
    EXPECT_STREQ(std::strerror(ENOENT), file.getSaveDetail());
    ASSERT_EQ(0, file.save(dir.file("x.agent").c_str()));
    EXPECT_EQ(0, file.getSaveError()) << "a success clears it";
    EXPECT_STREQ("", file.getSaveDetail());
}

TEST(FileInterfaceSaveTest, AnInterfaceWithoutHeaderSavesNothing) {
    TempDir dir;
    // A file its user may write but not read fails to load (as root, every
    // file is readable: a missing one stands in for it).
    const std::string target = dir.file("mine.agent");
    writeFile(target, "the user's own text\n");
    TERVASpatialAgentFileInterface unread(dir.file("unreadable.agent").c_str());
    ASSERT_EQ(108853, unread.getStatus());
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
    if (terva_test::kHasFileModes) chmod(target.c_str(), 0640);

    TERVASpatialAgentFileHeader header;
    header.appendTag("format", "x");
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
    EXPECT_EQ(1, entries);

    // A successful save over an existing file keeps its permissions.
    TERVAArray<TERVASpatialAgentFileRecord*> goodOnly;
    goodOnly.append(&good);
    TERVASpatialAgentFileInterface ok(header, goodOnly);
    ASSERT_EQ(0, ok.save(target.c_str()));
    struct stat info;
    ASSERT_EQ(0, stat(target.c_str(), &info));
    if (terva_test::kHasFileModes) EXPECT_EQ(0640u, info.st_mode & 0777);
    EXPECT_NE(original, readFile(target));
}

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
        EXPECT_EQ(2u, created.getNumRecords());
        EXPECT_STREQ("b", created.getRecord(1)->getTag("layername"));
    }
    records.resize(1);
    {
        TERVASpatialAgentFileInterface created(dir.file("n.agent").c_str(), header, records);
        EXPECT_EQ(0, created.getStatus());
    }
    TERVASpatialAgentFileInterface back(dir.file("n.agent").c_str());
    ASSERT_EQ(0, back.getStatus());
    EXPECT_EQ(1u, back.getNumRecords());

    TERVASpatialAgentFileInterface bad(dir.file("no/such/dir.agent").c_str(), header, records);
    EXPECT_EQ(108854, bad.getStatus());
}

TEST(FileInterfaceSaveTest, ExpandedNamesNoLineCanCarryAreRefused) {
    // A wildcard can expand to directory entries whose names a File line
    // cannot carry: saving such a file must fail and keep the target.
    for (const char* odd : {" padded.des", "two\nlines.des"}) {
        // Windows has no file names with a line feed.
        if (!terva_test::kAnyByteInNames && std::strchr(odd, '\n') != nullptr) continue;
        TempDir dir;
        ASSERT_TRUE(terva_test::makeDirectory(dir.file("data")));
        writeFile(dir.file("data/") + odd, "");
        writeFile(dir.file("a.agent"), agentFile("rootdir:.\n", block("x", "data", "*.des")));
        TERVASpatialAgentFileInterface file(dir.file("a.agent").c_str());
        ASSERT_EQ(0, file.getStatus());
        const std::string before = readFile(dir.file("a.agent"));
        EXPECT_EQ(108932, file.save(dir.file("a.agent").c_str()));
        EXPECT_EQ(before, readFile(dir.file("a.agent")));
    }
}
