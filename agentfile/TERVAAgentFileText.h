#pragma once

// Text helpers shared by the agent file readers and writers. Internal: not
// part of the library's exported surface.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace TERVAPP_3_12_0 {
namespace agentfile {

// The C locale's whitespace: blank, tab, LF, VT, FF and CR. Bytes of 0x80
// and above are never whitespace, whatever the process locale.
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Moves `begin` and `end` inwards past whitespace at either end of the
// bytes between them.
inline void trimRange(const char*& begin, const char*& end) {
    while (begin < end && isSpace(static_cast<unsigned char>(*begin))) ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(end[-1]))) --end;
}

// True when the `length` bytes at `s` fit on one line of an agent file:
// they hold no line feed.
inline bool isLineText(const char* s, std::size_t length) {
    return std::memchr(s, '\n', length) == nullptr;
}
// The first line feed of the NUL-terminated `s`, or its NUL when it has
// none: one scan finds the text's length and whether it fits on a line.
inline const char* lineTextEnd(const char* s) {
#if defined(__GLIBC__)
    return ::strchrnul(s, '\n');
#else
    return s + std::strcspn(s, "\n");
#endif
}
inline bool isLineText(const char* s) { return *lineTextEnd(s) == '\0'; }

// True when the `length` bytes at `s` have no whitespace at either end (the
// readers trim values, so only such a text reads back as it was written).
// The empty text is trimmed.
inline bool isTrimmed(const char* s, std::size_t length) {
    return length == 0 || (!isSpace(static_cast<unsigned char>(s[0])) &&
                           !isSpace(static_cast<unsigned char>(s[length - 1])));
}
inline bool isTrimmed(const char* s) { return isTrimmed(s, std::strlen(s)); }

// True when every byte of `s` is whitespace (also for the empty text).
inline bool isWhitespaceOnly(const char* s) {
    for (; *s != '\0'; ++s)
        if (!isSpace(static_cast<unsigned char>(*s))) return false;
    return true;
}

// The letters A to Z lower-cased, every other byte as it is: the one
// lower-casing of the agent file code, locale-independent.
inline char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Eight bytes at a time: the bytes at `s` as one word (in memory order),
// and a word with each byte as lowered() gives it, made without a branch or
// a comparison per byte. A byte is a letter A to Z when its low seven bits
// reach 'A' but not past 'Z' and its high bit is clear; adding to the low
// seven bits never carries into the next byte.
inline std::uint64_t wordAt(const char* s) {
    std::uint64_t word;
    std::memcpy(&word, s, sizeof word);
    return word;
}
inline std::uint64_t loweredWord(std::uint64_t word) {
    constexpr std::uint64_t kEach = 0x0101010101010101u;
    const std::uint64_t low = word & (0x7f * kEach);
    const std::uint64_t fromA = low + (0x80 - 'A') * kEach;  // high bit: low >= 'A'
    const std::uint64_t pastZ = low + (0x7f - 'Z') * kEach;  // high bit: low > 'Z'
    const std::uint64_t letters = (fromA ^ pastZ) & ~word & (0x80 * kEach);
    return word | (letters >> 2);  // each letter's 0x20 bit
}

// Lower-cases the letters A to Z of the `length` bytes at `s` in place.
inline void lowerInPlace(char* s, std::size_t length) {
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint64_t word = loweredWord(wordAt(s + i));
        std::memcpy(s + i, &word, sizeof word);
    }
    for (; i < length; ++i) s[i] = lowered(s[i]);
}

// Whether `text` equals the lower-case `keyword` when A to Z are
// lower-cased.
inline bool equalsIgnoringCase(std::string_view text, std::string_view keyword) {
    const std::size_t length = keyword.size();
    if (text.size() != length) return false;
    if (length < 8) {
        for (std::size_t i = 0; i < length; ++i)
            if (lowered(text[i]) != keyword[i]) return false;
        return true;
    }
    // Word by word; the last word ends at the last byte, over bytes already
    // compared when the length is no multiple of eight.
    for (std::size_t at = 0;; at += 8) {
        if (at + 8 > length) at = length - 8;
        if (loweredWord(wordAt(text.data() + at)) != wordAt(keyword.data() + at)) return false;
        if (at + 8 == length) return true;
    }
}

// Whether `text` holds the lower-case `keyword` anywhere when A to Z are
// lower-cased.
bool containsIgnoringCase(std::string_view text, std::string_view keyword);

// Lower-cases the letters A to Z of `s` in place, up to its NUL; every
// other byte is left as it is. Null is allowed and does nothing.
void toLowerInPlace(char* s);

// A new heap string (release with delete[]) holding `s` without leading and
// trailing whitespace; null when `s` is null, empty or whitespace only.
char* trimCopy(const char* s);

// A new heap copy of `s` (release with delete[]); null when `s` is null.
char* copyString(const char* s);

// Owning form of the heap strings above.
using OwnedString = std::unique_ptr<char[]>;

inline OwnedString ownedCopy(const char* s) { return OwnedString(copyString(s)); }

// Splits like C strtok, without its hidden state: skips leading bytes of
// `delims`, returns the start of the next token and NUL-terminates it, and
// moves `cursor` past the delimiter that ended it. Returns null when only
// delimiters are left.
char* nextToken(char*& cursor, const char* delims);

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
