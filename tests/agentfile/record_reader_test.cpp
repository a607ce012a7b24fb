// The record reader: block grammar, status codes, where the stream is left,
// directory resolution, file lists, round trips through the writer, and
// wildcard expansion over real directories.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileRecord.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using terva_test::contentsOf;
using terva_test::longestLine;
using terva_test::streamWith;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

using Record = TERVASpatialAgentFileRecord;
using Names = std::vector<std::string>;

// The line buffer size the whole-file loader uses for `text`.
unsigned int bufferFor(const std::string& text) { return longestLine(text) + 3; }

// Copies the names into strings, so the result can still be compared after the record is gone. The
// pointers from getFileList are left alone here, while those from getRecordTags have to be
// deleted.
Names filesOf(const Record& record) {
    long status = -1;
    Names names;
    for (const char* name : record.getFileList(status)) names.push_back(name);
    return names;
}

// Gives the pairs as "name=value" in the order in which the record lists them. The value is looked
// up by name, so two pairs that share a name would both show what getTag finds for it; a test with
// such pairs has to read the names itself.
Names tagsOf(const Record& record) {
    Names pairs;
    // getRecordTags hands out arrays that the caller owns, so each name is released with delete[]
    // once its pair is built and must not be used after that.
    TERVAArray<char*> names = record.getRecordTags();
    for (char* name : names) {
        pairs.push_back(std::string(name) + "=" + record.getTag(name));
        delete[] name;
    }
    return pairs;
}

// Turns null into a visible text, so that a null directory can be compared and printed like the
// others and stays distinct from an empty one.
std::string orNull(const char* s) { return s ? std::string(s) : std::string("(null)"); }

// A record read from `text`, and where the stream stood afterwards.
struct Read {
    Record record;
    // Taken with ftell right after the constructor returns, so it tells how many bytes the reader
    // has used up, without any it read ahead and gave back.
    long position;
    // The end-of-file flag as the constructor left it. It differs from a position at the end of
    // the text: the flag is set only once a read has run into the end.
    bool eof;
};

// Reads one block from where the stream stands and leaves the stream open, so repeated calls on
// one stream read consecutive blocks. A null root stands for no root directory.
Read readFrom(FILE* f, const char* root, unsigned int bufferSize) {
    Record record(f, TERVAUString(root), bufferSize);
    // The members of a braced list are initialized from left to right, and moving the record does
    // not touch the stream, so position and flag are those that the constructor left.
    return Read{std::move(record), std::ftell(f), std::feof(f) != 0};
}

// Stands for the line buffer size that fits the text.
constexpr unsigned int kFit = ~0u;

Read readText(const std::string& text, const char* root = nullptr, unsigned int bufferSize = kFit) {
    auto f = streamWith(text);
    return readFrom(f.get(), root, bufferSize == kFit ? bufferFor(text) : bufferSize);
}

// Writes into a fresh, empty stream, so the result is this one block and nothing else. A failed
// write is reported but does not stop the test, and the comparison in the caller then fails as
// well.
std::string writtenBlock(Record& record) {
    auto f = streamWith("");
    EXPECT_EQ(0, record.write(f.get()));
    return contentsOf(f.get());
}

// What a failed read has to leave behind: no directory and no file, even if good directory and
// File lines came before the failure. The tags read so far may stay, so callers compare those
// separately.
void expectNoDirectoriesAndNoFiles(const Record& record, const std::string& what) {
    EXPECT_EQ(nullptr, record.getRootDirectory()) << what;
    EXPECT_EQ(nullptr, record.getRelativeDir()) << what;
    EXPECT_EQ(nullptr, record.getFullDir()) << what;
    EXPECT_TRUE(filesOf(record).empty()) << what;
    EXPECT_FALSE(record.wasWcUsed()) << what;
}

}  // namespace

// ---- Block grammar --------------------------------------------------------

TEST(RecordReaderTest, ReadsABlockWithTheRootDirectory) {
    const std::string text =
        "LayerName:roads\n\tdirectory:ROOTDIR\n\t\tFile:a.des\n\t\tFile:b.des\n\n";
    Read r = readText(text, "C:\\data");
    ASSERT_EQ(0, r.record.getStatus());
    EXPECT_EQ((Names{"layername=roads"}), tagsOf(r.record));
    EXPECT_EQ("C:\\data", orNull(r.record.getRootDirectory()));
    // ROOTDIR stands for the root itself, so there is no relative part and the full directory
    // equals the root.
    EXPECT_EQ(nullptr, r.record.getRelativeDir());
    EXPECT_EQ("C:\\data", orNull(r.record.getFullDir()));
    EXPECT_EQ((Names{"a", "b"}), filesOf(r.record));
    EXPECT_FALSE(r.record.wasWcUsed());
    // The blank line after the block belongs to what this read uses up: the reader goes on looking
    // for the next LayerName line until the stream ends, which sets the flag and leaves the
    // position at the full length.
    EXPECT_TRUE(r.eof);
    EXPECT_EQ(static_cast<long>(text.size()), r.position);
}

TEST(RecordReaderTest, ReadsEveryFormOfALayerBlock) {
    // The name is matched with its blanks and trimmed only when stored. So "\tfile :b" is no File
    // line but the pair file=b, while "\t  Colour  :  red  " becomes colour=red. A number sign
    // makes a comment only as the first byte of a line.
    const struct {
        const char* what;
        const char* text;
        Names tags;
        Names files;
    } cases[] = {
        {"CR LF everywhere, a CR LF blank line",
         "LayerName:roads\r\n\tscale:1\r\n\r\n \t\r\n\tdirectory:d\r\n\t\tFile:a\r\n\r\n",
         {"layername=roads", "scale=1"},
         {"a"}},
        {"comments, number sign only in the first byte counts",
         "# a:b\nLayerName:x\n#\tdirectory:no\n\tdirectory:d\n\t\tFile:a\n",
         {"layername=x"},
         {"a"}},
        {"lines before LayerName belong to the block",
         "\tscale:1\n\tdirectory:d\n\t\tFile:a\nLayerName:x\n",
         {"scale=1", "layername=x"},
         {"a"}},
        {"leading colons are skipped, further colons belong to the value",
         "LayerName:x\n\t::url:http://h:80/p\n\tdirectory:d\n\t\tFile:a\n",
         {"layername=x", "url=http://h:80/p"},
         {"a"}},
        {"names are lower-cased and compared untrimmed",
         "LAYERNAME:x\n\tDIRECTORY:d\n\t\tFILE:a\n\t  Colour  :  red  \n\tfile :b\n",
         {"layername=x", "colour=red", "file=b"},
         {"a"}},
        {"values are trimmed",
         "LayerName:  x y  \n\tdirectory:  d  \n\t\tFile:  a b  \n",
         {"layername=x y"},
         {"a b"}},
        {"a last line without LF",
         "LayerName:x\n\tdirectory:d\n\t\tFile:a",
         {"layername=x"},
         {"a"}},
    };
    // Each text is one complete block with directory d and is read without a root, so the same
    // full directory and the end of the stream are expected for all of them.
    for (const auto& c : cases) {
        Read r = readText(c.text);
        // Stops the test at once, as the tags and files of a failed record would only add
        // misleading messages.
        ASSERT_EQ(0, r.record.getStatus()) << c.what;
        EXPECT_EQ(c.tags, tagsOf(r.record)) << c.what;
        EXPECT_EQ(c.files, filesOf(r.record)) << c.what;
        EXPECT_TRUE(r.eof) << c.what;
        EXPECT_EQ("d", orNull(r.record.getFullDir())) << c.what;
    }
}

