// The loader of TERVASpatialAgentFileInterface reads record blocks through
// a block reader of its own instead of the caller-stream reader. These tests
// hold it to the same records and statuses as reading the file block by
// block with the stream constructor, on texts that reach the edges of its
// buffering: lines across block boundaries, long runs of whitespace-only
// lines before a LayerName line, a file that ends without LF.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileHeader.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

using Record = TERVASpatialAgentFileRecord;

std::string text(const char* s) { return s != nullptr ? "\"" + std::string(s) + "\"" : "null"; }

// Everything a record holds, as one comparable text.
std::string describe(const Record& record) {
    std::string out = "status " + std::to_string(record.getStatus()) + "; tags";
    TERVAArray<char*> names = record.getRecordTags();
    for (char* name : names) {
        out += " " + std::string(name) + "=" + text(record.getTag(name));
        delete[] name;
    }
    out += "; root " + text(record.getRootDirectory()) + " relative " +
           text(record.getRelativeDir()) + " full " + text(record.getFullDir()) + "; files";
    long status = 0;
    for (const char* name : record.getFileList(status)) out += " " + text(name);
    out += record.wasWcUsed() ? " (wildcard)" : "";
    return out;
}

struct Reading {
    long status = 0;
    std::vector<std::string> records;
};

// The file read as a caller would read it: the header, then one stream
// constructor per block until the end of the stream.
Reading readBlockByBlock(const std::string& path, unsigned int bufferSize,
                         const TERVAUString& root) {
    Reading reading;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return reading;
    TERVASpatialAgentFileHeader header(file, bufferSize);
    reading.status = header.getStatus();
    while (reading.status == 0 && !std::feof(file)) {
        Record record(file, root, bufferSize);
        reading.status = record.getStatus();
        if (reading.status == 0) reading.records.push_back(describe(record));
    }
    std::fclose(file);
    if (reading.status != 0) reading.records.clear();
    return reading;
}

Reading load(const std::string& path) {
    TERVASpatialAgentFileInterface loaded(path.c_str());
    Reading reading;
    reading.status = loaded.getStatus();
    for (const Record& record : loaded.getRecords()) reading.records.push_back(describe(record));
    return reading;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string numberedBlocks(size_t count, const std::string& between = "") {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += between + "LayerName:layer" + std::to_string(i) + "\n\tscale:(" + std::to_string(i) +
               ",-1)\n\tdirectory:d" + std::to_string(i % 7) + "\n\t\tFile:f" + std::to_string(i) +
               ".des\n\t\tFile:g.des\n\n";
    return out;
}

struct Case {
    const char* name;
    std::string body;          // the text after the header lines
    long status;               // expected load status
    unsigned long failedLine;  // expected getFailedLine()
};

}  // namespace

TEST(LoaderBlocksTest, SameRecordsAndStatusAsReadingBlockByBlock) {
    const std::string header = "Version:1.0\nformat:f\nrootdir:C:\\root\n\n";
    const std::string longValue(70000, 'v');
    const std::vector<Case> cases = {
        {"many blocks across block boundaries", numberedBlocks(3000), 0, 0},
        {"whitespace-only lines before each LayerName", numberedBlocks(50, " \t\r\n\n \n"), 0, 0},
        {"a run of whitespace-only lines longer than a block",
         numberedBlocks(2) + repeated("   \n", 40000) + numberedBlocks(2), 0, 0},
        {"a line longer than a block",
         "LayerName:a\n\tlong:" + longValue + "\n\tdirectory:d\n\t\tFile:x\n" + numberedBlocks(3),
         0, 0},
        {"CR LF line ends",
         "LayerName:a\r\n\tdirectory:d\r\n\t\tFile:x.des\r\n\r\nLayerName:b\r\n"
         "\tdirectory:ROOTDIR\r\n\t\tFile:y\r\n",
         0, 0},
        {"no LF at the end", "LayerName:a\n\tdirectory:N/A\n\t\tFile:x", 0, 0},
        {"tags before the LayerName line and lookalike names",
         "\tcolour:1 2 3\nLayerName:a\n\tLayerName :not a block\n\tdirectory:/abs\n\t\tFile:x\n"
         "  ::LayerName:b\n\tdirectory:e\n\t\tFile:y\n",
         0, 0},
        {"header only", "", 0, 0},
        // Failures far into the file, where the failed line depends on the
        // offsets that the block reader keeps.
        {"a bad line in the last block",
         numberedBlocks(3000) + "LayerName:c\n\tdirectory:d\n  # not a comment\n\t\tFile:x\n",
         108909, 18007},
        {"a block without File line at the end",
         numberedBlocks(3000) + "LayerName:c\n\tdirectory:d\n", 108913, 18005},
        {"a whitespace-only value", numberedBlocks(3000) + "LayerName:c\n\tnote: \t\n", 100001,
         18006},
        {"the longest line last, without LF, in a block without File line",
         numberedBlocks(3000) + "LayerName:c\n\tnote:" + longValue, 108913, 18005},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.agent");
        writeFile(path, header + c.body);
        const Reading loaded = load(path);
        EXPECT_EQ(c.status, loaded.status);
        {
            TERVASpatialAgentFileInterface again(path.c_str());
            EXPECT_EQ(c.failedLine, again.getFailedLine());
        }
        // The reference reading uses the same line buffer size as the
        // loader: the longest line plus 3.
        size_t longest = 0, current = 0;
        for (char ch : header + c.body) {
            current = ch == '\n' ? 0 : current + 1;
            if (current > longest) longest = current;
        }
        const Reading reference =
            readBlockByBlock(path, static_cast<unsigned int>(longest + 3), "C:\\root");
        EXPECT_EQ(reference.status, loaded.status);
        ASSERT_EQ(reference.records.size(), loaded.records.size());
        for (size_t i = 0; i < reference.records.size(); ++i)
            EXPECT_EQ(reference.records[i], loaded.records[i]) << "record " << i;
    }
}
