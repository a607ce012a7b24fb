#pragma once

// Output made of many small pieces (the rows of a table, the tokens of a
// JSON document), gathered in one block of memory and handed to a stream in
// writes of the block's size, so that each piece costs a copy and not a call
// into stdio.
//
// Not thread-safe; one buffer per stream, and nothing else writes to that
// stream while the buffer holds bytes (flush() first).

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace agentfile_tool {

class OutputBuffer {
public:
    static constexpr std::size_t kDefaultCapacity = 1 << 18;

    // Writes to `out`, which must stay open while the buffer lives, in
    // pieces of `capacity` bytes (raised to 64 when smaller).
    explicit OutputBuffer(FILE* out, std::size_t capacity = kDefaultCapacity);
    // Appends to `sink` instead, which must outlive the buffer.
    explicit OutputBuffer(std::string& sink, std::size_t capacity = kDefaultCapacity);
    // Flushes what is still buffered.
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void append(const char* text, std::size_t length) {
        if (length <= static_cast<std::size_t>(end_ - next_)) {
            std::memcpy(next_, text, length);
            next_ += length;
        } else {
            appendSpilling(text, length);
        }
    }
    void append(const std::string& text) { append(text.data(), text.size()); }
    // The bytes a padded piece may be read past its length (see below).
    static constexpr std::size_t kPadded = 64;
    // append(text, length) for a short piece (`length` at most kPadded) at
    // `text` that has kPadded bytes to read: copied as a block of that fixed
    // size, which costs no call, the bytes past `length` overwritten later.
    void appendPadded(const char* text, std::size_t length) {
        if (kPadded <= static_cast<std::size_t>(end_ - next_)) {
            std::memcpy(next_, text, kPadded);
            next_ += length;
        } else {
            appendSpilling(text, length);
        }
    }
    void append(char c) {
        if (next_ == end_) flush();
        *next_++ = c;
    }
    // `count` copies of `c`.
    void fill(std::size_t count, char c) {
        if (count <= static_cast<std::size_t>(end_ - next_)) {
            std::memset(next_, c, count);
            next_ += count;
        } else {
            fillSpilling(count, c);
        }
    }
    // `value` in decimal digits.
    void number(unsigned long long value);

    std::size_t capacity() const { return static_cast<std::size_t>(end_ - data_.get()); }
    // Room for `size` bytes (at most capacity()) to be written in place,
    // flushing first when fewer are free. The bytes count once commit() is
    // given the end of those written; nothing else is appended in between.
    char* room(std::size_t size) {
        if (size > static_cast<std::size_t>(end_ - next_)) flush();
        return next_;
    }
    void commit(char* end) { next_ = end; }

    // Hands the buffered bytes to the stream. A write error shows in the
    // stream's error indicator (ferror), as for any other output.
    void flush();

private:
    void appendSpilling(const char* text, std::size_t length);
    void fillSpilling(std::size_t count, char c);

    FILE* out_;
    std::string* sink_ = nullptr;  // when not null, flush() appends here
    std::unique_ptr<char[]> data_;
    char* next_;       // where the next byte goes
    char* const end_;  // one past the block
};

}  // namespace agentfile_tool