// A tag with a role of its own is known by its name with the letters A to Z
// lower-cased, and by nothing else: every byte in every place of each name,
// the letters' neighbours and the bytes from 0x80 (whose low bits may spell
// a letter) included.
TEST(RecordReaderTest, RoleNamesMatchInAnyLetterCaseOnly) {
    // Each entry is a good block split around one role name. With that name spoiled, the line
    // turns into an ordinary tag or a comment, and the block lacks exactly one part, which has a
    // status of its own.
    const struct {
        std::string before, name, after;
        long missing;  // the status when the line has no role
    } lines[] = {
        {"", "layername", ":a\n\tdirectory:d\n\t\tFile:f\n", 108915},
        {"LayerName:a\n\t", "directory", ":d\n\t\tFile:f\n", 108914},
        {"LayerName:a\n\tdirectory:d\n\t\t", "file", ":f\n", 108913},
    };
    // The three names have 9, 9 and 4 letters and each place takes 254 bytes, so this reads 5588
    // small blocks.
    for (const auto& line : lines) {
        for (size_t at = 0; at < line.name.size(); ++at) {
            // NUL is left out because it gives status 108936 whatever the name is, and LF because
            // it would split the line in two.
            for (int byte = 1; byte < 256; ++byte) {
                if (byte == '\n') continue;
                std::string name = line.name;
                name[at] = static_cast<char>(byte);
                // The names here are lower case, so the second comparison is the capital of the
                // same letter: for "d" (0x64) it accepts "D" (0x44). Byte 0xE4, whose lower seven
                // bits are also 0x64, must not match.
                const bool sameName = byte == line.name[at] || byte == line.name[at] - 'a' + 'A';
                const Read r = readText(line.before + name + line.after);
                EXPECT_EQ(sameName ? 0 : line.missing, r.record.getStatus())
                    << line.name << " with byte " << byte << " at " << at;
            }
        }
    }
    // Other names keep every byte but A to Z, which are lower-cased.
    std::string name = "x", lowered = "x";
    for (int byte = 1; byte < 256; ++byte) {
        // LF would end the line and a colon would end the name, so neither can be part of one.
        if (byte == '\n' || byte == ':') continue;
        name += static_cast<char>(byte);
        // Lower-casing by arithmetic on A to Z alone keeps the expectation independent of the
        // locale; bytes from 0x80 stay as they are.
        lowered += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    }
    const Read r = readText("LayerName:a\n\t" + name + "x:v\n\tdirectory:d\n\t\tFile:f\n");
    ASSERT_EQ(0, r.record.getStatus());
    EXPECT_EQ((Names{"layername=a", lowered + "x=v"}), tagsOf(r.record));
}

TEST(RecordReaderTest, ABlankBeforeTheColonMakesAnOrdinaryTag) {
    // "LayerName :y" neither ends the block nor opens one; trimmed, it is a
    // second "layername" pair, which the writer does not repeat.
    const std::string text = "LayerName:x\n\tdirectory:d\n\t\tFile:a\nLayerName :y\n\t\tFile:b\n";
    Read r = readText(text);
    ASSERT_EQ(0, r.record.getStatus());
    // The names are read directly and not through tagsOf, since a lookup by name cannot tell two
    // pairs called "layername" apart.
    TERVAArray<char*> names = r.record.getRecordTags();
    ASSERT_EQ(2u, names.getCount());
    for (char* name : names) {
        EXPECT_STREQ("layername", name);
        delete[] name;
    }
    // "File:b" stands after the lookalike line and still lands in this list, which shows that the
    // block did not end there.
    EXPECT_EQ((Names{"a", "b"}), filesOf(r.record));
    EXPECT_TRUE(r.eof);
    EXPECT_EQ("LayerName:x\n\tdirectory:d\n\t\tFile:a\n\t\tFile:b\n\n", writtenBlock(r.record));

    // Without a proper LayerName line the pair still names the layer.
    Read alone = readText("LayerName :y\n\tdirectory:d\n\t\tFile:b\n");
    EXPECT_EQ(0, alone.record.getStatus());
    EXPECT_STREQ("y", alone.record.getTag("layername"));
}

// ---- Status codes ---------------------------------------------------------

