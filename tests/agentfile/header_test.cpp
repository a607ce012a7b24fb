/*
 * Checks an agent file's header from its text helpers up to complete blocks. Reader cases put text
 * in a stream, build a header on it with a given buffer size, and then look at the status, the
 * tags and at times the stream position. Edits work on the same tag list that the reader fills and
 * the writer puts out. Written blocks are compared byte for byte with headerBlock, and one test
 * feeds a written block back to the reader, so the two must agree on the format. Problems are
 * reported as numeric status codes, and a failed read keeps the tags it already had.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileHeader.h"
#include "TestSupport.h"
#include "agentfile/TERVAAgentFileText.h"

using namespace TERVAPP_3_12_0;
using terva_test::contentsOf;
using terva_test::longestLine;
using terva_test::streamWith;

namespace {

const std::string kBanner = "#**********************************************************\n";
const std::string kTitle = "#          TERVA Spatial Framework Spatial Agent File\n";
// One asterisk longer than kBanner, so the two cannot be swapped in an exact comparison.
const std::string kDataBanner = "#***********************************************************\n";

// Each line in tagLines must bring its own line feed. The version line comes before them and an
// empty line after them, even when there are no tags.
std::string headerBlock(const std::string& tagLines) {
    return kBanner + kTitle + kBanner + "Version:1.0\n" + tagLines + "\n" + kDataBanner +
           "#          Spatial Data\n" + kDataBanner;
}

}  // namespace

TEST(TagHelpersTest, LowerAndTrim) {
    // A writable array, since the lowering happens in place. The bytes C3 84 are a capital letter
    // in UTF-8 and must come through unchanged.
    char name[] = "LayerNAME \xC3\x84Z";
    agentfile::toLowerInPlace(name);
    EXPECT_STREQ("layername \xC3\x84z", name) << "only A to Z are lowered";

    // Text with nothing left after trimming gives null, not an empty string, which lets callers
    // detect a missing name or value. The byte A0 is not trimmed: it can be part of a UTF-8
    // character.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"  a b \t\r\n", "a b"},  {"x", "x"},         {"", nullptr},
                 {" \t\r\n\v\f", nullptr}, {nullptr, nullptr}, {"\xA0z\xA0", "\xA0z\xA0"}};
    for (const auto& c : cases) {
        // The trimmed copy belongs to the caller and is released with delete[].
        std::unique_ptr<char[]> t(agentfile::trimCopy(c.in));
        if (c.out == nullptr)
            EXPECT_EQ(nullptr, t.get()) << (c.in ? c.in : "(null)");
        else
            EXPECT_STREQ(c.out, t.get());
    }
}

TEST(TagInfoTest, SetTagTrimsAndRefusesEmpty) {
    TERVASpatialAgent::tagInfo pair;
    EXPECT_EQ(nullptr, pair.getTag());
    EXPECT_EQ(100001, pair.setTag("  ", "x"));
    EXPECT_EQ(nullptr, pair.getTag());
    EXPECT_EQ(0, pair.setTag(" name ", "  some value  "));
    EXPECT_STREQ("name", pair.getTag());
    EXPECT_STREQ("some value", pair.getValue());
    EXPECT_EQ(100001, pair.setTag("other", nullptr));
    EXPECT_STREQ("name", pair.getTag()) << "a failed setTag keeps the old pair";

    // The copy has to own its strings, or changing the original would alter it or leave it
    // pointing at released text.
    TERVASpatialAgent::tagInfo copy(pair);
    pair.setTag("changed", "v");
    EXPECT_STREQ("name", copy.getTag());
    EXPECT_STREQ("some value", copy.getValue());
}

TEST(HeaderReaderTest, ReadsTagsOfAHeaderBlock) {
    const std::string text =
        "# comment\n"
        "Version:2.0\n"
        "Format:Raster\r\n"
        "rootdir:C:\\data\n"
        "  name  :  some value  \n"
        "url:http://x:80/y\n"
        " \t\r\n"
        "\n";
    auto f = streamWith(text);
    // The buffer must be at least two bytes larger than the longest line with its line feed (see
    // LineFillingTheBufferIsRefused), hence the margin.
    TERVASpatialAgentFileHeader header(f.get(), longestLine(text) + 3);
    ASSERT_EQ(0, header.getStatus());
    // With no LayerName line to stop at, the reader runs to the end of the stream.
    EXPECT_TRUE(std::feof(f.get()));
    EXPECT_STREQ("2.0", header.getTag("version"));
    EXPECT_STREQ("Raster", header.getTag("FORMAT"));
    EXPECT_STREQ("Raster", header.getTag("format"));
    EXPECT_EQ(nullptr, header.getTag(" format")) << "the argument is not trimmed";
    EXPECT_STREQ("C:\\data", header.getTag("rootdir"));
    EXPECT_STREQ("some value", header.getTag("name"));
    EXPECT_STREQ("http://x:80/y", header.getTag("url"));
    EXPECT_EQ(5u, header.getHeaderTags().getCount());
}

TEST(HeaderReaderTest, StopsAtTheFirstLayerNameLineAndRewindsToIt) {
    // The stream resumes directly after the last tag line, ahead of any comments and blank lines
    // that follow it. In the second row that is 4 + 9 = 13, although LayerName itself starts at
    // byte 20. Any line containing "layername" in any case ends the header, even inside a longer
    // name.
    const struct {
        const char* text;
        long resumeAt;  // where the stream must stand afterwards
        unsigned tags;
    } cases[] = {
        {"LayerName:roads\n", 0, 0},
        {"# c\nformat:x\n# c\n \n\nLayerName:roads\n", 13, 1},
        {"format:x\n\toldlayername:y\n", 9, 1},  // substring test
        {"format:x\n  LAYERNAME :y\n", 9, 1},
    };
    for (const auto& c : cases) {
        auto f = streamWith(c.text);
        TERVASpatialAgentFileHeader header(f.get(), longestLine(c.text) + 3);
        EXPECT_EQ(0, header.getStatus()) << c.text;
        EXPECT_EQ(c.resumeAt, std::ftell(f.get())) << c.text;
        EXPECT_EQ(c.tags, header.getHeaderTags().getCount()) << c.text;
    }
}

TEST(HeaderReaderTest, FailuresKeepEarlierTags) {
    // 108822 stands for a name or value without a single byte, 100001 for one that is empty once
    // trimmed, and 108921 for a line with no colon. So "format:" gives 108822, but "format:\r\n"
    // gives 100001, because the CR counts as a value until it is trimmed. An indented "#" does not
    // start a comment.
    const struct {
        const char* text;
        long status;
    } cases[] = {
        {"a:1\nformat:\n", 108822},    {"a:1\nformat:", 108822},  // at end of file without LF
        {"a:1\n:::\n", 108822},                                   // only colons
        {"a:1\n:::", 108822},    // only colons, no LF: no crash, same code
        {"a:1\n::abc", 108822},  // a name but no colon after it
        {"a:1\nformat:   \n", 100001}, {"a:1\nformat:\r\n", 100001},
        {"a:1\n   :value\n", 100001},  {"a:1\nno colon here\n", 108921},
        {"a:1\n  # note\n", 108921},
    };
    for (const auto& c : cases) {
        auto f = streamWith(c.text);
        TERVASpatialAgentFileHeader header(f.get(), longestLine(c.text) + 3);
        EXPECT_EQ(c.status, header.getStatus()) << c.text;
        ASSERT_EQ(1u, header.getHeaderTags().getCount()) << c.text;
        EXPECT_STREQ("1", header.getTag("a"));
    }
}

TEST(HeaderReaderTest, LineFillingTheBufferIsRefused) {
    // With bufferSize 10 a line may hold at most 8 bytes, its LF included.
    const unsigned int bufferSize = 10;
    {
        auto f = streamWith("abc:1234\n");  // 9 bytes with LF
        TERVASpatialAgentFileHeader header(f.get(), bufferSize);
        EXPECT_EQ(108920, header.getStatus());
    }
    {
        auto f = streamWith("abc:123\nab:1\n");  // 8 bytes with LF, then a shorter line
        TERVASpatialAgentFileHeader header(f.get(), bufferSize);
        EXPECT_EQ(0, header.getStatus());
        EXPECT_STREQ("123", header.getTag("abc"));
        EXPECT_STREQ("1", header.getTag("ab"));
    }
    {
        // Comment lines are held to the same limit, although their text is not kept.
        auto f = streamWith("# a long comment line\n");
        TERVASpatialAgentFileHeader header(f.get(), bufferSize);
        EXPECT_EQ(108920, header.getStatus());
    }
    // Buffers too small for any line fail only once there is a line to read; an empty stream still
    // succeeds.
    for (unsigned int tiny : {0u, 1u}) {
        auto f = streamWith("a:1\n");
        EXPECT_EQ(108920, TERVASpatialAgentFileHeader(f.get(), tiny).getStatus());
        auto empty = streamWith("");
        EXPECT_EQ(0, TERVASpatialAgentFileHeader(empty.get(), tiny).getStatus());
    }
}

TEST(HeaderEditTest, AppendGetChangeRemove) {
    TERVASpatialAgentFileHeader header;
    // Appending does not look for an existing name, so both pairs are kept, and lookups, changes
    // and removals ignore case and act on the first.
    EXPECT_EQ(0, header.appendTag("Scale", "1"));
    EXPECT_EQ(0, header.appendTag("scale", "2"));
    EXPECT_EQ(100001, header.appendTag("x", nullptr));
    EXPECT_EQ(100001, header.appendTag("  ", "v"));
    EXPECT_EQ(2u, header.getHeaderTags().getCount());
    EXPECT_STREQ("1", header.getTag("SCALE"));

    EXPECT_EQ(0, header.changeTag("scale", "3"));
    EXPECT_STREQ("3", header.getTag("scale"));
    EXPECT_EQ(100001, header.changeTag("scale", "   "));
    EXPECT_STREQ("3", header.getTag("scale"));
    // Changing an absent name appends it, in lower case, at index 2 behind the two scale pairs.
    // Removing one of those later moves it to index 1.
    EXPECT_EQ(0, header.changeTag("NewTag", "x"));
    EXPECT_STREQ("newtag", header.getHeaderTags()[2]->getTag());

    EXPECT_EQ(0, header.removeTag("SCALE"));
    EXPECT_STREQ("2", header.getTag("scale")) << "only the first pair is removed";
    EXPECT_EQ(0, header.removeTag("absent"));
    EXPECT_EQ(2u, header.getHeaderTags().getCount());
    EXPECT_STREQ("newtag", header.getHeaderTags()[1]->getTag());
}

TEST(HeaderEditTest, CopyAndAssignAreDeepAndStatusRulesHold) {
    auto f = streamWith("a:1\nbad line\n");
    TERVASpatialAgentFileHeader failed(f.get(), 20);
    ASSERT_EQ(108921, failed.getStatus());

    // Copying takes the tags but not the failure: the new header starts with status 0.
    TERVASpatialAgentFileHeader copy(failed);
    EXPECT_EQ(0, copy.getStatus());
    EXPECT_STREQ("1", copy.getTag("a"));

    TERVASpatialAgentFileHeader target;
    target.appendTag("z", "9");
    // Assignment replaces the tags and does not merge them, so "a" is gone afterwards.
    failed = target;
    EXPECT_EQ(108921, failed.getStatus()) << "assignment keeps the target's status";
    EXPECT_EQ(nullptr, failed.getTag("a"));
    target.changeTag("z", "changed");
    EXPECT_STREQ("9", failed.getTag("z"));

    // Self-assignment must not release the tags before they have been copied.
    TERVASpatialAgentFileHeader& alias = failed;
    failed = alias;
    EXPECT_STREQ("9", failed.getTag("z"));
}

TEST(HeaderWriterTest, WritesTheExactBlock) {
    TERVASpatialAgentFileHeader header;
    // The block still says Version:1.0: the writer puts out its own version line and leaves this
    // tag out. The other tags follow in the order they were appended.
    header.appendTag("Version", "2.0");
    header.appendTag("format", "Raster");
    header.appendTag("rootdir", ".");
    auto f = streamWith("this text is overwritten from the start");
    EXPECT_EQ(0, header.write(f.get()));
    const std::string expected = headerBlock("format:Raster\nrootdir:.\n");
    EXPECT_EQ(expected, contentsOf(f.get()).substr(0, expected.size()));

    TERVASpatialAgentFileHeader empty;
    auto g = streamWith("");
    EXPECT_EQ(0, empty.write(g.get()));
    EXPECT_EQ(headerBlock(""), contentsOf(g.get()));
}

TEST(HeaderWriterTest, UnseekableStreamIsRefused) {
    TERVASpatialAgentFileHeader header;
    EXPECT_EQ(108861, header.write(nullptr));
    // A pipe cannot be repositioned, and writing has to begin at the start of the stream, so it is
    // refused with the same code as a null stream. It must be closed with pclose, not fclose.
    FILE* pipeEnd = popen("cat >/dev/null", "w");
    ASSERT_NE(nullptr, pipeEnd);
    EXPECT_EQ(108861, header.write(pipeEnd));
    pclose(pipeEnd);
}

TEST(HeaderWriterTest, WrittenHeaderReadsBack) {
    TERVASpatialAgentFileHeader header;
    header.appendTag("format", "gdal");
    header.appendTag("title", "a: b: c");
    // The name begins with the comment sign, so writer and reader together must keep its line from
    // being dropped as a comment.
    header.appendTag("#hash", "kept");
    auto f = streamWith("");
    header.write(f.get());
    // The layer line gives the reader its stopping point; the banners before it must be skipped as
    // comments.
    const std::string text = contentsOf(f.get()) + "LayerName:roads\n";
    auto g = streamWith(text);
    TERVASpatialAgentFileHeader back(g.get(), longestLine(text) + 3);
    ASSERT_EQ(0, back.getStatus());
    EXPECT_STREQ("1.0", back.getTag("version"));
    EXPECT_STREQ("gdal", back.getTag("format"));
    EXPECT_STREQ("a: b: c", back.getTag("title"));
    EXPECT_STREQ("kept", back.getTag("#hash")) << "a name starting with # is no comment";
}

TEST(ParseResTest, ReadsThreeNumbersOrNamesTheOneMissing) {
    // The codes 108857, 108858 and 108859 name the first, second or third number as missing.
    // Numbers found before that are already stored: "1,2" sets 1 and 2 and leaves the third at -7.
    // Text that is no number reads as 0 with status 0, so success does not prove that digits were
    // there. A third part made only of whitespace counts as missing.
    const struct {
        const char* text;
        long status;
        double first, second, third;  // expected; -7 means untouched
    } cases[] = {
        {"10.5,20,0.25", 0, 10.5, 20, 0.25},
        {"1,2,3,4", 0, 1, 2, 3},
        {",,1,,2, 3 x", 0, 1, 2, 3},
        {"1,2,,3", 0, 1, 2, 0},  // the third token is ",3": commas do not end it
        {"a,b,c", 0, 0, 0, 0},
        {"1,2", 108859, 1, 2, -7},
        {"1,2, \n", 108859, 1, 2, -7},
        {"1", 108858, 1, -7, -7},
        {"", 108857, -7, -7, -7},
        {",,,", 108857, -7, -7, -7},
    };
    for (const auto& c : cases) {
        double a = -7, b = -7, d = -7;
        EXPECT_EQ(c.status, TERVASpatialAgentFileHeader::parseRes(c.text, a, b, d)) << c.text;
        EXPECT_EQ(c.first, a) << c.text;
        EXPECT_EQ(c.second, b) << c.text;
        EXPECT_EQ(c.third, d) << c.text;
    }
}

TEST(ParseResTest, OverLongAndNullTextAreRefusedUntouched) {
    // 5 + 251 = 256 bytes, one more than is accepted. The length is checked before anything is
    // stored, so a is still -7.
    std::string longText = "1,2,3" + std::string(251, ' ');  // 256 bytes
    double a = -7, b = -7, c = -7;
    EXPECT_EQ(108857, TERVASpatialAgentFileHeader::parseRes(longText.c_str(), a, b, c));
    EXPECT_EQ(-7, a);
    longText.pop_back();  // 255 bytes still fit
    EXPECT_EQ(0, TERVASpatialAgentFileHeader::parseRes(longText.c_str(), a, b, c));
    EXPECT_EQ(3, c);
    EXPECT_EQ(108857, TERVASpatialAgentFileHeader::parseRes(nullptr, a, b, c));
}

// Written out, this value would break into "title:two" and "lines", and the second has no colon,
// so reading it back would fail. appendTag accepts such a value; write refuses it, before the
// first byte goes out.
TEST(HeaderWriterTest, ALineFeedInATagIsRefused) {
    TERVASpatialAgentFileHeader header;
    header.appendTag("format", "x");
    ASSERT_EQ(0, header.appendTag("title", "two\nlines"));
    auto f = streamWith("");
    EXPECT_EQ(108932, header.write(f.get()));
    EXPECT_EQ("", contentsOf(f.get())) << "nothing is written";
}
