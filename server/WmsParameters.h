#pragma once

// The parameters of a WMS request: the query of a request target
// ("SERVICE=WMS&REQUEST=GetMap&..."), and the readers of the values the
// operations take.
//
// Names are compared without regard to case (the standard makes parameter
// names case-insensitive); values are kept exactly as sent, after
// percent-decoding and with "+" read as a blank. When a name is repeated,
// the first value counts.
//
// Everything here is a plain function of its input: thread-safe, no
// allocation beyond the values returned, and every input (of any length or
// byte content) is either read or refused with a reason.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace terva_server {

class WmsParameters {
public:
    // Reads `query` (the part of a target after "?", without the "#"
    // part). Returns false with a reason in `error` for a malformed
    // percent escape ("%" not followed by two hexadecimal digits), a
    // decoded NUL byte, or a parameter without a name; `*this` is then
    // empty.
    bool parse(std::string_view query, std::string& error);

    // The value of `name` (any case), or null when the request has none.
    // Valid until the next parse or the end of this object.
    const std::string* find(std::string_view name) const;

    // The number of distinct names.
    std::size_t size() const { return entries_.size(); }

private:
    // Upper-case name and value, in first-seen order.
    std::vector<std::pair<std::string, std::string>> entries_;
};

// "%41+b" -> "A b". False for a malformed escape or a decoded NUL byte.
bool percentDecode(std::string_view text, std::string& decoded);

// Upper-case ASCII copy.
std::string upperAscii(std::string_view text);

// The comma-separated items of `text` (an empty text gives no item; "a,,b"
// gives an empty middle item).
std::vector<std::string> splitList(std::string_view text);

// A size in pixels: a decimal integer from 1 to `maximum`, nothing else
// (no sign, no blanks, no fraction). False otherwise.
bool parseSize(std::string_view text, unsigned int maximum, unsigned int& size);

// A pixel position: a decimal integer from 0 to `limit` - 1.
bool parsePixel(std::string_view text, unsigned int limit, unsigned int& pixel);

// Four finite numbers separated by commas, each first one below its third
// and the second below the fourth ("minx,miny,maxx,maxy" in the axis order
// of the CRS). False for anything else, NaN and infinities included.
bool parseBbox(std::string_view text, std::array<double, 4>& box);

// "0xRRGGBB" (hexadecimal digits of any case) as 0xRRGGBB.
bool parseColour(std::string_view text, std::uint32_t& rgb);

// "TRUE" or "FALSE" in any case.
bool parseBoolean(std::string_view text, bool& value);

}  // namespace terva_server