TEST(RecordReaderTest, MalformedBlockGivesItsCodeAndWhereTheStreamStops) {
    // A fault in a line stops the reader right after that line: "LayerName:a\n" has 12 bytes and
    // "\t\tFile:\n" has 8, so the stream stands at 20. A part that is absent shows only when the
    // block is over, so those cases end at the end of the text. Empty text lacks all three parts
    // and gives 108913, so the File line is reported ahead of the others.
    const struct {
        const char* what;
        const char* text;
        const char* root;
        long status;
        Names tags;     // pairs the record keeps
        long position;  // where the stream stands; -1: at its end
    } cases[] = {
        {"file without value",
         "LayerName:a\n\t\tFile:\n\tdirectory:d\n",
         nullptr,
         108910,
         {"layername=a"},
         20},
        {"file without colon at the end",
         "LayerName:a\n::file",
         nullptr,
         108910,
         {"layername=a"},
         -1},
        {"directory without value",
         "LayerName:a\n\tdirectory:\n\t\tFile:x\n",
         nullptr,
         108911,
         {"layername=a"},
         24},
        {"tag without value",
         "LayerName:a\n\tscale:\n\t\tFile:x\n",
         nullptr,
         108912,
         {"layername=a"},
         20},
        {"LayerName without value", "LayerName:\n", nullptr, 108912, {}, 11},
        {"only colons, no LF", "LayerName:a\n \t:::", nullptr, 108912, {"layername=a"}, -1},
        {"a name without colon after it",
         "LayerName:a\n  :value\n",
         nullptr,
         108912,
         {"layername=a"},
         21},
        {"whitespace-only value",
         "LayerName:a\n\tscale:   \n\t\tFile:x\n",
         nullptr,
         100001,
         {"layername=a"},
         23},
        {"CR-only value", "LayerName:a\n\tscale:\r\n", nullptr, 100001, {"layername=a"}, 21},
        {"whitespace-only name", "LayerName:a\n\t:  :x\n", nullptr, 100001, {"layername=a"}, 19},
        {"number sign not first", "LayerName:a\n  # note\n", nullptr, 108909, {"layername=a"}, 21},
        {"text without colon",
         "LayerName:a\nfree text\n\t\tFile:x\n",
         nullptr,
         108909,
         {"layername=a"},
         22},
        {"nothing to read", "", nullptr, 108913, {}, -1},
        {"only blank lines", "\n \n# c\n", nullptr, 108913, {}, -1},
        {"no File line", "LayerName:a\n\tdirectory:d\n", nullptr, 108913, {"layername=a"}, -1},
        {"no directory line", "LayerName:a\n\t\tFile:x\n", nullptr, 108914, {"layername=a"}, -1},
        {"whitespace-only directory",
         "LayerName:a\n\tdirectory:  \n\t\tFile:x\n",
         nullptr,
         108914,
         {"layername=a"},
         -1},
        {"last directory whitespace-only",
         "LayerName:a\n\tdirectory:d\n\tdirectory:\t\r\n\t\tFile:x\n",
         nullptr,
         108914,
         {"layername=a"},
         -1},
        {"no LayerName line",
         "\tcolour:red\n\tdirectory:d\n\t\tFile:a\n",
         nullptr,
         108915,
         {"colour=red"},
         -1},
        {"ROOTDIR without root",
         "LayerName:a\n\tdirectory:ROOTDIR\n\t\tFile:x\n",
         nullptr,
         108916,
         {"layername=a"},
         -1},
        {"ROOTDIR with an empty root",
         "LayerName:a\n\tdirectory:ROOTDIR\n\t\tFile:x\n",
         "",
         108916,
         {"layername=a"},
         -1},
    };
    for (const auto& c : cases) {
        auto f = streamWith(c.text);
        Read r = readFrom(f.get(), c.root, bufferFor(c.text));
        EXPECT_EQ(c.status, r.record.getStatus()) << c.what;
        // Pairs from lines before the failure stay in the record; the line that failed adds none.
        EXPECT_EQ(c.tags, tagsOf(r.record)) << c.what;
        expectNoDirectoriesAndNoFiles(r.record, c.what);
        // For a negative position both the flag and the full length are checked. strlen is enough
        // for the length, as none of these texts holds a NUL byte.
        if (c.position < 0) {
            EXPECT_TRUE(r.eof) << c.what;
            EXPECT_EQ(static_cast<long>(std::strlen(c.text)), r.position) << c.what;
        } else {
            EXPECT_EQ(c.position, r.position) << c.what;
        }
    }
}

// A NUL byte anywhere in a line makes the block no text: the reader stops
// after that line, whether the NUL comes first, inside a name or a value.
TEST(RecordReaderTest, ALineWithANulByteIsNotText) {
    const std::string layer = "LayerName:a\n";
    // The lengths are given because a NUL inside a literal would otherwise end the string: the
    // three lines have 2, 14 and 11 bytes.
    for (const std::string& line : {std::string("\0\n", 2), std::string("\tdirec\0tory:d\n", 14),
                                    std::string("\t\tFile:x\0y\n", 11)}) {
        // The lines that follow complete the block, so the NUL is the only reason for it to fail.
        const std::string text = layer + line + "\tdirectory:d\n\t\tFile:y\n";
        auto f = streamWith(text);
        Read r = readFrom(f.get(), nullptr, bufferFor(text));
        // The first of the three lines has no colon either and would give 108909 without its NUL,
        // so the NUL is looked for before the line is taken apart.
        EXPECT_EQ(108936, r.record.getStatus());
        EXPECT_EQ((Names{"layername=a"}), tagsOf(r.record));
        // The stream stands behind the spoiled line, at 14, 26 and 23, and not at the NUL.
        EXPECT_EQ(static_cast<long>(layer.size() + line.size()), r.position);
    }
}

TEST(RecordReaderTest, EndOfFileIndicatorSetReadsNothing) {
    auto f = streamWith("LayerName:a\n\tdirectory:d\n\t\tFile:x\n");
    std::fseek(f.get(), 0, SEEK_END);
    // fseek clears the end-of-file flag even when it goes to the end, so it takes a read that
    // fails to set it.
    std::fgetc(f.get());
    ASSERT_TRUE(std::feof(f.get()));
    Read r = readFrom(f.get(), nullptr, 64);
    // The flag decides, not the position: a stream without any bytes whose flag is still clear
    // gives 108913 instead.
    EXPECT_EQ(108907, r.record.getStatus());
    EXPECT_TRUE(tagsOf(r.record).empty());
    expectNoDirectoriesAndNoFiles(r.record, "eof");
}

TEST(RecordReaderTest, NullStreamReadsNothing) {
    Record record(nullptr, TERVAUString("C:\\data"), 64);
    // A null stream gives the same status as one with nothing in it, and the constructor must not
    // use the pointer.
    EXPECT_EQ(108913, record.getStatus());
}

// ---- The line buffer ------------------------------------------------------

