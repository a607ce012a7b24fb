#include "Tool.h"

#include <sys/stat.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ByteScan.h"
#include "TERVAStatusText.h"
#include "ToolPlatform.h"
#include "Utf8.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

namespace {

// The length of the valid UTF-8 sequence of two or more bytes that starts
// at `at`, or 0.
size_t utf8SequenceLength(const char* text, size_t size, size_t at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const Utf8Sequence sequence = utf8Sequence(bytes + at, bytes + size);
    return sequence.valid ? sequence.length : 0;
}

// Writes \ooo for `byte` at `to`; returns the end.
char* octal(char* to, unsigned char byte) {
    to[0] = '\\';
    to[1] = static_cast<char>('0' + (byte >> 6));
    to[2] = static_cast<char>('0' + ((byte >> 3) & 7));
    to[3] = static_cast<char>('0' + (byte & 7));
    return to + 4;
}

// Printable ASCII other than the backslash, kept as it is.
bool isPlain(unsigned char byte) { return byte >= 0x20 && byte < 0x7F && byte != '\\'; }

// Nonzero when a byte of `word` is not plain.
std::uint64_t notPlain(std::uint64_t word) {
    return byte_scan::controlOrHigh(word) | byte_scan::has(word, '\\') | byte_scan::has(word, 0x7F);
}

}  // namespace

void appendPrintable(std::string& out, const char* text, size_t size) {
    // Written in place into room for the most the text can become, then
    // cut to what was written.
    const size_t start = out.size();
    out.resize(start + kPrintableMostPerByte * size);
    char* const first = &out[start];
    out.resize(start + static_cast<size_t>(writePrintable(first, text, size) - first));
}

char* writePrintable(char* to, const char* text, size_t size) {
    static const char kNamed[] = "abtnvfr";  // the escapes of 0x07-0x0D
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Most texts are plain throughout.
    if (byte_scan::noneMarked(bytes, size, notPlain)) {
        byte_scan::copyShort(to, bytes, size);
        return to + size;
    }
    for (size_t i = 0; i < size;) {
        // Plain runs a word at a time (there is room for a whole word: at
        // most kPrintableMostPerByte bytes were written per byte read).
        const unsigned char* at = bytes + i;
        byte_scan::copyUnmarkedWords(to, at, bytes + size, notPlain);
        i = static_cast<size_t>(at - bytes);
        while (i < size && isPlain(bytes[i])) *to++ = static_cast<char>(bytes[i++]);
        if (i == size) break;
        const unsigned char byte = bytes[i];
        size_t length = 1;
        if (byte == '\\') {
            *to++ = '\\';
            if (!kBackslashSeparatesDirectories) *to++ = '\\';
        } else if (byte >= 0x07 && byte <= 0x0D) {
            *to++ = '\\';
            *to++ = kNamed[byte - 0x07];
        } else if (byte < 0x20 || byte == 0x7F) {
            to = octal(to, byte);
        } else if (byte < 0x80) {
            *to++ = static_cast<char>(byte);
        } else if ((length = utf8SequenceLength(text, size, i)) == 0) {
            to = octal(to, byte);
            length = 1;
        } else if (byte == 0xC2 && bytes[i + 1] <= 0x9F) {
            to = octal(to, byte);  // a C1 control
            to = octal(to, bytes[i + 1]);
        } else {
            std::memcpy(to, bytes + i, length);
            to += length;
        }
        i += length;
    }
    return to;
}

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    appendPrintable(out, text.data(), text.size());
    return out;
}

size_t displayWidth(const std::string& text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++width;
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(text.data(), text.size(), i);
        if (length == 0) {
            if ((byte & 0xC0) != 0x80) ++width;
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT_UNSAFE(reinterpret_cast<const uint8_t*>(text.data()), i, c);
        const int category = u_charType(c);
        const int eastAsian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
            category == U_FORMAT_CHAR || c == 0x200B)
            continue;
        width += eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
    }
    return width;
}

size_t shownWidth(const char* text) {
    // printable() doubles a backslash unless it separates directories, and
    // keeps the rest of printable ASCII as it is.
    const size_t backslash = kBackslashSeparatesDirectories ? 1 : 2;
    size_t width = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte >= 0x7F) return displayWidth(printable(text));
        width += byte == '\\' ? backslash : 1;
    }
    return width;
}

void TextTable::widen(size_t column, size_t width) {
    if (widths_.size() <= column) widths_.resize(column + 1, 0);
    widths_[column] = std::max(widths_[column], width);
}

void TextTable::widen(const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c) widen(c, displayWidth(cells[c]));
}

size_t TextTable::columnStart(size_t column) const {
    size_t start = 0;
    for (size_t c = 0; c < column && c < widths_.size(); ++c) start += widths_[c] + 2;
    return start;
}

void TextTable::print(const std::vector<std::string>& cells) const {
    std::string line;
    appendRow(line, cells);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

void TextTable::appendRow(std::string& line, const std::vector<std::string>& cells) const {
    const size_t start = line.size();
    for (size_t c = 0; c < cells.size(); ++c) {
        line += cells[c];
        if (c + 1 == cells.size()) break;
        const size_t width = c < widths_.size() ? widths_[c] : 0;
        const size_t used = displayWidth(cells[c]);
        line.append((used < width ? width - used : 0) + 2, ' ');
    }
    while (line.size() > start && line.back() == ' ') line.pop_back();
    line += '\n';
}

void printTable(const std::vector<std::vector<std::string>>& rows) {
    TextTable table;
    for (const auto& row : rows) {
        // The last column is never padded, so it does not widen its column.
        std::vector<std::string> measured(row.begin(), row.end());
        if (!measured.empty()) measured.back().clear();
        table.widen(measured);
    }
    for (const auto& row : rows) table.print(row);
}

ToolOptions& toolOptions() {
    static ToolOptions options;
    return options;
}

std::unique_ptr<TERVASpatialAgentFileInterface> loadAgentFile(const std::string& path) {
    // The library reads what is no regular file (a pipe, a terminal, a
    // directory it refuses) to its end first, so standard input is just a
    // path here.
    const std::string opened = path == "-" ? "/dev/stdin" : path;
    auto file = std::make_unique<TERVASpatialAgentFileInterface>(opened.c_str());
    if (file->getStatus() != 0) {
        reportLoadFailure(path, file->getFailedLine(), file->getStatus(), file->getFailureDetail());
        return nullptr;
    }
    return file;
}

bool isRegularInput(const std::string& path) {
    struct stat info;
    return path != "-" && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void reportLoadFailure(const std::string& path, unsigned long line, long status,
                       const std::string& detail) {
    const std::string text =
        TERVAStatusText(status) + (detail.empty() ? "" : ": " + printable(detail));
    const std::string shown = printable(path);
    if (line != 0)
        std::fprintf(stderr, "%s:%lu: %ld: %s\n", shown.c_str(), line, status, text.c_str());
    else
        std::fprintf(stderr, "%s: %ld: %s\n", shown.c_str(), status, text.c_str());
}

void reportWarning(const std::string& path, const std::string& text) {
    std::fprintf(stderr, "%s: warning: %s\n", printable(path).c_str(), printable(text).c_str());
}

std::string exitCodeHelp() { return "Exit codes: 0 ok, 1 a file failed, 2 usage error."; }

bool hasNoFiles(const TERVASpatialAgentFileRecord& record) { return record.getFileCount() == 0; }

std::string layerName(const TERVASpatialAgentFileRecord& record) {
    const char* name = record.getTag("layername");
    return name != nullptr ? name : "";
}

}  // namespace agentfile_tool
