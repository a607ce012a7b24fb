#pragma once

#include <unicode/unistr.h>

#include <string>

#include "TERVAHostExport.h"

namespace TERVAPP_3_12_0 {

// Unicode string over ICU's UnicodeString.
//
// Narrow text (const char*) is converted as UTF-8 on every platform except
// Windows, where the ANSI code page is used. The conversion does not follow
// the process locale: in the C locale a locale-driven converter would be
// US-ASCII and would destroy every byte of 0x80 and above. On POSIX systems
// narrow text is bytes (file names there are): each byte that is not part of
// valid UTF-8 becomes a lone surrogate U+DC80 to U+DCFF and c_str() turns it
// back into that byte, so every narrow text round-trips byte for byte. Other
// lone surrogates (only built from UTF-16) come out as U+FFFD.
//
// Lengths and positions count UTF-16 code units. Ordering compares code
// units, so capitals sort before small letters.
class TERVAHOST_EXPORT TERVAUString {
public:
    // Builds the string from narrow text; null gives an empty string.
    TERVAUString(const char* text = nullptr);
    explicit TERVAUString(const icu::UnicodeString& text);
    TERVAUString(const TERVAUString& other);
    TERVAUString(TERVAUString&& other) noexcept;
    TERVAUString& operator=(const TERVAUString& other);
    TERVAUString& operator=(TERVAUString&& other) noexcept;
    ~TERVAUString();

    bool isEmpty() const { return text_.isEmpty(); }
    int length() const { return text_.length(); }

    // The text as narrow bytes. The pointer is owned by the string and stays
    // valid until the string is changed or destroyed. Never null.
    const char* c_str() const;

    // Tests the first and last UTF-16 unit; false on an empty string.
    bool startsWith(unsigned short unit) const;
    bool endsWith(unsigned short unit) const;

    // Replaces every occurrence of the unit `from` by `to`, in place.
    void findAndReplace(unsigned short from, unsigned short to);

    // Cuts the string to `units` UTF-16 units; nothing happens when it is
    // not longer than that. A negative count empties it.
    void truncate(int units);

    bool operator==(const TERVAUString& other) const { return text_ == other.text_; }
    bool operator!=(const TERVAUString& other) const { return text_ != other.text_; }
    // Strict order by UTF-16 code unit.
    bool operator<(const TERVAUString& other) const { return text_.compare(other.text_) < 0; }

    const icu::UnicodeString& getICUString() const { return text_; }

private:
    void invalidate() { narrowValid_ = false; }

    icu::UnicodeString text_;
    mutable std::string narrow_;
    mutable bool narrowValid_ = false;
};

// A string that may hold wildcards.
class TERVAHOST_EXPORT TERVARegexUString {
public:
    // WILDCARD: "*" stands for any run of characters, "?" for one.
    enum MATCH_STYLE { WILDCARD = 0 };

    TERVARegexUString(const TERVAUString& text, MATCH_STYLE style);

    // True when the text holds "*" or "?".
    bool hasWildcard() const;

    const TERVAUString& getText() const { return text_; }
    MATCH_STYLE getStyle() const { return style_; }

private:
    TERVAUString text_;
    MATCH_STYLE style_;
};

}  // namespace TERVAPP_3_12_0