// Lines up to the limit and past it, with a small buffer and with one far
// larger than most lines (whose long lines the reader takes in pieces), and
// lines cut short by the end of the stream, also after longer ones: every
// byte of a line counts, NULs inside included, and nothing of an earlier
// line.
TEST(RecordReaderTest, LineLengthLimitIsBufferSizeMinusTwo) {
    // These 12 bytes come before most of the tested lines, which is where the 12 in the expected
    // positions comes from.
    const std::string head = "LayerName:a\n";
    const std::string tail = "\tdirectory:d\n\t\tFile:f\n";
    // Builds a scale line of exactly the given length, line end included. The start takes 7 bytes,
    // so length 18 leaves 10 for the value with LF, 9 with CR LF and 11 with no end. The length
    // must not be below start plus end, or the unsigned subtraction wraps round.
    const auto tagLine = [](size_t length, const char* end) {
        const std::string start = "\tscale:";
        return start + std::string(length - start.size() - std::strlen(end), 'x') + end;
    };
    // Overwrites one byte of a copy, so the line keeps its length and the length limit can be
    // tested apart from the NUL.
    const auto withNul = [](std::string line, size_t at) {
        line[at] = '\0';
        return line;
    };
    // The limit counts the LF: a buffer of 20 takes a line of 18 bytes, so 17 bytes before the LF
    // need 17 + 3. For a longer line the reader stops after bufferSize - 1 bytes, at 12 + 19 = 31
    // whether the line has 19 or 60 bytes. A line that is too long gives 108908 even with a NUL
    // among the bytes read, and comments are held to the same limit.
    const struct {
        const char* what;
        unsigned int bufferSize;
        std::string text;
        long status;
        long position;       // -1: at the end
        size_t valueLength;  // of the scale value read
    } cases[] = {
        {"bufferSize - 2 bytes", 20, head + tagLine(18, "\n") + tail, 0, -1, 10},
        {"bufferSize - 2 bytes with CR LF", 20, head + tagLine(18, "\r\n") + tail, 0, -1, 9},
        {"bufferSize - 1 bytes", 20, head + tagLine(19, "\n") + tail, 108908, 12 + 19, 0},
        {"much longer", 20, head + tagLine(60, "\n") + tail, 108908, 12 + 19, 0},
        {"a last line of bufferSize - 2 bytes without LF", 20, head + tail + tagLine(18, ""), 0, -1,
         11},
        {"a last line of bufferSize - 1 bytes without LF", 20, head + tail + tagLine(19, ""),
         108908, -1, 0},
        {"a long comment", 20, "#" + std::string(30, '*') + "\n" + head + tail, 108908, 19, 0},
        {"1500 bytes", 3000, head + tagLine(1500, "\n") + tail, 0, -1, 1492},
        {"bufferSize - 2 bytes of a large buffer", 3000, head + tagLine(2998, "\n") + tail, 0, -1,
         2990},
        {"bufferSize - 1 bytes of a large buffer", 3000, head + tagLine(2999, "\n") + tail, 108908,
         12 + 2999, 0},
        {"a last line without LF after a longer line", 3000,
         head + tagLine(1500, "\n") + "\tdirectory:d\n\t\tFile:f", 0, -1, 1492},
        {"a NUL in a long line", 3000, head + withNul(tagLine(1200, "\n"), 1000) + tail, 108936,
         12 + 1200, 0},
        {"a NUL in a line too long", 3000, head + withNul(tagLine(3500, "\n"), 1000) + tail, 108908,
         12 + 2999, 0},
        {"a NUL in a long last line without LF", 3000,
         head + tail + withNul(tagLine(1200, ""), 1000), 108936, -1, 0},
    };
    for (const auto& c : cases) {
        auto f = streamWith(c.text);
        Read r = readFrom(f.get(), nullptr, c.bufferSize);
        EXPECT_EQ(c.status, r.record.getStatus()) << c.what;
        EXPECT_EQ(c.position < 0 ? static_cast<long>(c.text.size()) : c.position, r.position)
            << c.what;
        // The scale value is measured only after a good read; a failed case has valueLength 0 as a
        // filler.
        if (c.status == 0) {
            // Has to stop the test on null, because strlen cannot take it.
            ASSERT_NE(nullptr, r.record.getTag("scale")) << c.what;
            EXPECT_EQ(c.valueLength, std::strlen(r.record.getTag("scale"))) << c.what;
            // The File line stands apart from the long line, so this shows that the reader found
            // its way back to the line structure.
            EXPECT_EQ((Names{"f"}), filesOf(r.record)) << c.what;
        }
    }
}

TEST(RecordReaderTest, TinyBuffersFitNoLine) {
    // For these sizes bufferSize - 2 would wrap round to a huge unsigned number, so they need care
    // of their own.
    for (unsigned int tiny : {0u, 1u}) {
        Read empty = readText("", nullptr, tiny);
        // With no line to read there is none that is too long, so the status is that of an empty
        // stream.
        EXPECT_EQ(108913, empty.record.getStatus()) << tiny;
        Read some = readText("LayerName:a\n", nullptr, tiny);
        EXPECT_EQ(108908, some.record.getStatus()) << tiny;
        // Fits the rule for lines that are too long: with size 1, bufferSize - 1 is 0 bytes. Size
        // 0 behaves the same.
        EXPECT_EQ(0, some.position) << "nothing is consumed";
    }
}

// ---- Several blocks from one stream ---------------------------------------

TEST(RecordReaderTest, ConsecutiveBlocksAndWhereTheStreamIsLeft) {
    // Blank lines straight before the LayerName line are left for the next read, while a comment,
    // and the blank lines before it, are used up by the first. In the third case the 34 bytes of
    // the first block and the 8 of "\n# note\n" are gone, so the second read starts at 42.
    const struct {
        const char* what;
        std::string between;     // what separates the blocks
        std::string resumeFrom;  // where the second block starts being read
    } cases[] = {
        {"directly", "", "LayerName:b"},
        {"empty line and comment", "\n# note\n", "LayerName:b"},
        {"blank lines without colon", "\n# note\n \t\n\r\n", " \t\n\r\nLayerName:b"},
        {"blank lines then a comment", " \n\n# c\n", "LayerName:b"},
    };
    for (const auto& c : cases) {
        const std::string first = "LayerName:a\n\tdirectory:d\n\t\tFile:x\n";
        const std::string second = "LayerName:b\n\tdirectory:e\n\t\tFile:y\n";
        const std::string text = first + c.between + second;
        // The text to resume from occurs nowhere in the first block, so the first match is the
        // right one.
        const long resume = static_cast<long>(text.find(c.resumeFrom));
        auto f = streamWith(text);

        Read one = readFrom(f.get(), nullptr, bufferFor(text));
        ASSERT_EQ(0, one.record.getStatus()) << c.what;
        EXPECT_EQ((Names{"layername=a"}), tagsOf(one.record)) << c.what;
        EXPECT_EQ((Names{"x"}), filesOf(one.record)) << c.what;
        EXPECT_EQ(resume, one.position) << c.what;
        // The reader has to read the next LayerName line to know that the block is over, and then
        // goes back before it. The flag must be clear afterwards, or the next read would give
        // 108907 without reading.
        EXPECT_FALSE(one.eof) << c.what;

        // Goes on from where the first read left the stream; nothing is repositioned in between.
        // Had the reader not stepped back, this block would lack its LayerName line.
        Read two = readFrom(f.get(), nullptr, bufferFor(text));
        ASSERT_EQ(0, two.record.getStatus()) << c.what;
        EXPECT_EQ((Names{"layername=b"}), tagsOf(two.record)) << c.what;
        EXPECT_EQ("e", orNull(two.record.getFullDir())) << c.what;
        EXPECT_EQ((Names{"y"}), filesOf(two.record)) << c.what;
        EXPECT_TRUE(two.eof) << c.what;
        EXPECT_EQ(static_cast<long>(text.size()), two.position) << c.what;

        Read three = readFrom(f.get(), nullptr, bufferFor(text));
        // The second read has set the flag, so a third attempt reports the end of the stream and
        // not a block without a File line.
        EXPECT_EQ(108907, three.record.getStatus()) << c.what;
        EXPECT_TRUE(tagsOf(three.record).empty()) << c.what;
    }
}

