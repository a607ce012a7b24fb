#pragma once

// Eight bytes of text tested at once (in a 64-bit word), for the loops that
// copy runs of bytes needing no escape.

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

}  // namespace byte_scan

}  // namespace agentfile_tool
