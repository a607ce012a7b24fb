#include "JsonWriter.h"

#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "Utf8.h"

namespace agentfile_tool {

namespace {

constexpr std::size_t kIndentStep = 2;
// A line break and the indentation of up to 32 levels.
constexpr char kNewLine[] = "\n                                                                ";
constexpr std::size_t kNewLineLevels = (sizeof kNewLine - 2) / kIndentStep;

// How a byte of a string is written: as it is (printable ASCII and DEL),
// escaped with a backslash (the quote, the backslash and the control
// characters), or as part of a UTF-8 sequence that is checked first.
enum ByteClass : unsigned char { kPlain, kEscaped, kMultibyte };

struct ByteClasses {
    ByteClass of[256];
    constexpr ByteClasses() : of() {
        for (int byte = 0; byte < 256; ++byte)
            of[byte] = byte < 0x20 || byte == '"' || byte == '\\' ? kEscaped
                       : byte < 0x80                              ? kPlain
                                                                  : kMultibyte;
    }
};
constexpr ByteClasses kClasses;

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The quote, the backslash or a control character, escaped: five control
// characters by a letter, the others as \u00xx.
void escapeByte(OutputBuffer& out, unsigned char byte) {
    static const char kNamed[] = "\b\t\n\f\r";
    static const char kLetters[] = "btnfr";
    static const char kHex[] = "0123456789abcdef";
    if (byte == '"' || byte == '\\') {
        const char pair[2] = {'\\', static_cast<char>(byte)};
        out.append(pair, 2);
    } else if (const void* named = std::memchr(kNamed, byte, sizeof kNamed - 1)) {
        const char pair[2] = {'\\', kLetters[static_cast<const char*>(named) - kNamed]};
        out.append(pair, 2);
    } else {
        const char text[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(text, sizeof text);
    }
}

// The first byte of [p, end) that is not plain, or `end`. Eight bytes at a
// time while none of them is special (a byte below 0x20, at or above 0x80,
// a quote or a backslash), then byte by byte.
const unsigned char* plainRunEnd(const unsigned char* p, const unsigned char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    // The high bit of each byte of `word` below `bound` (at most 0x80) is
    // set in the result, and no other high bit when there is none.
    const auto below = [](std::uint64_t word, unsigned bound) {
        return (word - kOnes * bound) & ~word & kHighBits;
    };
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((below(word, 0x20) | (word & kHighBits) | below(word ^ (kOnes * '"'), 1) |
             below(word ^ (kOnes * '\\'), 1)) != 0)
            break;
        p += 8;
    }
    while (p != end && kClasses.of[*p] == kPlain) ++p;
    return p;
}

// Writes the UTF-8 sequence that starts at `at` (a byte of 0x80 or more)
// when it is valid, else U+FFFD in place of the bytes it covers (see
// utf8Sequence). Returns where the next sequence starts.
const unsigned char* copySequence(OutputBuffer& out, const unsigned char* at,
                                  const unsigned char* end) {
    const Utf8Sequence sequence = utf8Sequence(at, end);
    if (sequence.valid)
        out.append(reinterpret_cast<const char*>(at), sequence.length);
    else
        out.append(kReplacement, 3);
    return at + sequence.length;
}

}  // namespace

void printJsonDocument(const nlohmann::ordered_json& document) {
    std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

JsonWriter::JsonWriter(FILE* out, std::size_t bufferSize) : out_(out, bufferSize) {}

JsonWriter::~JsonWriter() = default;

void JsonWriter::flush() { out_.flush(); }

void JsonWriter::newLine(std::size_t levels) {
    if (levels <= kNewLineLevels) {
        out_.append(kNewLine, 1 + levels * kIndentStep);
        return;
    }
    out_.append('\n');
    out_.fill(levels * kIndentStep, ' ');
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    out_.append(levels_.back()++ == 0 ? '[' : ',');
    newLine(levels_.size());
}

void JsonWriter::key(const char* name, std::size_t length) {
    out_.append(levels_.back()++ == 0 ? '{' : ',');
    newLine(levels_.size());
    escaped(name, length);
    out_.append(": ", 2);
    afterKey_ = true;
}

void JsonWriter::open() {
    beforeValue();
    levels_.push_back(0);
}

void JsonWriter::close(char bracket) {
    const bool empty = levels_.back() == 0;
    levels_.pop_back();
    if (empty) {
        out_.append(bracket == '}' ? '{' : '[');
        out_.append(bracket);
        return;
    }
    newLine(levels_.size());
    out_.append(bracket);
}

void JsonWriter::beginObject() { open(); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open(); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::escaped(const char* text, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + length;
    out_.append('"');
    while (p != end) {
        const unsigned char* run = p;
        p = plainRunEnd(p, end);
        out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end) break;
        if (kClasses.of[*p] == kEscaped)
            escapeByte(out_, *p++);
        else
            p = copySequence(out_, p, end);
    }
    out_.append('"');
}

void JsonWriter::string(const char* text) {
    if (text == nullptr) {
        null();
        return;
    }
    beforeValue();
    escaped(text, std::strlen(text));
}

void JsonWriter::string(const std::string& text) {
    beforeValue();
    escaped(text.data(), text.size());
}

void JsonWriter::null() {
    beforeValue();
    out_.append("null", 4);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    if (value)
        out_.append("true", 4);
    else
        out_.append("false", 5);
}

void JsonWriter::number(unsigned long long value) {
    beforeValue();
    out_.number(value);
}

}  // namespace agentfile_tool