TEST(RecordReaderTest, AnIncompleteFirstBlockStillEndsAtTheNextLayerName) {
    const std::string text = "LayerName:a\n\tdirectory:d\nLayerName:b\n\tdirectory:e\n\t\tFile:y\n";
    auto f = streamWith(text);
    Read one = readFrom(f.get(), nullptr, bufferFor(text));
    EXPECT_EQ(108913, one.record.getStatus());
    // The absent File line is noticed only at the next LayerName line, so the stream stands there,
    // at 25, and a caller could go on with the second block. After a malformed line it would stand
    // in the middle of the block.
    EXPECT_EQ(static_cast<long>(text.find("LayerName:b")), one.position);
}

// ---- Directories ----------------------------------------------------------

TEST(RecordReaderTest, DirectoryResolutionAndTheLineWrittenBack) {
    struct Case {
        const char* line;
        const char* root;
        // Null where the value does not depend on the root: ROOTDIR and relative values keep the
        // root, absolute ones and N/A do not.
        const char* wantRoot;
        // Null for ROOTDIR and for absolute values. N/A is kept here as it stands, although it
        // goes with no root.
        const char* wantRelative;
        // Root and relative part are joined with a backslash on all platforms, as in
        // "/data\\srv/maps".
        const char* wantFull;
        // The value the writer puts back on the directory line: the trimmed one from the text, not
        // the joined directory.
        const char* written;
    };
    // ROOTDIR and N/A count only in capitals; "rootdir" and "n/a" are ordinary relative names.
    // Without a root no value is relative, so "roads" is taken as it stands. With one, a value
    // with a drive colon stays absolute.
    const Case cases[] = {
        {"ROOTDIR", "C:\\data", "C:\\data", nullptr, "C:\\data", "ROOTDIR"},
        {"roads", "C:\\data", "C:\\data", "roads", "C:\\data\\roads", "roads"},
        {"  roads  ", "C:\\data", "C:\\data", "roads", "C:\\data\\roads", "roads"},
        {"D:\\maps", "C:\\data", nullptr, nullptr, "D:\\maps", "D:\\maps"},
        {"rootdir", "C:\\data", "C:\\data", "rootdir", "C:\\data\\rootdir", "rootdir"},
        {"Rootdir", nullptr, nullptr, nullptr, "Rootdir", "Rootdir"},
        {"roads", nullptr, nullptr, nullptr, "roads", "roads"},
        {"D:\\maps", nullptr, nullptr, nullptr, "D:\\maps", "D:\\maps"},
        {"N/A", "C:\\data", nullptr, "N/A", "N/A", "N/A"},
        {"N/A", nullptr, nullptr, "N/A", "N/A", "N/A"},
        {"n/a", "C:\\data", "C:\\data", "n/a", "C:\\data\\n/a", "n/a"},
        // A POSIX absolute path is not joined to the root directory.
        terva_test::kRootedIsAbsolute
            ? Case{"/srv/maps", "/data", nullptr, nullptr, "/srv/maps", "/srv/maps"}
            : Case{"/srv/maps", "/data", "/data", "/srv/maps", "/data\\/srv/maps", "/srv/maps"},
        {"srv/maps", "/data", "/data", "srv/maps", "/data\\srv/maps", "srv/maps"},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string("LayerName:a\n\tdirectory:") + c.line + "\n\t\tFile:f\n";
        Read r = readText(text, c.root);
        const std::string what = std::string(c.line) + " with root " + orNull(c.root);
        ASSERT_EQ(0, r.record.getStatus()) << what;
        EXPECT_EQ(orNull(c.wantRoot), orNull(r.record.getRootDirectory())) << what;
        EXPECT_EQ(orNull(c.wantRelative), orNull(r.record.getRelativeDir())) << what;
        EXPECT_EQ(orNull(c.wantFull), orNull(r.record.getFullDir())) << what;
        // The tag lookup answers "directory" with the resolved directory, although the list of
        // record tags does not contain it.
        EXPECT_EQ(orNull(c.wantFull), orNull(r.record.getTag("directory"))) << what;
        EXPECT_EQ(std::string("LayerName:a\n\tdirectory:") + c.written + "\n\t\tFile:f\n\n",
                  writtenBlock(r.record))
            << what;
    }
}

TEST(RecordReaderTest, ALaterDirectoryLineReplacesAnEarlierOne) {
    // The second directory line comes after the File line, so the directory can be settled only
    // when the whole block has been read. The last line counts even if it is blank, in which case
    // the block fails with 108914.
    Read r = readText("LayerName:a\n\tdirectory:first\n\t\tFile:f\n\tdirectory:second\n", "R");
    ASSERT_EQ(0, r.record.getStatus());
    EXPECT_EQ("R\\second", orNull(r.record.getFullDir()));
}

// ---- File lists -----------------------------------------------------------

TEST(RecordReaderTest, FileListTable) {
    // The first name alone decides for the whole list. If it ends in ".des", four bytes are cut
    // from each name whatever they are, so "c.tiff" becomes "c."; a name with four bytes or fewer
    // becomes empty. Otherwise all names stay whole. A blank File value is an empty name, unlike a
    // blank tag value, which is an error.
    const struct {
        const char* what;
        Names entries;  // File values as written
        Names files;
    } cases[] = {
        {"des names lose their extension", {"a.des", "b.des"}, {"a", "b"}},
        {"every name loses four bytes", {"a.des", "b.txt", "c.tiff"}, {"a", "b", "c."}},
        {"only the first name decides", {"b.txt", "a.des"}, {"b.txt", "a.des"}},
        {"upper case is no des extension", {"x.DES"}, {"x.DES"}},
        {"extension from the last dot", {"a.b.des", "c.d.des"}, {"a.b", "c.d"}},
        {"des must end the name", {"a.desk", "b.des"}, {"a.desk", "b.des"}},
        {"a wildcard after the first is not expanded", {"a.des", "*.des"}, {"a", "*"}},
        {"a later name of four bytes", {"a.des", "abcd"}, {"a", ""}},
        {"a later name shorter than four bytes", {"a.des", "ab", "xyz"}, {"a", "", ""}},
        {"just the extension", {".des"}, {""}},
        {"whitespace-only first entry", {"   ", "a.des"}, {"", "a.des"}},
        {"whitespace-only later entry", {"a.des", " \t "}, {"a", ""}},
        {"CR-only entry", {"\r", "b.des"}, {"", "b.des"}},
        {"names keep their bytes", {"Z\xC3\xBCrich.des"}, {"Z\xC3\xBCrich"}},
    };
    for (const auto& c : cases) {
        std::string text = "LayerName:a\n\tdirectory:d\n";
        // The entry goes straight after the colon, so blanks or a CR in it reach the reader and
        // are trimmed there.
        for (const std::string& entry : c.entries) text += "\t\tFile:" + entry + "\n";
        Read r = readText(text);
        ASSERT_EQ(0, r.record.getStatus()) << c.what;
        EXPECT_EQ(c.files, filesOf(r.record)) << c.what;
        // Holds even for the list with "*.des" in second place, because only a wildcard in the
        // first entry starts a search.
        EXPECT_FALSE(r.record.wasWcUsed()) << c.what;
    }
}

