#pragma once

// The text of record blocks on their way to a stream (internal to the
// layer library): what TERVASpatialAgentFileRecord::composeBlock() puts
// together, checked as it is added, and handed to the stream in large
// writes, which cost less than one call per piece or per block.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "TERVAArray.h"
#include "TERVASpatialAgentFileRecord.h"
#include "agentfile/TERVAAgentFileText.h"

namespace TERVAPP_3_12_0 {

struct TERVASpatialAgentFileRecord::BlockText {
    // A block that does not copy only checks the texts given to it.
    // `capacity` bytes are allocated at once.
    explicit BlockText(bool copying, std::size_t capacity = 0) : copying_(copying) {
        if (copying_ && capacity != 0) grow(capacity);
    }
    BlockText(const BlockText&) = delete;
    BlockText& operator=(const BlockText&) = delete;

    void append(const char* s, std::size_t n) {
        if (!copying_) return;
        if (used_ + n > capacity_) grow(n);
        std::memcpy(data_.get() + used_, s, n);
        used_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void append(char c) {
        if (!copying_) return;
        if (used_ == capacity_) grow(1);
        data_[used_++] = c;
    }

    // Adds the NUL-terminated `s`, a text that must stay on its line; with
    // `trimmed`, also without whitespace at either end. Returns the byte
    // after its NUL (where the next string of a record's text starts), or
    // null when `s` cannot be carried so (the block may then hold part of
    // the text). The one scan of `s` finds its end and any line feed.
    const char* appendLineText(const char* s, bool trimmed) {
        const char* end = agentfile::lineTextEnd(s);
        if (*end != '\0') return nullptr;
        const std::size_t n = static_cast<std::size_t>(end - s);
        if (trimmed && !agentfile::isTrimmed(s, n)) return nullptr;
        append(s, n);
        return end + 1;
    }
    // Adds the line of a pair, "\t<name>:<value>\n", with a blank before
    // the colon when `blank`; a null `value` is the string after `name`'s
    // NUL, as a record's text holds them. Both must stay on their line.
    // Returns the byte after the value's NUL, or null as appendLineText.
    // A value right after its name's NUL is copied with it, the NUL
    // becoming the colon.
    const char* appendPair(const char* name, const char* value, bool blank) {
        const char* nameEnd = agentfile::lineTextEnd(name);
        if (*nameEnd != '\0') return nullptr;
        if (value == nullptr) value = nameEnd + 1;
        const char* valueEnd = agentfile::lineTextEnd(value);
        if (*valueEnd != '\0') return nullptr;
        append('\t');
        if (value == nameEnd + 1 && !blank) {
            append(name, static_cast<std::size_t>(valueEnd - name));
            if (copying_) data_[used_ - static_cast<std::size_t>(valueEnd - nameEnd)] = ':';
        } else {
            append(name, static_cast<std::size_t>(nameEnd - name));
            if (blank) append(' ');
            append(':');
            append(value, static_cast<std::size_t>(valueEnd - value));
        }
        append('\n');
        return valueEnd + 1;
    }
    // Checks a text that is not written (a repeated "layername" pair) as
    // one that is, with the same result.
    static const char* checkLineText(const char* s) {
        const char* end = agentfile::lineTextEnd(s);
        return *end == '\0' ? end + 1 : nullptr;
    }

    // Writes the blocks of `records` in order, in batches, and stops at the
    // first that composeBlock() refuses: 0 or that refusal, when the blocks
    // before it may have been written.
    static long writeAll(const TERVAArray<TERVASpatialAgentFileRecord>& records, FILE* file);

    std::size_t size() const { return used_; }

    // Writes what was added and starts again (the storage stays for reuse).
    // Write errors are the stream's (ferror).
    void flushTo(FILE* file) {
        if (used_ != 0) std::fwrite(data_.get(), 1, used_, file);
        used_ = 0;
    }

private:
    void grow(std::size_t n) {
        std::size_t capacity = capacity_ != 0 ? 2 * capacity_ : (n > 1024 ? n : 1024);
        while (capacity < used_ + n) capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (used_ != 0) std::memcpy(data.get(), data_.get(), used_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    const bool copying_;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace TERVAPP_3_12_0
