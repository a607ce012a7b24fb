#include "agentfile/TERVALineSource.h"

#include <algorithm>
#include <cstring>

#include "agentfile/TERVAAgentFileText.h"

namespace TERVAPP_3_12_0 {
namespace agentfile {

StreamLineSource::StreamLineSource(FILE* file, unsigned int bufferSize)
    : file_(file), buffer_(new char[bufferSize]), size_(bufferSize) {}

LineSource::Result StreamLineSource::next(const char*& text, std::size_t& length) {
    const std::size_t n = readLine(file_, buffer_.get(), size_);
    if (n == 0) return kEnd;
    ++line_;
    if (n == size_ - 1) return kFilled;
    if (std::memchr(buffer_.get(), '\0', n) != nullptr) return kNul;
    text = buffer_.get();
    length = n;
    return kLine;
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

LineSource::Result MemoryLineSource::next(const char*& text, std::size_t& length) {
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

void MemoryLineSource::mark() {
    mark_ = next_;
    markedLine_ = line_;
}

void MemoryLineSource::backToMark() {
    next_ = mark_;
    line_ = markedLine_;
    atEnd_ = false;
}

void MemoryLineSource::startAt(std::size_t offset, unsigned long linesBefore) {
    next_ = mark_ = offset;
    line_ = markedLine_ = linesBefore;
    atEnd_ = offset >= size_;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
