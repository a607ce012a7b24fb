/*
 * Splits one line into name and value in a forward scan without copying: the views point into the
 * caller's buffer, which must outlive them.
 */
#include "agentfile/TERVATagLine.h"

namespace TERVAPP_3_12_0 {
namespace agentfile {

TagLine TagLine::parse(const char* line, std::size_t length, NameStart start) {
    TagLine tag;
    if (length == 0 || line[0] == '#' || line[0] == '\n') return tag;  // kIgnored
    const char* const end = line + length;
    const char* cursor = line;
    if (start == kAfterBlanksAndColons)
        while (cursor < end && isSpace(static_cast<unsigned char>(*cursor))) ++cursor;
    const char* p = cursor;
    while (p < end && *p == ':') ++p;
    const char* const name = p;
    while (p < end && *p != ':') ++p;
    // Both conditions are needed: ":x" also ends at p == end, but its skipped colon moved name
    // past cursor, so it is a tag named "x" without a value.
    if (p == end && name == cursor) {
        // No colon after the skipped whitespace, so none in the line at all.
        while (cursor < end && isSpace(static_cast<unsigned char>(*cursor))) ++cursor;
        tag.kind = cursor == end ? kBlank : kText;
        return tag;
    }
    tag.kind = kTag;
    tag.name = std::string_view(name, static_cast<std::size_t>(p - name));
    tag.colonAfterName = p < end;
    if (tag.colonAfterName) ++p;
    tag.value = std::string_view(p, static_cast<std::size_t>(end - p));
    return tag;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
