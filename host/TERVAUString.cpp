/*
 * Converts between narrow text and UTF-16 and caches the narrow form beside ICU's string. text_ is
 * the authority: c_str() encodes it on the first call after a change and keeps the bytes in
 * narrow_. A method that changes text_ must therefore call invalidate(), or c_str() would return
 * stale bytes. Since c_str() fills the cache although it is const, threads sharing one string must
 * not make that first call at the same time.
 */
#include "TERVAUString.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>

namespace TERVAPP_3_12_0 {

namespace {

#if !defined(_WIN32)
// Narrow text is bytes: valid UTF-8 decodes as such, and each byte of an
// ill-formed sequence becomes the lone surrogate U+DC00 + byte (U+DC80 to
// U+DCFF), which toNarrow turns back into that byte.
icu::UnicodeString fromNarrow(const char* text) {
    icu::UnicodeString out;
    if (text == nullptr) return out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        // Advances i past the whole sequence and makes c negative when it is ill-formed.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0) {
            out.append(c);
        } else {
            // One ill-formed sequence may span several bytes, so each from start to i gets its own
            // unit; byte 0xFF becomes U+DCFF.
            for (int32_t k = start; k < i; ++k) out.append(static_cast<UChar>(0xDC00 + bytes[k]));
        }
    }
    return out;
}

// The reverse of fromNarrow: UTF-8, with U+DC80 to U+DCFF as the bytes they
// stand for. Any other lone surrogate has no narrow form and becomes U+FFFD.
void toNarrow(const icu::UnicodeString& text, std::string& out) {
    const UChar* units = text.getBuffer();
    const int32_t length = text.length();
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units, i, length, c);
        // U16_NEXT has already joined valid pairs, so a trail surrogate seen here stands alone:
        // U+DCE9 gives back byte 0xE9.
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00);
            continue;
        }
        // U8_APPEND_UNSAFE checks nothing and would encode a surrogate as ill-formed UTF-8.
        if (U_IS_SURROGATE(c)) c = 0xFFFD;
        uint8_t encoded[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(encoded, n, c);
        out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
    }
}
#else
icu::UnicodeString fromNarrow(const char* text) {
    if (text == nullptr || *text == '\0') return icu::UnicodeString();
    // A null code page selects ICU's default converter, the ANSI code page.
    return icu::UnicodeString(text, static_cast<const char*>(nullptr));
}

void toNarrow(const icu::UnicodeString& text, std::string& out) {
    // With no buffer, extract only reports the length needed.
    const int32_t needed = text.extract(0, text.length(), nullptr, 0, nullptr);
    out.resize(static_cast<size_t>(needed));
    // The extra unit of capacity lets ICU write its terminator over the string's own.
    if (needed > 0) text.extract(0, text.length(), &out[0], needed + 1, nullptr);
}
#endif

}  // namespace

TERVAUString::TERVAUString(const char* text) : text_(fromNarrow(text)) {}

TERVAUString::TERVAUString(const icu::UnicodeString& text) : text_(text) {}

TERVAUString::TERVAUString(const TERVAUString& other) : text_(other.text_) {}

TERVAUString::TERVAUString(TERVAUString&& other) noexcept : text_(std::move(other.text_)) {
    // Moving may change the source's text, so its cached bytes no longer count.
    other.invalidate();
}

TERVAUString& TERVAUString::operator=(const TERVAUString& other) {
    if (this != &other) {
        text_ = other.text_;
        invalidate();
    }
    return *this;
}

TERVAUString& TERVAUString::operator=(TERVAUString&& other) noexcept {
    if (this != &other) {
        text_ = std::move(other.text_);
        invalidate();
        other.invalidate();
    }
    return *this;
}

TERVAUString::~TERVAUString() = default;

const char* TERVAUString::c_str() const {
    if (!narrowValid_) {
        // The UTF-8 toNarrow appends, so old bytes must go first. The flag is set last, so a
        // conversion that throws is repeated on the next call.
        narrow_.clear();
        toNarrow(text_, narrow_);
        narrowValid_ = true;
    }
    return narrow_.c_str();
}

bool TERVAUString::startsWith(unsigned short unit) const {
    // charAt gives 0xFFFF for an invalid position, so without the empty test that unit would match
    // an empty string.
    return !text_.isEmpty() && text_.charAt(0) == unit;
}

bool TERVAUString::endsWith(unsigned short unit) const {
    return !text_.isEmpty() && text_.charAt(text_.length() - 1) == unit;
}

void TERVAUString::findAndReplace(unsigned short from, unsigned short to) {
    const char16_t f = static_cast<char16_t>(from);
    const char16_t t = static_cast<char16_t>(to);
    text_.findAndReplace(icu::UnicodeString(f), icu::UnicodeString(t));
    invalidate();
}

void TERVAUString::truncate(int units) {
    // The cut may split a surrogate pair: U+1F600 truncated to 1 unit leaves a lone lead
    // surrogate.
    text_.truncate(units < 0 ? 0 : units);
    invalidate();
}

TERVARegexUString::TERVARegexUString(const TERVAUString& text, MATCH_STYLE style)
    : text_(text), style_(style) {}

bool TERVARegexUString::hasWildcard() const {
    const icu::UnicodeString& s = text_.getICUString();
    return s.indexOf(static_cast<char16_t>(u'*')) >= 0 ||
           s.indexOf(static_cast<char16_t>(u'?')) >= 0;
}

}  // namespace TERVAPP_3_12_0
