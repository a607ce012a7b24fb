/*
 * Implements the scanning, copying and splitting helpers that are not inline in the header. Copies
 * are allocated with new[] and pass to the caller, while nextToken() cuts up the caller's own
 * buffer.
 */
#include "agentfile/TERVAAgentFileText.h"

#include <cstdio>
#include <cstring>

namespace TERVAPP_3_12_0 {
namespace agentfile {

void toLowerInPlace(char* s) {
    if (s == nullptr) return;
    for (; *s != '\0'; ++s) *s = lowered(*s);
}

bool containsIgnoringCase(std::string_view text, std::string_view keyword) {
    // Adding on the left avoids the unsigned wrap that subtracting a longer keyword would cause.
    // Text of 5 bytes and a keyword of 3 give starts 0, 1 and 2.
    for (size_t at = 0; at + keyword.size() <= text.size(); ++at)
        if (equalsIgnoringCase(text.substr(at, keyword.size()), keyword)) return true;
    return false;
}

char* trimCopy(const char* s) {
    if (s == nullptr) return nullptr;
    const char* begin = s;
    const char* end = s + std::strlen(s);
    trimRange(begin, end);
    if (begin == end) return nullptr;
    const size_t length = static_cast<size_t>(end - begin);
    char* copy = new char[length + 1];
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

char* copyString(const char* s) {
    if (s == nullptr) return nullptr;
    const size_t length = std::strlen(s);
    char* copy = new char[length + 1];
    std::memcpy(copy, s, length + 1);
    return copy;
}

char* nextToken(char*& cursor, const char* delims) {
    if (cursor == nullptr) return nullptr;
    char* start = cursor + std::strspn(cursor, delims);
    if (*start == '\0') {
        // Leaving the cursor on the NUL makes further calls return null too.
        cursor = start;
        return nullptr;
    }
    char* stop = start + std::strcspn(start, delims);
    if (*stop != '\0') {
        *stop = '\0';
        // With "a,,b" and a comma as delimiter, the calls return "a", "b", then null: the empty
        // field is skipped.
        cursor = stop + 1;
    } else {
        cursor = stop;
    }
    return start;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
