// The record's value codecs: min/max tokens and style names.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVASpatialAgentFileRecord.h"

using namespace TERVAPP_3_12_0;

namespace {

using Record = TERVASpatialAgentFileRecord;

// Placed in min and max before a parse. No token in the table contains 777, so a row that expects
// it proves that field was not stored.
constexpr unsigned int kUntouched = 777u;
// 2^32 - 1, the value that -1 takes when it is converted to unsigned int.
constexpr unsigned int kAll = 4294967295u;

}  // namespace

TEST(MinMaxTokenTest, ParseTable) {
    // The blanks after "(1,2)" do not change the two numbers, so length alone separates the
    // accepted text (5 + 74 = 79) from the refused one (80).
    const std::string longest = "(1,2)" + std::string(74, ' ');  // 79 characters
    const std::string tooLong = longest + " ";                   // 80 characters
    // Status 108876 means no first field, so both outputs stay untouched. 108877 means the second
    // field is missing after the first was already stored: "(5,)" leaves min 5 and max 777.
    // Exactly "-1" as min reads as 0, the open lower end, while " -1" goes through the number
    // conversion and wraps to 4294967295. Over-long numbers are reduced modulo 2^32: 10^23 - 1
    // gives 4135583743.
    const struct {
        const char* token;
        long status;
        unsigned int min, max;
    } cases[] = {
        {"(500,800)", 0, 500, 800},
        {"500,800", 0, 500, 800},
        {"(-1,-1)", 0, 0, kAll},
        {"(0, -1)", 0, 0, kAll},  // not exactly "-1": atoi gives -1 all the same
        {"( -1,5)", 0, kAll, 5},  // not exactly "-1": min wraps
        {"(-2,-3)", 0, 4294967294u, 4294967293u},
        {"(abc,12)", 0, 0, 12},
        {"((,,3,,)4)", 0, 3, 4},  // runs of delimiters are skipped
        {"(1,2,3)", 0, 1, 2},     // the rest is ignored
        {"(+7, \t9x)", 0, 7, 9},
        {"(4294967295,4294967296)", 0, kAll, 0},  // modulo 2^32, no overflow
        {"(99999999999999999999999,1)", 0, 4135583743u, 1},
        {"", 108876, kUntouched, kUntouched},
        {"((,(,", 108876, kUntouched, kUntouched},
        {"()", 108877, 0, kUntouched},  // the first field is ")"
        {"(7)", 108877, 7, kUntouched},
        {"(,20)", 108877, 20, kUntouched},
        {"(5,)", 108877, 5, kUntouched},
        {"(5,,))", 108877, 5, kUntouched},
        {longest.c_str(), 0, 1, 2},
        {tooLong.c_str(), 108876, kUntouched, kUntouched},
        {nullptr, 108876, kUntouched, kUntouched},
    };
    for (const auto& c : cases) {
        const std::string shown = c.token ? c.token : "(null)";
        // Both are set afresh for each row, so a value left by an earlier row cannot satisfy a
        // later one.
        unsigned int min = kUntouched, max = kUntouched;
        EXPECT_EQ(c.status, Record::parseMinMaxToken(c.token, min, max)) << shown;
        EXPECT_EQ(c.min, min) << shown;
        EXPECT_EQ(c.max, max) << shown;
    }
}

TEST(MinMaxTokenTest, TheCallersTextIsNotModified) {
    // A writable array instead of a literal: a tokenizer that put terminators into the caller's
    // text would show up in the comparison below.
    char token[] = "(1,2)";
    unsigned int min = 0, max = 0;
    ASSERT_EQ(0, Record::parseMinMaxToken(token, min, max));
    EXPECT_STREQ("(1,2)", token);
}

// The two ends are written differently on purpose of reading back. A max of 4294967295 becomes
// "-1", but the same value as min is spelled in digits, because "-1" in the min place would parse
// as 0. So {4294967295, 7} gives "(4294967295,7)", which returns to the same pair.
TEST(MinMaxTokenTest, ToStringTableAndRoundTrip) {
    const struct {
        unsigned int min, max;
        const char* text;
    } cases[] = {
        {0, kAll, "(0,-1)"},
        {500, 800, "(500,800)"},
        {kAll, 7, "(4294967295,7)"},
        {kAll, kAll, "(4294967295,-1)"},
        {0, 0, "(0,0)"},
        {0, 4294967294u, "(0,4294967294)"},
    };
    for (const auto& c : cases) {
        long status = -1;
        // The caller owns the returned text and must release it with delete[], which the array
        // form of unique_ptr does.
        std::unique_ptr<char[]> text(Record::minMaxToString(c.min, c.max, status));
        EXPECT_EQ(0, status);
        EXPECT_STREQ(c.text, text.get());

        // No row contains 1, so a parse that left either output alone would fail the comparison.
        unsigned int min = 1, max = 1;
        EXPECT_EQ(0, Record::parseMinMaxToken(text.get(), min, max)) << c.text;
        EXPECT_EQ(c.max, max) << c.text;
        EXPECT_EQ(c.min, min) << c.text;
    }
}

