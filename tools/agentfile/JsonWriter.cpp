#include "JsonWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "ByteScan.h"
#include "Utf8.h"

namespace agentfile_tool {

namespace {

constexpr std::size_t kIndentStep = 2;
// A line break and the indentation of up to 31 levels (read padded).
constexpr char kNewLine[] = "\n                                                                ";

// What comes before a value or a member: '[' or '{' before the first of its
// container, ',' before the others, then the line break and the
// indentation (of up to 31 levels, read padded).
struct LineStarts {
    char after[3][OutputBuffer::kPadded + 1];
    constexpr LineStarts() : after() {
        const char separators[] = {'[', '{', ','};
        for (int i = 0; i < 3; ++i) {
            after[i][0] = separators[i];
            after[i][1] = '\n';
            for (std::size_t at = 2; at < OutputBuffer::kPadded; ++at) after[i][at] = ' ';
        }
    }
    const char* of(char separator) const {
        return after[separator == '[' ? 0 : separator == '{' ? 1 : 2];
    }
};
constexpr LineStarts kLineStarts;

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

// The longest string tested for escapes before it is copied (longer ones
// are escaped as they are copied).
constexpr std::size_t kShortString = 256;

// The most bytes one byte of a string becomes (a control character as
// \u00xx).
constexpr std::size_t kMostPerByte = 6;

// The quote, the backslash or a control character, escaped at `to`: five
// control characters by a letter, the others as \u00xx. Returns the end.
char* escapeByte(char* to, unsigned char byte) {
    static const char kNamed[] = "\b\t\n\f\r";
    static const char kLetters[] = "btnfr";
    static const char kHex[] = "0123456789abcdef";
    *to++ = '\\';
    if (byte == '"' || byte == '\\') {
        *to++ = static_cast<char>(byte);
    } else if (const void* named = std::memchr(kNamed, byte, sizeof kNamed - 1)) {
        *to++ = kLetters[static_cast<const char*>(named) - kNamed];
    } else {
        const char code[5] = {'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        std::memcpy(to, code, sizeof code);
        to += sizeof code;
    }
    return to;
}

// Nonzero when a byte of `word` is special: below 0x20, at or above 0x80,
// a quote or a backslash.
std::uint64_t specialBytes(std::uint64_t word) {
    return byte_scan::controlOrHigh(word) | byte_scan::has(word, '"') | byte_scan::has(word, '\\');
}

// True when none of the eight bytes at `p` is special.
bool plainWord(const unsigned char* p) { return specialBytes(byte_scan::load(p)) == 0; }

// Writes the UTF-8 sequence that starts at `*at` (a byte of 0x80 or more)
// to `to` when it is valid, else U+FFFD in place of the bytes it covers
// (see utf8Sequence); moves `*at` past them. Returns the end of what it
// wrote, which is never longer than what it read.
char* copySequence(char* to, const unsigned char*& at, const unsigned char* end) {
    const Utf8Sequence sequence = utf8Sequence(at, end);
    if (sequence.valid) {
        std::memcpy(to, at, sequence.length);
        to += sequence.length;
    } else {
        std::memcpy(to, kReplacement, 3);
        to += 3;
    }
    at += sequence.length;
    return to;
}

// Escapes [p, stop) to `to`, which has room for kMostPerByte bytes per byte
// and 3 more: a sequence that starts before `stop` is read to its end (but
// not past `end`), its bytes written one for one. Returns the end of what
// it wrote; `p` ends at `stop` or past it.
char* escapeRun(char* to, const unsigned char*& p, const unsigned char* stop,
                const unsigned char* end) {
    const unsigned char* const first = p;
    while (p < stop) {
        byte_scan::copyUnmarkedWords(to, p, stop, specialBytes);
        // The rest of a plain run that reaches `stop`, as the word that ends
        // at `stop`: its bytes before `p` are plain too, so they were
        // written as they are, just before `to`.
        if (p < stop && stop - p < 8 && stop - first >= 8 && plainWord(stop - 8)) {
            const std::size_t written = static_cast<std::size_t>(p - (stop - 8));
            std::memcpy(to - written, stop - 8, 8);
            to += 8 - written;
            p = stop;
            break;
        }
        while (p != stop && kClasses.of[*p] == kPlain) *to++ = static_cast<char>(*p++);
        if (p >= stop) break;
        if (kClasses.of[*p] == kEscaped)
            to = escapeByte(to, *p++);
        else
            to = copySequence(to, p, end);
    }
    return to;
}

}  // namespace

void printJsonDocument(const nlohmann::ordered_json& document) {
    std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

JsonWriter::JsonWriter(FILE* out, std::size_t bufferSize)
    : out_(out, bufferSize), piece_(out_.capacity() / kMostPerByte - 4) {}

JsonWriter::JsonWriter(std::string& sink, std::size_t depth, std::size_t before,
                       std::size_t bufferSize)
    : out_(sink, bufferSize), piece_(out_.capacity() / kMostPerByte - 4), levels_(depth, 1) {
    levels_.back() = before;
}

JsonWriter::~JsonWriter() = default;

void JsonWriter::flush() { out_.flush(); }

void JsonWriter::newLine(std::size_t levels) {
    static_assert(sizeof kNewLine - 1 >= OutputBuffer::kPadded, "kNewLine is read padded");
    const std::size_t length = 1 + levels * kIndentStep;
    if (length <= OutputBuffer::kPadded) {
        out_.appendPadded(kNewLine, length);
        return;
    }
    out_.append('\n');
    out_.fill(levels * kIndentStep, ' ');
}

void JsonWriter::lineStart(char separator, std::size_t levels) {
    const std::size_t length = 2 + levels * kIndentStep;
    if (length <= OutputBuffer::kPadded) {
        out_.appendPadded(kLineStarts.of(separator), length);
        return;
    }
    out_.append(separator);
    newLine(levels);
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    lineStart(levels_.back()++ == 0 ? '[' : ',', levels_.size());
}

void JsonWriter::key(const char* name, std::size_t length) {
    lineStart(levels_.back()++ == 0 ? '{' : ',', levels_.size());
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
        out_.append(bracket == '}' ? "{}" : "[]", 2);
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
    // Most strings are short and need no escape: tested whole, then copied.
    if (length <= kShortString && length + 2 <= out_.capacity()) {
        char* to = out_.room(length + 2);
        if (byte_scan::noneMarked(p, length, specialBytes)) {
            *to = '"';
            byte_scan::copyShort(to + 1, p, length);
            to[length + 1] = '"';
            out_.commit(to + length + 2);
            return;
        }
    }
    escapedInPieces(text, length);
}

void JsonWriter::escapedInPieces(const char* text, std::size_t length) {
    // The text goes in pieces, each escaped in place into room for the most
    // it can become.
    const std::size_t piece = piece_;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + length;
    out_.append('"');
    while (p != end) {
        const unsigned char* const stop =
            static_cast<std::size_t>(end - p) > piece ? p + piece : end;
        out_.commit(escapeRun(out_.room(kMostPerByte * (stop - p) + 3), p, stop, end));
    }
    out_.append('"');
}

JsonWriter::Key::Key(const char* name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* const end = p + std::strlen(name);
    quoted_.resize(kMostPerByte * (end - p) + 8);
    char* to = &quoted_[0];
    *to++ = '"';
    to = escapeRun(to, p, end, end);
    for (const char c : {'"', ':', ' '}) *to++ = c;
    quoted_.resize(static_cast<std::size_t>(to - quoted_.data()));
}

void JsonWriter::Key::compose(std::size_t levels) const {
    composed_.assign(1, ',');
    composed_ += '\n';
    composed_.append(levels * kIndentStep, ' ');
    composed_ += quoted_;
    composedLength_ = composed_.size();
    // Room to be read padded (see OutputBuffer::appendPadded).
    composed_.resize(std::max(composedLength_, OutputBuffer::kPadded));
    levels_ = levels;
}

void JsonWriter::key(const Key& name) {
    const std::size_t levels = levels_.size();
    if (levels_.back()++ == 0) {
        lineStart('{', levels);
        out_.append(name.quoted_);
    } else {
        // A member after the first: the comma, the line break, the
        // indentation and the name in one piece, made for this depth.
        if (name.levels_ != levels) name.compose(levels);
        if (name.composedLength_ <= OutputBuffer::kPadded)
            out_.appendPadded(name.composed_.data(), name.composedLength_);
        else
            out_.append(name.composed_.data(), name.composedLength_);
    }
    afterKey_ = true;
}

void JsonWriter::string(const char* text) {
    if (text == nullptr) {
        null();
        return;
    }
    beforeValue();
    escaped(text, std::strlen(text));
}

void JsonWriter::string(const char* text, std::size_t length) {
    beforeValue();
    escaped(text, length);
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
