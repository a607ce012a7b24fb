#pragma once

// The one definition of valid UTF-8 in the tool (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), for the text and the JSON
// output alike.

#include <cstddef>

namespace agentfile_tool {

struct Utf8Sequence {
    bool valid;
    // Valid: the sequence's bytes. Not valid: the bytes before the one that
    // makes it invalid, or 1 when that is the lead itself.
    std::size_t length;
};

// The sequence whose lead (a byte of 0x80 or more) is at `at`, the text
// ending at `end`.
inline Utf8Sequence utf8Sequence(const unsigned char* at, const unsigned char* end) {
    const unsigned lead = *at;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {false, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i == end) return {false, i};
        const unsigned byte = at[i];
        if (i == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xBF) return {false, i};
    }
    return {true, length};
}

}  // namespace agentfile_tool