namespace {

// One table per style: every value with its constant and text.
template <typename Style>
struct Row {
    // The text is spelled out again in each row, apart from the constant, so a change to a
    // constant's characters is noticed.
    Style value;
    const char* constant;
    const char* text;
};

// N is deduced from the array, so a row added to a table is checked without any count to update.
// The two conversions come in as plain function pointers, which lets the four style kinds share
// these checks.
template <typename Style, size_t N>
void checkStyleTable(const Row<Style> (&rows)[N], Style (*fromText)(const char*, long&),
                     const char* (*toText)(Style, long&)) {
    for (const auto& row : rows) {
        EXPECT_STREQ(row.text, row.constant);
        // Starting from -1 makes sure that success is stored as 0 and not merely left over.
        long status = -1;
        // EXPECT_EQ on two char pointers compares addresses, so an equal copy would fail here.
        // Callers get the shared constant and have nothing to free.
        EXPECT_EQ(row.constant, toText(row.value, status)) << row.text << ": the constant itself";
        EXPECT_EQ(0, status) << row.text;

        status = -1;
        EXPECT_EQ(row.value, fromText(row.text, status)) << row.text;
        EXPECT_EQ(0, status) << row.text;

        // Reading must ignore case: "dash" is also tried as "DASH". Only a to z are shifted, so
        // the result does not depend on the locale.
        std::string upper = row.text;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        status = -1;
        EXPECT_EQ(row.value, fromText(upper.c_str(), status)) << upper;
        EXPECT_EQ(0, status) << upper;

        status = -1;
        // The inner call runs first and the outer one then overwrites status, so the check below
        // sees only the outer result. An inner failure would surface as the default style's text.
        EXPECT_STREQ(row.text, toText(fromText(row.text, status), status)) << "round trip";
        EXPECT_EQ(0, status);
    }
}

// Texts that are no style name: the default value and the text code; values
// outside the range: the default's constant and the value code.
template <typename Style>
void checkRefusals(Style (*fromText)(const char*, long&), const char* (*toText)(Style, long&),
                   const std::vector<const char*>& badTexts, const std::vector<int>& badValues,
                   Style defaultValue, const char* defaultConstant, long textCode, long valueCode) {
    for (const char* text : badTexts) {
        long status = 0;
        EXPECT_EQ(defaultValue, fromText(text, status)) << (text ? text : "(null)");
        EXPECT_EQ(textCode, status) << (text ? text : "(null)");
    }
    for (int value : badValues) {
        long status = 0;
        // The cast forms a value that no enumerator names. The answer must be the default's
        // constant itself, again compared by address, so even a refused value yields usable text.
        EXPECT_EQ(defaultConstant, toText(static_cast<Style>(value), status)) << value;
        EXPECT_EQ(valueCode, status) << value;
    }
}

}  // namespace

TEST(StyleNamesTest, LineStyles) {
    const Row<TERVAPen::LineStyle> rows[] = {
        {TERVAPen::NONELINE, Record::TERVA_NONELINESTYLE, "none"},
        {TERVAPen::SOLIDLINE, Record::TERVA_SOLIDLINESTYLE, "solid"},
        {TERVAPen::DASHLINE, Record::TERVA_DASHLINESTYLE, "dash"},
        {TERVAPen::DOTLINE, Record::TERVA_DOTLINESTYLE, "dot"},
    };
    checkStyleTable(rows, &Record::StringToLineStyle, &Record::LineStyleToString);
    long status = -1;
    EXPECT_EQ(TERVAPen::DASHLINE, Record::StringToLineStyle("DASH", status));
    EXPECT_EQ(0, status);
    // The whole text has to match: neither surrounding blanks nor a prefix such as "das" is
    // accepted. A refused text returns NONELINE, the same value as a valid "none", so only the
    // status tells the two apart.
    checkRefusals(&Record::StringToLineStyle, &Record::LineStyleToString,
                  {" dash", "dash ", "", "dashes", "das", nullptr}, {4}, TERVAPen::NONELINE,
                  Record::TERVA_NONELINESTYLE, 108895, 108896);
}

