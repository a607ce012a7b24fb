#include "agentfile/TERVATagLine.h"

#include <cstring>

namespace TERVAPP_3_12_0 {
namespace agentfile {

TagLine TagLine::parse(const char* line, std::size_t length, NameStart start) {
    TagLine tag;
    if (length == 0 || line[0] == '#' || line[0] == '\n') return tag;  // kIgnored
    const char* const end = line + length;
    const char* cursor = line;
    if (start == kAfterBlanksAndColons)
        while (cursor < end && isSpace(static_cast<unsigned char>(*cursor))) ++cursor;
    const char* const colon =
        static_cast<const char*>(std::memchr(cursor, ':', static_cast<std::size_t>(end - cursor)));
    if (colon == nullptr) {
        // No colon after the skipped whitespace, so none in the line at all.
        const char* p = cursor;
        while (p < end && isSpace(static_cast<unsigned char>(*p))) ++p;
        tag.kind = p == end ? kBlank : kText;
        return tag;
    }
    tag.kind = kTag;
    while (cursor < end && *cursor == ':') ++cursor;
    const char* const name = cursor;
    while (cursor < end && *cursor != ':') ++cursor;
    tag.name = std::string_view(name, static_cast<std::size_t>(cursor - name));
    tag.colonAfterName = cursor < end;
    if (tag.colonAfterName) ++cursor;
    tag.value = std::string_view(cursor, static_cast<std::size_t>(end - cursor));
    return tag;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