// ---- Round trips ----------------------------------------------------------

TEST(RecordReaderTest, WrittenRecordsReadBack) {
    // Builds a record through the setters instead of the reader. The layer tag is added second on
    // purpose, so that the order after reading back shows that the writer puts it first.
    const auto make = [](const char* layer, const char* root, const char* relative) {
        Record record;
        record.appendTag("colour", "red");
        record.appendTag("LayerName", layer);
        record.appendTag("display scale", "(0,50000)");
        // With a root, a null relative part means the root itself; without one, the last argument
        // is the absolute directory.
        if (root)
            record.setDirRelative(root, relative);
        else
            record.setDirAbsolute(relative);
        TERVAArray<char*> files;
        // These arrays end with the call, while the record is written later, so the test also
        // depends on the record keeping names of its own. The first name has no ".des", so
        // "r2.tif" comes back whole.
        char r1[] = "r1", r2[] = "r2.tif";
        files.append(r1);
        files.append(r2);
        record.setFileList(files);
        return record;
    };
    struct {
        const char* what;
        Record record;
        const char* wantRoot;
        const char* wantRelative;
        const char* wantFull;
    } cases[] = {
        {"relative", make("roads", "C:\\data", "roads"), "C:\\data", "roads", "C:\\data\\roads"},
        {"root only", make("rivers", "C:\\data", nullptr), "C:\\data", nullptr, "C:\\data"},
        {"absolute", make("lakes", nullptr, "D:\\maps"), nullptr, nullptr, "D:\\maps"},
        {"absolute without colon comes back relative", make("parks", nullptr, "maps"), "C:\\data",
         "maps", "C:\\data\\maps"},
    };

    // All blocks go into one stream and are read back one after the other.
    auto f = streamWith("");
    // Writes the blocks one behind the other, each with its closing blank line; the reads below
    // must find the borders between them again.
    for (auto& c : cases) ASSERT_EQ(0, c.record.write(f.get()));
    const std::string text = contentsOf(f.get());
    // Back to the start, which also clears the end-of-file flag. With the flag still set, the
    // first read would give 108907.
    std::rewind(f.get());
    for (const auto& c : cases) {
        // The root is given to all four reads, so the absolute directory "maps", which has no
        // colon, now counts as relative to it, while "D:\\maps" stays absolute.
        Read r = readFrom(f.get(), "C:\\data", bufferFor(text));
        ASSERT_EQ(0, r.record.getStatus()) << c.what;
        // The tag was added as "LayerName" and is found in lower case, because names are stored
        // lower-cased.
        const std::string layer = c.record.getTag("layername");
        EXPECT_EQ((Names{"layername=" + layer, "colour=red", "display scale=(0,50000)"}),
                  tagsOf(r.record))
            << c.what << ": the layer name comes first";
        EXPECT_EQ(orNull(c.wantRoot), orNull(r.record.getRootDirectory())) << c.what;
        EXPECT_EQ(orNull(c.wantRelative), orNull(r.record.getRelativeDir())) << c.what;
        EXPECT_EQ(orNull(c.wantFull), orNull(r.record.getFullDir())) << c.what;
        EXPECT_EQ((Names{"r1", "r2.tif"}), filesOf(r.record)) << c.what;
    }
    EXPECT_TRUE(std::feof(f.get()));
}

TEST(RecordReaderTest, EmptyFileNamesSurviveARoundTrip) {
    // "a.des" comes first, so both names lose four bytes, and "ab", which is shorter, becomes
    // empty.
    Read first = readText("LayerName:a\n\tdirectory:d\n\t\tFile:a.des\n\t\tFile:ab\n");
    ASSERT_EQ(0, first.record.getStatus());
    ASSERT_EQ((Names{"a", ""}), filesOf(first.record));
    const std::string block = writtenBlock(first.record);
    // An empty name is written as a single blank after the colon. With nothing there, reading the
    // block again would fail with 108910.
    EXPECT_EQ("LayerName:a\n\tdirectory:d\n\t\tFile:a\n\t\tFile: \n\n", block);
    Read again = readText(block);
    ASSERT_EQ(0, again.record.getStatus()) << "an empty name must not make the block unreadable";
    // The first name is now "a", so nothing is cut a second time.
    EXPECT_EQ((Names{"a", ""}), filesOf(again.record));
}

TEST(RecordReaderTest, RereadRecordsWriteTheSameBlock) {
    const std::string text =
        "LayerName:x\n\tcolour:red\n\tdirectory:N/A\n\t\tFile:a.des\n\t\tFile:b.des\n\n"
        "LayerName:y\n\tdirectory:ROOTDIR\n\t\tFile:c\n\n";
    auto f = streamWith(text);
    // The two reads share the stream, and the order matters: the first has to stop at the second
    // LayerName line.
    Read x = readFrom(f.get(), "C:\\data", bufferFor(text));
    Read y = readFrom(f.get(), "C:\\data", bufferFor(text));
    ASSERT_EQ(0, x.record.getStatus());
    ASSERT_EQ(0, y.record.getStatus());
    // Apart from the ".des" endings, which are cut on reading, the block comes back as it stood in
    // the text, with N/A and ROOTDIR unresolved.
    EXPECT_EQ("LayerName:x\n\tcolour:red\n\tdirectory:N/A\n\t\tFile:a\n\t\tFile:b\n\n",
              writtenBlock(x.record));
    EXPECT_EQ("LayerName:y\n\tdirectory:ROOTDIR\n\t\tFile:c\n\n", writtenBlock(y.record));
}

// ---- Wildcard expansion ---------------------------------------------------

