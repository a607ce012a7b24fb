// The record's value codecs: the min/max token and the eight pen and brush
// style conversions. The first byte chooses the codec; the rest is its text
// (or, for the conversions from numbers, its values).
//
// Properties:
//  - parseMinMaxToken agrees with a reference built on C strtok, touches
//    no output it does not report, and what it parses writes with
//    minMaxToString and parses back to the same limits;
//  - minMaxToString of any limits parses back to those limits;
//  - a text that a style conversion recognises is, lower-cased, exactly the
//    name that the value converts back to; an unrecognised one gives the
//    style's default and its code;
//  - a value inside a style's range converts to its name and back to
//    itself; one outside gives the default's name and the style's code.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "TERVASpatialAgentFileRecord.h"

using namespace TERVAPP_3_12_0;
using terva_fuzz::fail;
using Record = TERVASpatialAgentFileRecord;

namespace {

const unsigned int kSentinel = 0xA5A5A5A5u;

// C atoi's reading, the value taken modulo 2^32 (atoi itself is undefined
// for values it cannot represent).
unsigned int referenceAtoi(const char* field) {
    while (*field == ' ' || (*field >= '\t' && *field <= '\r')) ++field;
    bool negative = false;
    if (*field == '+' || *field == '-') negative = *field++ == '-';
    unsigned long long value = 0;
    for (; *field >= '0' && *field <= '9'; ++field)
        value = (value * 10 + static_cast<unsigned>(*field - '0')) & 0xFFFFFFFFull;
    return static_cast<unsigned int>(negative ? (0x100000000ull - value) & 0xFFFFFFFFull : value);
}

long referenceMinMax(const char* token, unsigned int& min, unsigned int& max) {
    if (std::strlen(token) > 79) return 108876;  // the library refuses over-long tokens
    char work[80];
    std::strcpy(work, token);
    const char* field = std::strtok(work, "(,");
    if (field == nullptr) return 108876;
    min = std::strcmp(field, "-1") == 0 ? 0u : referenceAtoi(field);
    field = std::strtok(nullptr, ",)");
    if (field == nullptr) return 108877;
    max = std::strcmp(field, "-1") == 0 ? 4294967295u : referenceAtoi(field);
    return 0;
}

void checkMinMaxWrites(unsigned int min, unsigned int max) {
    long status = -1;
    std::unique_ptr<char[]> text(Record::minMaxToString(min, max, status));
    if (status != 0 || text == nullptr) fail("minMaxToString failed");
    unsigned int min2 = kSentinel, max2 = kSentinel;
    if (Record::parseMinMaxToken(text.get(), min2, max2) != 0) fail("written token refused");
    if (min2 != min || max2 != max) fail("written token parses to other limits");
}

void checkParseMinMax(const std::string& text) {
    unsigned int min = kSentinel, max = kSentinel;
    unsigned int refMin = kSentinel, refMax = kSentinel;
    const long status = Record::parseMinMaxToken(text.c_str(), min, max);
    const long expected = referenceMinMax(text.c_str(), refMin, refMax);
    if (status != expected) fail("parseMinMaxToken status differs from the reference");
    if (min != refMin || max != refMax) fail("parseMinMaxToken limits differ from the reference");
    if (status == 0) checkMinMaxWrites(min, max);
}

std::string lowered(const std::string& text) {
    std::string out = text.substr(0, std::strlen(text.c_str()));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

template <typename Style>
struct Codec {
    Style (*fromText)(const char*, long&);
    const char* (*toText)(Style, long&);
    int count;                 // values 0 .. count-1
    Style fallback;            // default value
    const char* fallbackText;  // the default's constant
    long unknownText, unknownValue;
};

template <typename Style>
void checkFromText(const Codec<Style>& codec, const std::string& text) {
    long status = -1;
    const Style style = codec.fromText(text.c_str(), status);
    if (status == 0) {
        long back = -1;
        const char* name = codec.toText(style, back);
        if (back != 0 || lowered(text) != name) fail("recognised style text does not write back");
    } else if (status != codec.unknownText || style != codec.fallback) {
        fail("unrecognised style text");
    }
}

template <typename Style>
void checkFromValue(const Codec<Style>& codec, int value) {
    long status = -1;
    const char* name = codec.toText(static_cast<Style>(value), status);
    if (value >= 0 && value < codec.count) {
        long back = -1;
        if (status != 0 || codec.fromText(name, back) != static_cast<Style>(value) || back != 0)
            fail("style value does not read back");
    } else if (status != codec.unknownValue || name != codec.fallbackText) {
        fail("style value outside the range");
    }
}

const Codec<TERVAPen::LineStyle> kLine{Record::StringToLineStyle,
                                       Record::LineStyleToString,
                                       4,
                                       TERVAPen::NONELINE,
                                       Record::TERVA_NONELINESTYLE,
                                       108895,
                                       108896};
const Codec<TERVAPen::CapStyle> kCap{Record::StringToCapStyle,
                                     Record::CapStyleToString,
                                     3,
                                     TERVAPen::CAPBUTT,
                                     Record::TERVA_CAPBUTTCAPSTYLE,
                                     108897,
                                     108898};
const Codec<TERVAPen::JoinStyle> kJoin{Record::StringToJoinStyle,
                                       Record::JoinStyleToString,
                                       3,
                                       TERVAPen::JOINBEVEL,
                                       Record::TERVA_JOINBEVELJOINSTYLE,
                                       108899,
                                       108900};
const Codec<TERVABrush::FillStyle> kFill{Record::StringToFillStyle,
                                         Record::FillStyleToString,
                                         9,
                                         TERVABrush::NONEFILL,
                                         Record::TERVA_NONEFILLSTYLE,
                                         108901,
                                         108902};

// A small signed value, mostly near the styles' ranges.
int valueOf(const uint8_t* data, size_t size) {
    if (size >= 4) {
        int32_t value;
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    return size > 0 ? static_cast<int8_t>(data[0]) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const int value = valueOf(data + 1, size - 1);
    switch (choice % 10) {
        case 0:
            checkParseMinMax(text);
            break;
        case 1: {
            unsigned int limits[2] = {0, 0};
            std::memcpy(limits, data + 1, std::min(size - 1, sizeof limits));
            checkMinMaxWrites(limits[0], limits[1]);
            break;
        }
        case 2:
            checkFromText(kLine, text);
            break;
        case 3:
            checkFromText(kCap, text);
            break;
        case 4:
            checkFromText(kJoin, text);
            break;
        case 5:
            checkFromText(kFill, text);
            break;
        case 6:
            checkFromValue(kLine, value);
            break;
        case 7:
            checkFromValue(kCap, value);
            break;
        case 8:
            checkFromValue(kJoin, value);
            break;
        default:
            checkFromValue(kFill, value);
            break;
    }
    return 0;
}
