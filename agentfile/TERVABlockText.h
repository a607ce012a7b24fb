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

    void append(char c) {
        if (!copying_) return;
        if (used_ == capacity_) grow(1);
        data_[used_++] = c;
    }

    // Adds the line `prefix` + `s` + LF, where `s` is NUL-terminated text
    // that must stay on its line; with `trimmed`, also without whitespace
    // at either end. Returns the byte after its NUL (where the next string
    // of a record's text starts), or null when `s` cannot be carried so
    // (nothing is added then). The one scan of `s` finds its end and any
    // line feed.
    const char* appendLine(std::string_view prefix, const char* s, bool trimmed) {
        const char* end = agentfile::lineTextEnd(s);
        if (*end != '\0') return nullptr;
        const std::size_t n = static_cast<std::size_t>(end - s);
        if (trimmed && !agentfile::isTrimmed(s, n)) return nullptr;
        if (copying_) {
            char* to = room(prefix.size() + n + 1);
            std::memcpy(to, prefix.data(), prefix.size());
            to += prefix.size();
            std::memcpy(to, s, n);
            to[n] = '\n';
            used_ += prefix.size() + n + 1;
        }
        return end + 1;
    }
    // Adds the line of a pair, "\t<name>:<value>\n", with a blank before
    // the colon when `blank`; a null `value` is the string after `name`'s
    // NUL, as a record's text holds them. Both must stay on their line.
    // Returns the byte after the value's NUL, or null as appendLine.
    // A value right after its name's NUL is copied with it, the NUL
    // becoming the colon.
    const char* appendPair(const char* name, const char* value, bool blank) {
        const char* nameEnd = agentfile::lineTextEnd(name);
        if (*nameEnd != '\0') return nullptr;
        if (value == nullptr) value = nameEnd + 1;
        const char* valueEnd = agentfile::lineTextEnd(value);
        if (*valueEnd != '\0') return nullptr;
        if (!copying_) return valueEnd + 1;
        const std::size_t nameLength = static_cast<std::size_t>(nameEnd - name);
        const std::size_t valueLength = static_cast<std::size_t>(valueEnd - value);
        char* to = room(nameLength + valueLength + 4);
        char* const first = to;
        *to++ = '\t';
        if (value == nameEnd + 1 && !blank) {
            std::memcpy(to, name, nameLength + 1 + valueLength);
            to[nameLength] = ':';
            to += nameLength + 1 + valueLength;
        } else {
            std::memcpy(to, name, nameLength);
            to += nameLength;
            if (blank) *to++ = ' ';
            *to++ = ':';
            std::memcpy(to, value, valueLength);
            to += valueLength;
        }
        *to++ = '\n';
        used_ += static_cast<std::size_t>(to - first);
        return valueEnd + 1;
    }
    // Checks a text that is not written (a repeated "layername" pair) as
    // one that is, with the same result.
    static const char* checkLineText(const char* s) {
        const char* end = agentfile::lineTextEnd(s);
        return *end == '\0' ? end + 1 : nullptr;
    }

    // Writes the blocks of `records` in order, in pieces of many blocks
    // composed on other threads while this one writes (writeInOrder), and
    // stops at the first that composeBlock() refuses: 0 or that refusal,
    // when the blocks before it may have been written.
    static long writeAll(const TERVAArray<TERVASpatialAgentFileRecord>& records, FILE* file);

    std::size_t size() const { return used_; }
    // What was added so far (size() bytes); valid until more is added.
    const char* data() const { return data_.get(); }
    // Starts again; the storage stays for reuse.
    void clear() { used_ = 0; }

    // Writes what was added and starts again (the storage stays for reuse).
    // Write errors are the stream's (ferror).
    void flushTo(FILE* file) {
        if (used_ != 0) std::fwrite(data_.get(), 1, used_, file);
        used_ = 0;
    }

private:
    // Where `n` more bytes go; they count once used_ is moved past them.
    char* room(std::size_t n) {
        if (used_ + n > capacity_) grow(n);
        return data_.get() + used_;
    }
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