namespace {

// A data directory with names that tell the expansion rules apart.
class WildcardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two roads files share a name before the dot, East and east differ only in case,
        // ".hidden.des" has nothing before its dot, and "long.tiff" and "noext" do not fit a
        // three-letter extension.
        for (const char* name :
             {"North.des", "east.des", "East.des", "roads.des", "roads.idx", ".hidden.des",
              "Z" TERVA_NARROW_U_UMLAUT "rich.des", "notes.txt", "long.tiff", "noext", "UPPER.DES"})
            writeFile(dir_.file(name), "");
        // A directory that matches "*.des": the search lists it like a file, as "sub".
        ASSERT_TRUE(terva_test::makeDirectory(dir_.file("sub.des")));
        // Lies one level down and must not turn up in a result, as the search does not go into
        // directories.
        writeFile(dir_.file("sub.des/inner.des"), "");
    }

    // Wraps the File lines into a block. Without a directory line of its own the block names the
    // test directory in full, and with no root that path is taken as it stands.
    Read expand(const std::string& fileLines, const char* directoryLine = nullptr,
                const char* root = nullptr) {
        const std::string text = "LayerName:a\n\tdirectory:" +
                                 std::string(directoryLine ? directoryLine : dir_.path().c_str()) +
                                 "\n" + fileLines;
        return readText(text, root);
    }

    // The framework builds a new fixture for each test, so files that one test adds here are not
    // seen by another.
    TempDir dir_;
};

}  // namespace

TEST_F(WildcardTest, ExpansionTable) {
    // On Windows "East.des" and "east.des" are one file, "*.des" also
    // matches "UPPER.DES", and ".???" also matches "long.tiff".
    const bool anyCase = terva_test::kSearchIgnoresCase;
    const std::string zurich = "Z" TERVA_NARROW_U_UMLAUT "rich";
    const struct {
        const char* what;
        const char* fileLines;
        Names files;
    } cases[] = {
        {"capitals sort first, two extensions once, directories and hidden files too",
         "\t\tFile:*.des\n",
         anyCase ? Names{"", "North", "UPPER", zurich, "east", "roads", "sub"}
                 : Names{"", "East", "North", zurich, "east", "roads", "sub"}},
        {"no extension: .??? is appended", "\t\tFile:*\n",
         anyCase ? Names{"", "North", "UPPER", zurich, "east", "long", "notes", "roads", "sub"}
                 : Names{"", "East", "North", "UPPER", zurich, "east", "notes", "roads", "sub"}},
        {"matching follows the platform's letter case rule", "\t\tFile:*.DES\n",
         anyCase ? Names{"", "North", "UPPER", zurich, "east", "roads", "sub"} : Names{"UPPER"}},
        {"? is one character", "\t\tFile:?ast.des\n",
         anyCase ? Names{"east"} : Names{"East", "east"}},
        {"? is one character of the narrow encoding", "\t\tFile:Z?rich.*\n", {zurich}},
        {"same name, two extensions", "\t\tFile:roads.*\n", {"roads"}},
        {"only the first entry counts",
         "\t\tFile:North.de?\n\t\tFile:extra\n\t\tFile:b.des\n",
         {"North"}},
        {"trimmed entry", "\t\tFile:  N*.des \r\n", {"North"}},
    };
    for (const auto& c : cases) {
        Read r = expand(c.fileLines);
        ASSERT_EQ(0, r.record.getStatus()) << c.what;
        EXPECT_EQ(c.files, filesOf(r.record)) << c.what;
        // The flag is set when the search found something, not merely because the entry had a
        // wildcard.
        EXPECT_TRUE(r.record.wasWcUsed()) << c.what;
    }
}

TEST_F(WildcardTest, NoMatchGivesAnEmptyListThatCannotBeWritten) {
    // Only the path is made up here and no directory is created.
    const std::string missing = dir_.file("missing");
    const struct {
        const char* what;
        const char* directory;
        const char* fileLines;
    } cases[] = {
        {"nothing matches", nullptr, "\t\tFile:*.xyz\n"},
        {"the directory does not exist", missing.c_str(), "\t\tFile:*.des\n"},
        {"a file is no directory", nullptr, "\t\tFile:noext\\*\n"},
    };
    for (const auto& c : cases) {
        Read r = expand(c.fileLines, c.directory);
        // An empty search result is no read error. It shows in the empty list and the clear flag,
        // and as a status only when the record is written.
        EXPECT_EQ(0, r.record.getStatus()) << c.what;
        EXPECT_TRUE(filesOf(r.record).empty()) << c.what;
        EXPECT_FALSE(r.record.wasWcUsed()) << c.what;
        EXPECT_FALSE(r.record.getFullDir() == nullptr) << c.what << ": directories are resolved";
        auto out = streamWith("");
        EXPECT_EQ(108871, r.record.write(out.get())) << c.what;
    }
}

TEST_F(WildcardTest, BackslashJoinedDirectoriesAreSearched) {
    ASSERT_TRUE(terva_test::makeDirectory(dir_.file("roads")));
    ASSERT_TRUE(terva_test::makeDirectory(dir_.file("roads/deep")));
    // Created in reverse order, so that a sorted result cannot come from the order of creation.
    writeFile(dir_.file("roads/r2.des"), "");
    writeFile(dir_.file("roads/r1.des"), "");
    writeFile(dir_.file("roads/deep/d.des"), "");

    // The stored directory is root, backslash and "roads". Where the system separates with a
    // slash, the search has to translate it, or it would look for one name with a backslash in it.
    Read relative = expand("\t\tFile:*.des\n", "roads", dir_.path().c_str());
    ASSERT_EQ(0, relative.record.getStatus());
    EXPECT_EQ(dir_.path() + "\\roads", orNull(relative.record.getFullDir()))
        << "the stored directory keeps the backslash";
    EXPECT_EQ((Names{"r1", "r2"}), filesOf(relative.record));
    // The names found are written, not the pattern, so the block no longer needs a search when it
    // is read again.
    EXPECT_EQ("LayerName:a\n\tdirectory:roads\n\t\tFile:r1\n\t\tFile:r2\n\n",
              writtenBlock(relative.record));

    // Here the backslash comes from the text itself, inside the relative part, and has to be
    // translated just like the one added by the join.
    Read nested = expand("\t\tFile:*.des\n", "roads\\deep", dir_.path().c_str());
    ASSERT_EQ(0, nested.record.getStatus());
    EXPECT_EQ((Names{"d"}), filesOf(nested.record));

    const std::string roads = dir_.file("roads");
    // The root alone is the directory to search, so the pattern is joined to it without a relative
    // part.
    Read rootOnly = expand("\t\tFile:r?.des\n", "ROOTDIR", roads.c_str());
    ASSERT_EQ(0, rootOnly.record.getStatus());
    EXPECT_EQ((Names{"r1", "r2"}), filesOf(rootOnly.record));
}

