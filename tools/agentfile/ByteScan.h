#pragma once

// Eight bytes of text tested at once (in a 64-bit word), for the loops that
// copy runs of bytes needing no escape.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace agentfile_tool {

namespace byte_scan {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

inline std::uint64_t load(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Nonzero when a byte of `word` is below 0x20 or at or above 0x80.
inline std::uint64_t controlOrHigh(std::uint64_t word) {
    return ((word - kOnes * 0x20) & ~word & kHighBits) | (word & kHighBits);
}

// Nonzero when a byte of `word` is `byte`.
inline std::uint64_t has(std::uint64_t word, unsigned char byte) {
    const std::uint64_t same = word ^ (kOnes * byte);  // zero where equal
    return (same - kOnes) & ~same & kHighBits;
}

// The place, in memory order, of the first byte marked in `marks` (nonzero;
// what controlOrHigh and has return, or several of them or-ed). Their
// lowest mark is always a true one: a false mark can only come from a
// borrow out of a marked byte below it, which in a little-endian word lies
// before it.
inline unsigned firstMarked(std::uint64_t marks) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");
    return static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
}

// True when `marks` (a function of a word, such as controlOrHigh or an or
// of several) marks none of the `length` bytes at `p`; reads no byte outside
// them. Made for short texts: no set-up, a loop that ends at the first
// marked word.
template <typename Marks>
bool noneMarked(const unsigned char* p, std::size_t length, Marks marks) {
    if (length >= 8) {
        // The last word first, then the others up to it.
        std::uint64_t marked = marks(load(p + length - 8));
        for (std::size_t i = 0; marked == 0 && i + 8 < length; i += 8) marked = marks(load(p + i));
        return marked == 0;
    }
    if (length >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + length - 4, 4);
        return marks(first | std::uint64_t{last} << 32) == 0;
    }
    if (length == 0) return true;
    // One to three bytes, each in the word at least once.
    const std::uint64_t word = std::uint64_t{p[0]} | std::uint64_t{p[length / 2]} << 8 |
                               std::uint64_t{p[length - 1]} << 16;
    return marks(word | word << 24 | (word & 0xFF) << 48 | (word & 0xFF) << 56) == 0;
}

// Copies the bytes from `from` on to `to` a word at a time, up to the first
// byte that `marks` marks or until fewer than eight are left before `end`,
// and moves both past what it copied. Each word is copied whole: the
// caller has room for eight bytes beyond what is copied (those from the
// marked byte on are to be overwritten).
template <typename Marks>
void copyUnmarkedWords(char*& to, const unsigned char*& from, const unsigned char* end,
                       Marks marks) {
    while (end - from >= 8) {
        const std::uint64_t marked = marks(load(from));
        std::memcpy(to, from, 8);
        if (marked != 0) {
            const unsigned unmarked = firstMarked(marked);
            to += unmarked;
            from += unmarked;
            return;
        }
        to += 8;
        from += 8;
    }
}

// Copies the `length` bytes at `from` to `to`; up to 16 bytes in two words
// that may overlap, without a call.
inline void copyShort(char* to, const unsigned char* from, std::size_t length) {
    if (length > 16) {
        std::memcpy(to, from, length);
    } else if (length >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + length - 8, from + length - 8, 8);
    } else if (length >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + length - 4, from + length - 4, 4);
    } else {
        for (std::size_t i = 0; i < length; ++i) to[i] = static_cast<char>(from[i]);
    }
}

}  // namespace byte_scan

}  // namespace agentfile_tool
