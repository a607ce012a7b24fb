#include "agentfile/TERVALineSource.h"

#include <algorithm>
#include <cstring>

namespace TERVAPP_3_12_0 {
namespace agentfile {

namespace {

// What the bytes of a line buffer that hold no line hold: anything but a
// NUL, so that the last NUL of a piece fgets read ends it.
constexpr char kNotNul = '\x01';
// The most one fgets call reads (its count is an int).
constexpr std::size_t kMaxPiece = std::size_t{1} << 20;

}  // namespace

StreamLineSource::StreamLineSource(FILE* file, unsigned int bufferSize)
    : file_(file),
      room_(bufferSize - 1),
      buffer_(inline_),
      capacity_(std::min<std::size_t>(bufferSize, kInline)) {}

LineSource::Result StreamLineSource::next(const char*& text, std::size_t& length) {
    // The line handed out last gives its NULs back to the clean bytes.
    if (nul_)
        std::memset(buffer_, kNotNul, handed_ + 1);
    else
        buffer_[handed_] = kNotNul;
    nul_ = false;
    // The line in pieces, as far as the buffer holds it: to its LF, to the
    // end of the stream, or room_ bytes.
    std::size_t n = 0;
    for (;;) {
        if (capacity_ - n < 2) grow(n + 2, n);
        const std::size_t piece = std::min(std::min(capacity_, room_ + 1) - n, kMaxPiece);
        const std::size_t read = readPiece(n, piece);
        n += read;
        if (read + 1 < piece || n == room_ || buffer_[n - 1] == '\n') break;
    }
    handed_ = n;
    if (n == 0) return kEnd;
    ++line_;
    if (n == room_) return kFilled;
    if (nul_) return kNul;
    text = buffer_;
    length = n;
    return kLine;
}

std::size_t StreamLineSource::readPiece(std::size_t at, std::size_t piece) {
    if (clean_ < at + piece) {
        std::memset(buffer_ + clean_, kNotNul, at + piece - clean_);
        clean_ = at + piece;
    }
    char* const p = buffer_ + at;
    if (std::fgets(p, static_cast<int>(piece), file_) == nullptr) {
        // At the end the bytes stay as they were; after a read error they
        // are indeterminate, and what this piece read is lost.
        if (std::ferror(file_)) std::memset(p, kNotNul, piece);
        return 0;
    }
    // fgets wrote what it read and one NUL after it, and nothing beyond.
    std::size_t n = std::strlen(p);
    if (n + 1 == piece || (n > 0 && p[n - 1] == '\n')) return n;
    // Neither full nor ended by an LF: ended by the end of the stream, or
    // the NUL found is one it read. The last NUL of the piece is fgets's.
    for (const void* q; n + 1 < piece && (q = std::memchr(p + n + 1, '\0', piece - n - 1));) {
        nul_ = true;
        n = static_cast<std::size_t>(static_cast<const char*>(q) - p);
    }
    return n;
}

void StreamLineSource::grow(std::size_t needed, std::size_t kept) {
    const std::size_t capacity = std::min(room_ + 1, std::max(needed, 2 * capacity_));
    std::unique_ptr<char[]> heap(new char[capacity]);
    std::memcpy(heap.get(), buffer_, kept);
    heap_ = std::move(heap);
    buffer_ = heap_.get();
    capacity_ = capacity;
    clean_ = kept;
}

void StreamLineSource::mark() {
    std::fgetpos(file_, &resume_);
    markedLine_ = line_;
}

void StreamLineSource::backToMark() {
    std::fsetpos(file_, &resume_);
    line_ = markedLine_;
}

MemoryLineSource::MemoryLineSource(char* bytes, std::size_t size, unsigned int bufferSize,
                                   bool mayHoldNul)
    : bytes_(bytes), size_(size), room_(bufferSize - 1), mayHoldNul_(mayHoldNul) {}

void MemoryLineSource::startAt(std::size_t offset, unsigned long linesBefore) {
    next_ = mark_ = offset;
    line_ = markedLine_ = linesBefore;
    atEnd_ = offset >= size_;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
