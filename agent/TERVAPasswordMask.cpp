#include "TERVAPasswordMask.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

namespace TERVAPP_3_12_0 {

namespace {

constexpr char kMask[] = "***";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool startsWithNoCase(std::string_view text, std::size_t at, const char* word) {
    const std::size_t length = std::strlen(word);
    if (text.size() - at < length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

// A keyword begins a pair only at the start or after one of these.
bool beginsPair(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    return isBlank(before) || std::strchr(":;?&'\"", before) != nullptr;
}

// The end of the quoted value that opens at `quote` (past its closing quote,
// or the end of the text when it is never closed).
std::size_t endOfQuoted(std::string_view text, std::size_t quote) {
    for (std::size_t i = quote + 1; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        else if (text[i] == '\'')
            return i + 1;
    }
    return text.size();
}

// The end of a "user:password@" part of a URI whose authority starts at
// `at`, with the password's start in `colon`; npos when it has none.
std::size_t userPassword(std::string_view text, std::size_t at, std::size_t& colon) {
    std::size_t end = at;
    while (end < text.size() && !isBlank(text[end]) && std::strchr("/?#", text[end]) == nullptr)
        ++end;
    const std::size_t atSign = text.rfind('@', end == 0 ? 0 : end - 1);
    if (atSign == std::string_view::npos || atSign < at || atSign >= end)
        return std::string_view::npos;
    colon = text.find(':', at);
    if (colon == std::string_view::npos || colon > atSign) return std::string_view::npos;
    return atSign;
}

}  // namespace

bool TERVAMaskPasswords(const char* bytes, std::size_t length, std::string& masked) {
    // Every keyword below starts with a "p": most texts hold none.
    if (std::memchr(bytes, 'p', length) == nullptr && std::memchr(bytes, 'P', length) == nullptr)
        return false;
    const std::string_view text(bytes, length);
    std::string result;
    std::size_t copied = 0;  // text[0, copied) is in `result`
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every keyword below starts with a "p".
        if (text[i] != 'p' && text[i] != 'P') continue;
        if (startsWithNoCase(text, i, "postgresql://") ||
            startsWithNoCase(text, i, "postgres://")) {
            const std::size_t authority = text.find("//", i) + 2;
            std::size_t colon = 0;
            const std::size_t atSign = userPassword(text, authority, colon);
            if (atSign != std::string_view::npos) {
                result.append(text.substr(copied, colon + 1 - copied)).append(kMask);
                copied = atSign;
                i = atSign;
            }
            continue;
        }
        if (!startsWithNoCase(text, i, "password") || !beginsPair(text, i)) continue;
        std::size_t value = i + std::strlen("password");
        while (value < text.size() && isBlank(text[value])) ++value;
        if (value >= text.size() || text[value] != '=') continue;
        ++value;
        while (value < text.size() && isBlank(text[value])) ++value;
        std::size_t end = value;
        if (end < text.size() && text[end] == '\'') {
            end = endOfQuoted(text, end);
            result.append(text.substr(copied, value - copied)).append("'***'");
        } else {
            const bool inQuery = i > 0 && (text[i - 1] == '?' || text[i - 1] == '&');
            while (end < text.size() && !isBlank(text[end]) &&
                   !(inQuery && (text[end] == '&' || text[end] == '#')))
                ++end;
            result.append(text.substr(copied, value - copied)).append(kMask);
        }
        copied = end;
        i = end == 0 ? 0 : end - 1;
    }
    // Every mask leaves `copied` past the keyword, so 0 means none was made.
    if (copied == 0) return false;
    result.append(text.substr(copied));
    masked = std::move(result);
    return true;
}

std::string TERVAMaskPasswords(const std::string& text) {
    std::string masked;
    if (!TERVAMaskPasswords(text.data(), text.size(), masked)) return text;
    return masked;
}

}  // namespace TERVAPP_3_12_0
