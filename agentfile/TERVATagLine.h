#pragma once

// The line grammar of the agent file, written once for every reader: the
// header reader, the record reader and the loader's first pass. Internal:
// not part of the library's exported surface.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "agentfile/TERVAAgentFileText.h"

namespace TERVAPP_3_12_0 {
namespace agentfile {

// Tag names with a meaning of their own, lower-cased as names are compared.
constexpr std::string_view kLayerNameTag = "layername";
constexpr std::string_view kFileTag = "file";
constexpr std::string_view kDirectoryTag = "directory";
constexpr std::string_view kVersionTag = "version";
// Directory texts with a meaning of their own (letter case matters).
constexpr std::string_view kRootDirText = "ROOTDIR";
constexpr std::string_view kNotApplicableText = "N/A";
// The line beginnings the writers emit.
constexpr std::string_view kLayerNameLine = "LayerName:";
constexpr std::string_view kDirectoryLine = "\tdirectory:";
constexpr std::string_view kFileLine = "\t\tFile:";
// A File line for the empty name: "File:" alone would not read back.
constexpr std::string_view kEmptyFileLine = "\t\tFile: ";

// One line of an agent file as the readers see it: `length` bytes, its LF
// (when it has one) included.
//   - a comment (first byte "#") or an empty line (first byte LF): ignored;
//   - a line without ":" of whitespace only (blank): ignored;
//   - a line without ":" holding any other byte (text): an error;
//   - any other line: a tag line. Its name is the first run of bytes that
//     are not ":", after any colons at its start; the record reader also
//     skips whitespace before those colons, the header reader does not.
//     The value is everything after the colon that ends the name, further
//     colons included, up to the line's end (its CR and LF included).
struct TagLine {
    enum Kind { kIgnored, kBlank, kText, kTag };
    enum NameStart { kAfterColons, kAfterBlanksAndColons };

    Kind kind = kIgnored;
    std::string_view name;        // empty when only colons remain
    bool colonAfterName = false;  // false when the name runs to the line's end
    std::string_view value;       // what follows that colon

    // Something other than the line end follows the colon (a value of
    // whitespace only counts; trimming it away is the caller's check).
    bool hasValue() const { return colonAfterName && !value.empty() && value[0] != '\n'; }

    static TagLine parse(const char* line, std::size_t length, NameStart start);
};

// Defined here, so that the readers' loops, which call it once per line,
// get it inline.
inline TagLine TagLine::parse(const char* line, std::size_t length, NameStart start) {
    TagLine tag;
    if (length == 0 || line[0] == '#' || line[0] == '\n') return tag;  // kIgnored
    const char* const end = line + length;
    const char* cursor = line;
    if (start == kAfterBlanksAndColons)
        while (cursor < end && isSpace(static_cast<unsigned char>(*cursor))) ++cursor;
    const char* p = cursor;
    while (p < end && *p == ':') ++p;
    const char* const name = p;
    if (const void* colon = std::memchr(p, ':', static_cast<std::size_t>(end - p)))
        p = static_cast<const char*>(colon);
    else
        p = end;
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
