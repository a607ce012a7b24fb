/*
 * Gathers small pieces of output in one fixed block and empties it into a FILE or a string. Pieces
 * that fit are copied by the header's inline methods; the spilling ones here split the rest across
 * flushes. The destructor flushes too, so the target must still be usable then.
 */
#include "OutputBuffer.h"

#include <algorithm>

namespace agentfile_tool {

namespace {

std::size_t usable(std::size_t capacity) { return std::max<std::size_t>(capacity, 64); }

}  // namespace

OutputBuffer::OutputBuffer(FILE* out, std::size_t capacity)
    : out_(out),
      data_(new char[usable(capacity)]),
      next_(data_.get()),
      end_(data_.get() + usable(capacity)) {}

OutputBuffer::OutputBuffer(std::string& sink, std::size_t capacity)
    : OutputBuffer(static_cast<FILE*>(nullptr), capacity) {
    // flush() tests sink_ first, so the null out_ left by the delegated constructor is not used.
    sink_ = &sink;
}

OutputBuffer::~OutputBuffer() { flush(); }

void OutputBuffer::flush() {
    if (next_ != data_.get()) {
        if (sink_ != nullptr)
            sink_->append(data_.get(), static_cast<std::size_t>(next_ - data_.get()));
        else
            std::fwrite(data_.get(), 1, next_ - data_.get(), out_);
    }
    next_ = data_.get();
}

void OutputBuffer::appendSpilling(const char* text, std::size_t length) {
    // Fills the block before flushing: with 60 of 64 bytes used, a 10-byte piece adds 4, flushes
    // 64 and leaves 6 buffered.
    while (length > 0) {
        if (next_ == end_) flush();
        const std::size_t piece = std::min<std::size_t>(length, end_ - next_);
        std::memcpy(next_, text, piece);
        next_ += piece;
        text += piece;
        length -= piece;
    }
}

void OutputBuffer::fillSpilling(std::size_t count, char c) {
    while (count > 0) {
        if (next_ == end_) flush();
        const std::size_t piece = std::min<std::size_t>(count, end_ - next_);
        std::memset(next_, c, piece);
        next_ += piece;
        count -= piece;
    }
}

void OutputBuffer::number(unsigned long long value) {
    char digits[20];  // 2^64 - 1 has 20
    char* first = digits + sizeof digits;
    // Digits come last first; testing after the division lets 0 give "0".
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    append(first, static_cast<std::size_t>(digits + sizeof digits - first));
}

}  // namespace agentfile_tool