TEST_F(WildcardTest, PatternsLongerThan2048BytesAreSearched) {
    // A directory path of more than 2048 bytes (still below the system's
    // own path limit).
    std::string deep = dir_.path();
    // Adds 201 bytes per round, so the path ends between 2101 and 2301 bytes. The directory is
    // created in each round, since the next level needs its parent.
    while (deep.size() <= 2100) {
        deep += "/" + std::string(200, 'd');
        ASSERT_TRUE(terva_test::makeDirectory(deep));
    }
    writeFile(deep + "/found.des", "");
    // The line buffer is sized from the text, so the long directory line itself is no obstacle and
    // only the search is tested.
    Read r = expand("\t\tFile:*.des\n", deep.c_str());
    ASSERT_EQ(0, r.record.getStatus());
    // Past Windows' path limit the search finds nothing, as in a directory
    // that does not exist.
    const bool searched = terva_test::kLongPathsSearched;
    EXPECT_EQ(searched ? Names{"found"} : Names{}, filesOf(r.record));
    EXPECT_EQ(searched, r.record.wasWcUsed());
}

// ---- Real file paths ------------------------------------------------------

namespace {

// What a plug-in opens: the agent file's backslash-joined directories with
// the platform's separator.
std::string onDisk(std::string path) {
#if !defined(_WIN32)
    // Replaces all backslashes, those added by the join as well as those from the agent file. On
    // Windows the path is returned unchanged.
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

}  // namespace

TEST_F(WildcardTest, FilePathsAreTheWholeNamesOnDisk) {
    ASSERT_TRUE(terva_test::makeDirectory(dir_.file("roads")));
    // r1 exists with two extensions, so it is one entry in the file list and two file paths.
    writeFile(dir_.file("roads/r2.shp"), "");
    writeFile(dir_.file("roads/r1.shp"), "");
    writeFile(dir_.file("roads/r1.dbf"), "");
    // Built with the record's own joining and then translated, so the expected paths follow the
    // same rule on both kinds of platform.
    const std::string roads = onDisk(dir_.path() + "\\roads\\");
    const std::string top = onDisk(dir_.path() + "\\");
    // For a wildcard the paths keep the extension and the pattern's folder part, both of which the
    // file list drops. For a plain list a path is the directory plus the name held, so "a.des"
    // gives a path ending in "a", and the file need not exist. With N/A nothing is put in front of
    // the name.
    const struct {
        const char* what;
        const char* directory;  // relative to the root dir_
        const char* fileLines;
        Names files;  // the record's own list, cut before the first "."
        Names paths;
    } cases[] = {
        {"a wildcard: every entry once, whole name, in byte order",
         "roads",
         "\t\tFile:*.shp\n",
         {"r1", "r2"},
         {roads + "r1.shp", roads + "r2.shp"}},
        {"two extensions of one name are two files",
         "roads",
         "\t\tFile:r1.*\n",
         {"r1"},
         {roads + "r1.dbf", roads + "r1.shp"}},
        {"no extension: the .??? pattern",
         "roads",
         "\t\tFile:r?\n",
         {"r1", "r2"},
         {roads + "r1.dbf", roads + "r1.shp", roads + "r2.shp"}},
        {"the wildcard's own folder part",
         "ROOTDIR",
         "\t\tFile:roads\\r?.shp\n",
         {"r1", "r2"},
         {roads + "r1.shp", roads + "r2.shp"}},
        {"a .des list: the names the record holds",
         "ROOTDIR",
         "\t\tFile:a.des\n\t\tFile:b.des\n",
         {"a", "b"},
         {top + "a", top + "b"}},
        {"a plain list, in order",
         "roads",
         "\t\tFile:r2.shp\n\t\tFile:r1.shp\n",
         {"r2.shp", "r1.shp"},
         {roads + "r2.shp", roads + "r1.shp"}},
        {"N/A: the names as they stand",
         "N/A",
         "\t\tFile:https://example.org/a.tif\n",
         {"https://example.org/a.tif"},
         {"https://example.org/a.tif"}},
    };
    for (const auto& c : cases) {
        Read r = expand(c.fileLines, c.directory, dir_.path().c_str());
        ASSERT_EQ(0, r.record.getStatus()) << c.what;
        EXPECT_EQ(c.files, filesOf(r.record)) << c.what << ": the file list stays as it was";
        EXPECT_EQ(c.paths, r.record.getFilePaths()) << c.what;
        // After a read, the pattern is there exactly when the search found something; for a plain
        // list it is null.
        EXPECT_EQ(r.record.wasWcUsed(), r.record.getWildcardPattern() != nullptr) << c.what;
    }
}

TEST_F(WildcardTest, ThePatternTravelsWithTheRecordUntilItsListIsReplaced) {
    Read r = expand("\t\tFile:roads.*\n");
    ASSERT_EQ(0, r.record.getStatus());
    // The pattern is the full directory, a backslash and the entry, kept in this form on all
    // platforms; only the paths made from it are translated.
    const std::string pattern = dir_.path() + "\\roads.*";
    EXPECT_EQ(pattern, orNull(r.record.getWildcardPattern()));
    // Two paths for the one list entry "roads", in byte order.
    const Names paths = {onDisk(dir_.path() + "\\roads.des"), onDisk(dir_.path() + "\\roads.idx")};
    EXPECT_EQ(paths, r.record.getFilePaths());

    // The copy has to carry the pattern, since the list alone, with just "roads" in it, could not
    // give the two paths.
    Record copy(r.record);
    EXPECT_EQ(pattern, orNull(copy.getWildcardPattern()));
    Record moved(std::move(copy));
    EXPECT_EQ(paths, moved.getFilePaths());
    EXPECT_EQ(nullptr, copy.getWildcardPattern());  // NOLINT: a moved-from record is a default one

    char name[] = "other.shp";
    TERVAArray<char*> list;
    list.append(name);
    moved.setFileList(list);
    // A new list makes the old pattern meaningless. If it stayed, the paths would still be those
    // of the search and not of the new name.
    EXPECT_EQ(nullptr, moved.getWildcardPattern());
    EXPECT_TRUE(moved.wasWcUsed()) << "the flag stays as it was";
    // The directory stays in force when the list is replaced, so the path is that directory plus
    // the new name, although no such file was created.
    EXPECT_EQ(Names{onDisk(dir_.path() + "\\other.shp")}, moved.getFilePaths());
}
