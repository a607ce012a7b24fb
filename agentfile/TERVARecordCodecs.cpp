// The record's value codecs: the min/max token of scale limits and the pen
// and brush style names.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "TERVASpatialAgentFileRecord.h"
#include "agent/TERVAImageLayers.h"
#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVAStatusCodes.h"

namespace TERVAPP_3_12_0 {

using agentfile::isSpace;
using agentfile::nextToken;

using Record = TERVASpatialAgentFileRecord;

// The style texts below serve both directions: the tables further down point at these arrays, so
// StringTo... compares against them and ...ToString returns them directly. Changing a text changes
// what is read and what is written together. "none" and "solid" occur for lines and for fills,
// which stays unambiguous because each kind of style has its own table.
const char Record::TERVA_NONELINESTYLE[] = "none";
const char Record::TERVA_SOLIDLINESTYLE[] = "solid";
const char Record::TERVA_DASHLINESTYLE[] = "dash";
const char Record::TERVA_DOTLINESTYLE[] = "dot";

const char Record::TERVA_CAPBUTTCAPSTYLE[] = "capbutt";
const char Record::TERVA_CAPPROJECTEDCAPSTYLE[] = "capprojected";
const char Record::TERVA_CAPROUNDCAPSTYLE[] = "capround";

const char Record::TERVA_JOINROUNDJOINSTYLE[] = "joinround";
const char Record::TERVA_JOINBEVELJOINSTYLE[] = "joinbevel";
const char Record::TERVA_JOINMITERJOINSTYLE[] = "joinmitter";

const char Record::TERVA_NONEFILLSTYLE[] = "none";
const char Record::TERVA_SOLIDFILLSTYLE[] = "solid";
// Several fill names hold spaces, so the name must arrive as one whole string; nothing here splits
// or trims it.
const char Record::TERVA_BDIAGONALFILLSTYLE[] = "backward diagonal lines";
const char Record::TERVA_HCROSSFILLSTYLE[] = "crossed pattern";
const char Record::TERVA_DCROSSFILLSTYLE[] = "diagonal crossed pattern";
const char Record::TERVA_FDIAGONALFILLSTYLE[] = "forward diagonal lines";
const char Record::TERVA_HORIZONTALFILLSTYLE[] = "horizontal lines";
const char Record::TERVA_VERTICALFILLSTYLE[] = "vertical lines";
const char Record::TERVA_PIXMAPFILLSTYLE[] = "pixmap";

namespace {

// ---- Min/max token --------------------------------------------------------

// Room for a token of at most 79 characters and its NUL.
constexpr size_t kTokenBufferSize = 80;
// The largest 32-bit value. As a maximum it is written as "-1", and "-1" is read back as it.
constexpr unsigned int kNoLimit = 4294967295u;

// The value of `field` read like C atoi (leading whitespace, an optional
// sign, the digits up to the first non-digit, 0 without digits), reduced
// modulo 2^32. Unsigned arithmetic wraps, so no length of digits overflows;
// for every value atoi can represent this equals atoi's result stored into
// an unsigned.
unsigned int atoiModulo32(const char* field) {
    while (isSpace(static_cast<unsigned char>(*field))) ++field;
    bool negative = false;
    // Either sign is stepped over, but only a minus sets the flag. A second sign is no digit, so
    // "+-5" gives 0.
    if (*field == '+' || *field == '-') negative = *field++ == '-';
    unsigned int value = 0;
    // Wrapping example: "4294967297" reaches 429496729 after nine digits, and times 10 plus 7
    // leaves 1.
    for (; *field >= '0' && *field <= '9'; ++field)
        value = value * 10u + static_cast<unsigned int>(*field - '0');
    // Negation wraps as well: "-5" gives 4294967291.
    return negative ? 0u - value : value;
}

// ---- Style names ----------------------------------------------------------

struct StyleName {
    const char* text;
    // Held as int so that one pair of lookup templates serves all four enums; the callers cast
    // back to their own type.
    int value;
};

// Looks `text` up in `names`, in table order. Sets status to 0 on a match,
// to `unknownText` (giving `fallback`) otherwise.
template <size_t N>
int styleFromText(const StyleName (&names)[N], const char* text, int fallback, long unknownText,
                  long& status) {
    status = 0;
    // A null text must not reach string_view, whose constructor measures it; it is reported as an
    // unknown name instead.
    if (text != nullptr) {
        const std::string_view view(text);
        for (const StyleName& entry : names)
            if (agentfile::equalsIgnoringCase(view, entry.text)) return entry.value;
    }
    status = unknownText;
    return fallback;
}

// The constant of `value` in `names`, or `fallback` with status
// `unknownValue` when the value has none.
template <size_t N>
const char* textFromStyle(const StyleName (&names)[N], int value, const char* fallback,
                          long unknownValue, long& status) {
    status = 0;
    for (const StyleName& entry : names)
        if (entry.value == value) return entry.text;
    // Reached when no entry has the value, for example after an enum gained a member that its
    // table lacks.
    status = unknownValue;
    return fallback;
}

// Tables in the order in which texts are compared.
const StyleName kLineStyles[] = {
    {Record::TERVA_NONELINESTYLE, TERVAPen::NONELINE},
    {Record::TERVA_SOLIDLINESTYLE, TERVAPen::SOLIDLINE},
    {Record::TERVA_DASHLINESTYLE, TERVAPen::DASHLINE},
    {Record::TERVA_DOTLINESTYLE, TERVAPen::DOTLINE},
};

const StyleName kCapStyles[] = {
    {Record::TERVA_CAPBUTTCAPSTYLE, TERVAPen::CAPBUTT},
    {Record::TERVA_CAPPROJECTEDCAPSTYLE, TERVAPen::CAPPROJECTED},
    {Record::TERVA_CAPROUNDCAPSTYLE, TERVAPen::CAPROUND},
};

const StyleName kJoinStyles[] = {
    {Record::TERVA_JOINBEVELJOINSTYLE, TERVAPen::JOINBEVEL},
    {Record::TERVA_JOINMITERJOINSTYLE, TERVAPen::JOINMITER},
    {Record::TERVA_JOINROUNDJOINSTYLE, TERVAPen::JOINROUND},
};

const StyleName kFillStyles[] = {
    {Record::TERVA_NONEFILLSTYLE, TERVABrush::NONEFILL},
    {Record::TERVA_SOLIDFILLSTYLE, TERVABrush::SOLIDFILL},
    {Record::TERVA_BDIAGONALFILLSTYLE, TERVABrush::BDIAGONALFILL},
    {Record::TERVA_HCROSSFILLSTYLE, TERVABrush::HCROSSFILL},
    {Record::TERVA_DCROSSFILLSTYLE, TERVABrush::DCROSSFILL},
    {Record::TERVA_FDIAGONALFILLSTYLE, TERVABrush::FDIAGONALFILL},
    {Record::TERVA_HORIZONTALFILLSTYLE, TERVABrush::HORIZONTALFILL},
    {Record::TERVA_VERTICALFILLSTYLE, TERVABrush::VERTICALFILL},
    {Record::TERVA_PIXMAPFILLSTYLE, TERVABrush::PIXMAPFILL},
};

}  // namespace

// Reads a token such as "(100,5000)" into min 100 and max 5000. The outputs are set one after the
// other: when the maximum is missing, min has already been overwritten while max keeps its old
// value, so use both only when 0 is returned.
long Record::parseMinMaxToken(const char* token, unsigned int& min, unsigned int& max) {
    if (token == nullptr) return TERVAStatus::MINMAX_WITHOUT_MINIMUM;
    const size_t length = std::strlen(token);
    // 79 characters still fit with their NUL; 80 are refused before either output is touched.
    if (length >= kTokenBufferSize) return TERVAStatus::MINMAX_WITHOUT_MINIMUM;
    char work[kTokenBufferSize];
    // The fields are cut out of this writable copy, so the caller's token stays as it was.
    std::memcpy(work, token, length + 1);

    char* cursor = work;
    const char* field = nextToken(cursor, "(,");
    if (field == nullptr) return TERVAStatus::MINMAX_WITHOUT_MINIMUM;
    // "-1" as a minimum means no lower limit, hence 0. It has to be caught before the conversion,
    // which would turn it into 4294967295, the highest minimum possible.
    min = std::strcmp(field, "-1") == 0 ? 0u : atoiModulo32(field);

    // Continues from where the first call left the cursor; the closing parenthesis now counts as a
    // separator, so it does not become part of the maximum.
    field = nextToken(cursor, ",)");
    if (field == nullptr) return TERVAStatus::MINMAX_WITHOUT_MAXIMUM;
    max = std::strcmp(field, "-1") == 0 ? kNoLimit : atoiModulo32(field);
    return 0;
}

// The inverse of parseMinMaxToken: 0 and kNoLimit give "(0,-1)", which reads back as the same
// pair. The caller owns the returned array and must release it with delete[]. The status is 0 on
// every return.
char* Record::minMaxToString(unsigned int min, unsigned int max, long& status) {
    status = 0;
    char text[32];  // "(" + 10 digits + "," + 10 digits + ")" + NUL fit easily
    const int length = max == kNoLimit ? std::snprintf(text, sizeof text, "(%u,-1)", min)
                                       : std::snprintf(text, sizeof text, "(%u,%u)", min, max);
    char* result = new char[static_cast<size_t>(length) + 1];
    std::memcpy(result, text, static_cast<size_t>(length) + 1);
    return result;
}

// An unknown or null name gives NONELINE, the same value as a valid "none", so only the status
// tells the two apart.
TERVAPen::LineStyle Record::StringToLineStyle(const char* text, long& status) {
    return static_cast<TERVAPen::LineStyle>(styleFromText(
        kLineStyles, text, TERVAPen::NONELINE, TERVAStatus::UNKNOWN_LINE_STYLE_NAME, status));
}

// Returns one of the constants above, never null and not to be freed, unlike the result of
// minMaxToString. A value outside the table gives "none" with a nonzero status.
const char* Record::LineStyleToString(TERVAPen::LineStyle style, long& status) {
    return textFromStyle(kLineStyles, static_cast<int>(style), TERVA_NONELINESTYLE,
                         TERVAStatus::UNKNOWN_LINE_STYLE_VALUE, status);
}

TERVAPen::CapStyle Record::StringToCapStyle(const char* text, long& status) {
    return static_cast<TERVAPen::CapStyle>(styleFromText(
        kCapStyles, text, TERVAPen::CAPBUTT, TERVAStatus::UNKNOWN_CAP_STYLE_NAME, status));
}

const char* Record::CapStyleToString(TERVAPen::CapStyle style, long& status) {
    return textFromStyle(kCapStyles, static_cast<int>(style), TERVA_CAPBUTTCAPSTYLE,
                         TERVAStatus::UNKNOWN_CAP_STYLE_VALUE, status);
}

// The fallback is JOINBEVEL, a real style, so a caller that ignores the status gets bevelled joins
// for a mistyped name.
TERVAPen::JoinStyle Record::StringToJoinStyle(const char* text, long& status) {
    return static_cast<TERVAPen::JoinStyle>(styleFromText(
        kJoinStyles, text, TERVAPen::JOINBEVEL, TERVAStatus::UNKNOWN_JOIN_STYLE_NAME, status));
}

const char* Record::JoinStyleToString(TERVAPen::JoinStyle style, long& status) {
    return textFromStyle(kJoinStyles, static_cast<int>(style), TERVA_JOINBEVELJOINSTYLE,
                         TERVAStatus::UNKNOWN_JOIN_STYLE_VALUE, status);
}

long Record::StringToColour(const char* text, TERVARGBColour& colour) {
    // Checked before the string object is built from the pointer; colour is left untouched in this
    // case. Otherwise the parser's own status is passed on unchanged.
    if (text == nullptr) return TERVAStatus::COLOUR_UNREADABLE;
    return imagelayers::parseColourToken(TERVAUString(text), colour);
}

TERVABrush::FillStyle Record::StringToFillStyle(const char* text, long& status) {
    return static_cast<TERVABrush::FillStyle>(styleFromText(
        kFillStyles, text, TERVABrush::NONEFILL, TERVAStatus::UNKNOWN_FILL_STYLE_NAME, status));
}

// The fallback text "none" is itself a valid name: written out and read again it gives NONEFILL
// with status 0, so an unknown value must be noticed here by its status.
const char* Record::FillStyleToString(TERVABrush::FillStyle style, long& status) {
    return textFromStyle(kFillStyles, static_cast<int>(style), TERVA_NONEFILLSTYLE,
                         TERVAStatus::UNKNOWN_FILL_STYLE_VALUE, status);
}

}  // namespace TERVAPP_3_12_0