TEST(StyleNamesTest, CapStyles) {
    const Row<TERVAPen::CapStyle> rows[] = {
        {TERVAPen::CAPBUTT, Record::TERVA_CAPBUTTCAPSTYLE, "capbutt"},
        {TERVAPen::CAPPROJECTED, Record::TERVA_CAPPROJECTEDCAPSTYLE, "capprojected"},
        {TERVAPen::CAPROUND, Record::TERVA_CAPROUNDCAPSTYLE, "capround"},
    };
    checkStyleTable(rows, &Record::StringToCapStyle, &Record::CapStyleToString);
    checkRefusals(&Record::StringToCapStyle, &Record::CapStyleToString,
                  {"round", "cap round", "", nullptr}, {3}, TERVAPen::CAPBUTT,
                  Record::TERVA_CAPBUTTCAPSTYLE, 108897, 108898);
}

TEST(StyleNamesTest, JoinStylesDefaultToBevel) {
    // The miter text is "joinmitter" with two t's, unlike its enumerator. "joinmiter" is among the
    // refused texts below.
    const Row<TERVAPen::JoinStyle> rows[] = {
        {TERVAPen::JOINROUND, Record::TERVA_JOINROUNDJOINSTYLE, "joinround"},
        {TERVAPen::JOINBEVEL, Record::TERVA_JOINBEVELJOINSTYLE, "joinbevel"},
        {TERVAPen::JOINMITER, Record::TERVA_JOINMITERJOINSTYLE, "joinmitter"},
    };
    checkStyleTable(rows, &Record::StringToJoinStyle, &Record::JoinStyleToString);
    long status = -1;
    EXPECT_EQ(TERVAPen::JOINMITER, Record::StringToJoinStyle("JoinMitter", status));
    EXPECT_EQ(0, status);
    // JOINROUND is the zero value while refusals return JOINBEVEL, so a conversion that fell back
    // to a zeroed result would give the wrong style.
    EXPECT_EQ(0, static_cast<int>(TERVAPen::JOINROUND));
    checkRefusals(&Record::StringToJoinStyle, &Record::JoinStyleToString,
                  {"joinmiter", "round", "", nullptr}, {3, 5}, TERVAPen::JOINBEVEL,
                  Record::TERVA_JOINBEVELJOINSTYLE, 108899, 108900);
}

TEST(StyleNamesTest, FillStyles) {
    const Row<TERVABrush::FillStyle> rows[] = {
        {TERVABrush::NONEFILL, Record::TERVA_NONEFILLSTYLE, "none"},
        {TERVABrush::SOLIDFILL, Record::TERVA_SOLIDFILLSTYLE, "solid"},
        {TERVABrush::BDIAGONALFILL, Record::TERVA_BDIAGONALFILLSTYLE, "backward diagonal lines"},
        {TERVABrush::HCROSSFILL, Record::TERVA_HCROSSFILLSTYLE, "crossed pattern"},
        {TERVABrush::DCROSSFILL, Record::TERVA_DCROSSFILLSTYLE, "diagonal crossed pattern"},
        {TERVABrush::FDIAGONALFILL, Record::TERVA_FDIAGONALFILLSTYLE, "forward diagonal lines"},
        {TERVABrush::HORIZONTALFILL, Record::TERVA_HORIZONTALFILLSTYLE, "horizontal lines"},
        {TERVABrush::VERTICALFILL, Record::TERVA_VERTICALFILLSTYLE, "vertical lines"},
        {TERVABrush::PIXMAPFILL, Record::TERVA_PIXMAPFILLSTYLE, "pixmap"},
    };
    checkStyleTable(rows, &Record::StringToFillStyle, &Record::FillStyleToString);
    long status = -1;
    EXPECT_EQ(TERVABrush::VERTICALFILL, Record::StringToFillStyle("Vertical Lines", status));
    EXPECT_EQ(0, status);
    // The blanks inside a name are part of it: "vertical lines" is accepted, but two blanks or an
    // underscore in their place are not.
    checkRefusals(&Record::StringToFillStyle, &Record::FillStyleToString,
                  {"vertical  lines", "vertical_lines", "crossed", "", nullptr}, {9, 15},
                  TERVABrush::NONEFILL, Record::TERVA_NONEFILLSTYLE, 108901, 108902);
}

TEST(StyleNamesTest, SameTextsAreDistinctConstants) {
    long status = -1;
    // Line and fill styles share the words "none" and "solid". The casts make this a comparison of
    // addresses, so each kind must return its own constant, while the next check compares
    // characters.
    EXPECT_NE(static_cast<const void*>(Record::LineStyleToString(TERVAPen::NONELINE, status)),
              static_cast<const void*>(Record::FillStyleToString(TERVABrush::NONEFILL, status)));
    EXPECT_STREQ(Record::TERVA_SOLIDLINESTYLE, Record::TERVA_SOLIDFILLSTYLE);
}
