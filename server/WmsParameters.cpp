/*
 * Reads the text of a request's query into checked values. The query is split into names and
 * values, which are decoded and kept with upper-case names; the small parsers then turn single
 * values into sizes, pixels, boxes, colours and booleans. Malformed text gives false rather than a
 * default, leaving the answer to the caller. Letter case is handled for ASCII alone, independent
 * of the locale.
 */
#include "WmsParameters.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace terva_server {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// A decimal integer of at most 9 digits, nothing else.
bool parseDigits(std::string_view text, unsigned long& value) {
    // Nine digits give at most 999999999, which fits even a 32-bit unsigned long, so the sum below
    // cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

}  // namespace

// On false, `decoded` may hold the part read so far. Bytes are not checked as UTF-8: "%C3%A9"
// simply gives two bytes.
bool percentDecode(std::string_view text, std::string& decoded) {
    decoded.clear();
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            // Both digits must lie within the text: "%4" has size 2 and fails at i = 0, while
            // "%41" passes and gives "A".
            if (i + 2 >= text.size()) return false;
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Refuses a zero byte, raw or as "%00", so that C functions given the decoded string later
        // do not stop short of its end.
        if (c == '\0') return false;
        decoded.push_back(c);
    }
    return true;
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool WmsParameters::parse(std::string_view query, std::string& error) {
    entries_.clear();
    std::size_t start = 0;
    // The test is <= so that the empty item after a trailing "&" is also visited and skipped; an
    // empty query takes one such turn and succeeds with no entries.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view item = query.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;  // "a=1&&b=2", a trailing "&"
        const std::size_t equals = item.find('=');
        std::string name, value;
        // Splitting comes before decoding, so an encoded "&" or "=" stays part of its value. Only
        // the first "=" divides: "a=b=c" gives "b=c". Without one, the whole item is the name and
        // the value is empty.
        if (!percentDecode(item.substr(0, equals), name) ||
            (equals != std::string_view::npos && !percentDecode(item.substr(equals + 1), value))) {
            entries_.clear();
            error = "the request's parameters hold a malformed percent escape";
            return false;
        }
        if (name.empty()) {
            entries_.clear();
            error = "the request holds a parameter without a name";
            return false;
        }
        // The first of several equal names wins, whatever their case: "Layers=a&LAYERS=b" keeps
        // "a".
        if (find(name) == nullptr) entries_.emplace_back(upperAscii(name), std::move(value));
    }
    return true;
}

// Null means the parameter is absent; one given without a value yields an empty string. The
// pointer is good until the next parse.
const std::string* WmsParameters::find(std::string_view name) const {
    for (const auto& entry : entries_)
        if (equalsIgnoringCase(entry.first, name)) return &entry.second;
    return nullptr;
}

// Empty items are kept so that positions stay true: "a,,b" gives three items and "a," gives two.
// Only a wholly empty text gives none.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        items.emplace_back(text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

// Accepts 1 to `maximum`, both included, and leaves `size` alone on failure.
bool parseSize(std::string_view text, unsigned int maximum, unsigned int& size) {
    unsigned long value = 0;
    if (!parseDigits(text, value) || value < 1 || value > maximum) return false;
    size = static_cast<unsigned int>(value);
    return true;
}

// Pixels count from 0, so `limit` itself is refused: with a limit of 256 the last one accepted is
// 255.
bool parsePixel(std::string_view text, unsigned int limit, unsigned int& pixel) {
    unsigned long value = 0;
    if (!parseDigits(text, value) || value >= limit) return false;
    pixel = static_cast<unsigned int>(value);
    return true;
}

bool parseBbox(std::string_view text, std::array<double, 4>& box) {
    const std::vector<std::string> items = splitList(text);
    if (items.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& item = items[i];
        if (item.empty() || item.size() > 64) return false;
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(item.c_str(), &end);
        // The whole item must be used up, so "12abc" fails. strtod also reads "inf" and "nan",
        // which the finite test turns away; ERANGE catches numbers too large or too small for a
        // double.
        if (end != item.c_str() + item.size() || errno == ERANGE || !std::isfinite(value))
            return false;
        box[i] = value;
    }
    // The order is minimum x, minimum y, maximum x, maximum y, and a box without area is refused:
    // "0,0,10,5" passes, "10,0,10,5" does not. `box` is already overwritten when this fails.
    return box[0] < box[2] && box[1] < box[3];
}

bool parseColour(std::string_view text, std::uint32_t& rgb) {
    // Exactly "0x" and six hexadecimal digits: "0xFF8000" gives 16744448. `rgb` is written only on
    // success.
    if (text.size() != 8 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < 8; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    rgb = value;
    return true;
}

bool parseBoolean(std::string_view text, bool& value) {
    if (equalsIgnoringCase(text, "TRUE")) {
        value = true;
        return true;
    }
    if (equalsIgnoringCase(text, "FALSE")) {
        value = false;
        return true;
    }
    return false;
}

}  // namespace terva_server
