#pragma once

// Text helpers shared by the agent file readers and writers. Internal: not
// part of the library's exported surface.

#include <cstddef>
#include <memory>

namespace TERVAPP_3_12_0 {
namespace agentfile {

// The byte the line buffers are filled with before a line is read, so that a
// line that fills the whole buffer shows in its last byte.
constexpr unsigned char kFillByte = 0xF3;

// The C locale's whitespace: blank, tab, LF, VT, FF and CR. Bytes of 0x80
// and above are never whitespace, whatever the process locale.
inline bool isSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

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
