#include "agentfile/TERVALineSource.h"

#include <algorithm>
#include <cstring>

#include "agentfile/TERVAAgentFileText.h"

namespace TERVAPP_3_12_0 {
namespace agentfile {

StreamLineSource::StreamLineSource(FILE* file, unsigned int bufferSize)
    : file_(file),
      size_(bufferSize),
      heap_(bufferSize > kInline ? new char[bufferSize] : nullptr),
      buffer_(heap_ ? heap_.get() : inline_) {}

LineSource::Result StreamLineSource::next(const char*& text, std::size_t& length) {
    const std::size_t n = readLine(file_, buffer_, size_);
    if (n == 0) return kEnd;
    ++line_;
    if (n == size_ - 1) return kFilled;
    if (std::memchr(buffer_, '\0', n) != nullptr) return kNul;
    text = buffer_;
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

void MemoryLineSource::startAt(std::size_t offset, unsigned long linesBefore) {
    next_ = mark_ = offset;
    line_ = markedLine_ = linesBefore;
    atEnd_ = offset >= size_;
}

}  // namespace agentfile
}  // namespace TERVAPP_3_12_0
