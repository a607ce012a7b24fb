#include "TERVAUString.h"

#include <cstring>

namespace TERVAPP_3_12_0 {

namespace {

icu::UnicodeString fromNarrow(const char* text) {
    if (text == nullptr || *text == '\0') return icu::UnicodeString();
#if defined(_WIN32)
    // A null code page selects ICU's default converter, the ANSI code page.
    return icu::UnicodeString(text, static_cast<const char*>(nullptr));
#else
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text, std::strlen(text)));
#endif
}

}  // namespace

TERVAUString::TERVAUString(const char* text) : text_(fromNarrow(text)) {}

TERVAUString::TERVAUString(const icu::UnicodeString& text) : text_(text) {}

TERVAUString::TERVAUString(const TERVAUString& other) : text_(other.text_) {}

TERVAUString::TERVAUString(TERVAUString&& other) noexcept : text_(std::move(other.text_)) {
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
        narrow_.clear();
#if defined(_WIN32)
        int32_t needed = text_.extract(0, text_.length(), nullptr, 0, nullptr);
        narrow_.resize(static_cast<size_t>(needed));
        if (needed > 0) text_.extract(0, text_.length(), &narrow_[0], needed + 1, nullptr);
#else
        text_.toUTF8String(narrow_);
#endif
        narrowValid_ = true;
    }
    return narrow_.c_str();
}

bool TERVAUString::startsWith(unsigned short unit) const {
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
