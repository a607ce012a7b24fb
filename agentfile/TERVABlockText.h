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
    // A block that does not copy only checks: carried() says whether every
    // text added reads back as it was.
    explicit BlockText(bool copying) : copying_(copying) {}
    BlockText(const BlockText&) = delete;
    BlockText& operator=(const BlockText&) = delete;

    void append(const char* s, std::size_t n) {
        if (!copying_) return;
        if (used_ + n > capacity_) grow(n);
        std::memcpy(data_.get() + used_, s, n);
        used_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void append(char c) { append(&c, 1); }
    // A text that must stay on its line; with `trimmed`, also without
    // whitespace at either end.
    void appendLineText(const char* s, bool trimmed) {
        if (!copying_) {
            check(agentfile::isLineText(s) && (!trimmed || agentfile::isTrimmed(s)));
            return;
        }
        const std::size_t n = std::strlen(s);
        check(agentfile::isLineText(s, n) && (!trimmed || agentfile::isTrimmed(s, n)));
        append(s, n);
    }
    // Counts a text that is not written (a repeated "layername" pair) as
    // one that is.
    void checkLineText(const char* s) { check(agentfile::isLineText(s)); }

    // Writes the blocks of `records` in order, in batches, and stops at the
    // first that composeBlock() refuses: 0 or that refusal, when the blocks
    // before it may have been written.
    static long writeAll(const TERVAArray<TERVASpatialAgentFileRecord>& records, FILE* file);

    bool carried() const { return carried_; }
    std::size_t size() const { return used_; }

    // Writes what was added and starts again (the storage stays for reuse).
    // Write errors are the stream's (ferror).
    void flushTo(FILE* file) {
        if (used_ != 0) std::fwrite(data_.get(), 1, used_, file);
        used_ = 0;
    }

private:
    void check(bool ok) { carried_ = carried_ && ok; }
    void grow(std::size_t n) {
        std::size_t capacity = capacity_ != 0 ? 2 * capacity_ : 1024;
        while (capacity < used_ + n) capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (used_ != 0) std::memcpy(data.get(), data_.get(), used_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    const bool copying_;
    bool carried_ = true;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace TERVAPP_3_12_0
