#pragma once

// Where the header and record readers take their lines from: a caller's
// stream, read as fgets reads it, or the bytes of a whole file in memory.
// Both hand out the same lines and keep the same end-of-file indicator and
// positions for a line buffer of the same size, and both count lines.
// Internal: not part of the library's exported surface.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

namespace TERVAPP_3_12_0 {
namespace agentfile {

// What both line sources share: the results of next() and the line count.
// The sources are not polymorphic: each reader is written once, as a
// template or an overload per source, and every line costs a direct call.
// Both sources provide:
//
//   Result next(const char*& text, std::size_t& length);
//     The next line, through its LF: kLine; kEnd when nothing was left to
//     read; kFilled when the line fills the line buffer (bufferSize - 1
//     bytes or more, its LF included; only that part of it is consumed);
//     kNul when it holds a NUL byte (and does not fill the buffer). The
//     text stays valid until the next call.
//   void mark();
//     Remembers the position before the next line.
//   void backToMark();
//     Goes back to the remembered position, and to its line number, and
//     clears the end-of-file indicator.
class LineSource {
public:
    enum Result { kLine, kEnd, kFilled, kNul };

    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The number (from 1) of the line that next() handed out last; 0 before
    // the first. A line that filled the buffer counts once.
    unsigned long lineNumber() const { return line_; }

protected:
    LineSource() = default;
    ~LineSource() = default;

    unsigned long line_ = 0;
    unsigned long markedLine_ = 0;
};

// The caller's stream, read line by line as fgets would into a line buffer
// of `bufferSize` bytes (at least 2), and positioned with fgetpos and fsetpos.
// The stream is read with fgets, which leaves the line's bytes and the
// stream exactly as a loop of getc would.
class StreamLineSource final : public LineSource {
public:
    StreamLineSource(FILE* file, unsigned int bufferSize);

    Result next(const char*& text, std::size_t& length);
    void mark();
    void backToMark();

private:
    // Lines of up to kInline bytes (most lines a record's caller reads
    // through) are read into the object; longer ones into a heap buffer
    // that grows with them, up to the line buffer's size.
    static constexpr std::size_t kInline = 512;

    // Reads at most `piece` - 1 bytes of the line at `at` (fgets); returns
    // how many were read, NUL bytes counted, and sets `nul_` when one of
    // them is a NUL.
    std::size_t readPiece(std::size_t at, std::size_t piece);
    // Room for at least `needed` bytes, the `kept` bytes read so far kept.
    void grow(std::size_t needed, std::size_t kept);

    FILE* const file_;
    const std::size_t room_;  // the longest line read: bufferSize - 1 bytes
    char* buffer_;            // inline_ or heap_
    std::size_t capacity_;    // of buffer_
    // No byte of the buffer is a NUL, but for those of the line handed out
    // last (`handed_` bytes and their NUL, and NULs within when `nul_`):
    // telling how much fgets read relies on it.
    std::size_t handed_ = 0;
    bool nul_ = false;
    std::unique_ptr<char[]> heap_;
    fpos_t resume_{};
    char inline_[kInline];
};

// Lines out of `size` bytes in memory, for a line buffer of `bufferSize`
// bytes (at least 2); nothing is copied. The end-of-file indicator is set
// when a line was cut short by the end of the bytes or nothing was left.
class MemoryLineSource final : public LineSource {
public:
    // `mayHoldNul` false promises that the bytes hold no NUL, which saves
    // looking for one in every line.
    MemoryLineSource(char* bytes, std::size_t size, unsigned int bufferSize, bool mayHoldNul);

    Result next(const char*& text, std::size_t& length);
    void mark();
    void backToMark();

    bool atEnd() const { return atEnd_; }
    const char* bytes() const { return bytes_; }
    std::size_t size() const { return size_; }
    // Offsets into the bytes: of the next byte to read, and of the mark.
    std::size_t offset() const { return next_; }
    std::size_t markOffset() const { return mark_; }
    // Starts reading at `offset`, as if the bytes before it had been read
    // (their lines counted).
    void startAt(std::size_t offset, unsigned long linesBefore);

private:
    char* const bytes_;
    const std::size_t size_;
    const std::size_t room_;  // what fgets reads at most: bufferSize - 1
    const bool mayHoldNul_;
    std::size_t next_ = 0;
    std::size_t mark_ = 0;
    bool atEnd_ = false;
};

// Defined here, so that the loader's loop, which calls them as often as
// there are lines, gets them inline.
inline LineSource::Result MemoryLineSource::next(const char*& text, std::size_t& length) {
    // The line runs to its LF, to the end of the bytes, or as far as fgets
    // would read into the line buffer (room_ bytes).
    const std::size_t limit = std::min(size_ - next_, room_);
    const char* const line = bytes_ + next_;
    const void* lf = std::memchr(line, '\n', limit);
    std::size_t lineLength = limit;
    if (lf != nullptr) {
        lineLength = static_cast<std::size_t>(static_cast<const char*>(lf) - line) + 1;
    } else if (limit < room_) {
        atEnd_ = true;  // cut short by the end, or nothing left
    }
    if (lineLength == 0) return kEnd;
    ++line_;
    text = line;
    next_ += lineLength;
    if (lineLength == room_) return kFilled;
    length = lineLength;
    if (mayHoldNul_ && std::memchr(line, '\0', lineLength) != nullptr) return kNul;
    return kLine;
}

inline void MemoryLineSource::mark() {
    mark_ = next_;
    markedLine_ = line_;
}

inline void MemoryLineSource::backToMark() {
    next_ = mark_;
    line_ = markedLine_;
    atEnd_ = false;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
