#pragma once

// The line grammar of the agent file, written once for every reader: the
// header reader, the record reader and the loader's first pass. Internal:
// not part of the library's exported surface.

#include <cstddef>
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

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
