#include "ProgressLine.h"

#include <cstdio>

#include "Tool.h"
#include "ToolPlatform.h"

namespace agentfile_tool {

namespace {

// A terminal is rewritten at most this often; the first report is always
// shown.
constexpr std::chrono::milliseconds kInterval(100);

}  // namespace

ProgressLine::ProgressLine(const std::string& path)
    : prefix_(printable(path) + ": building: "),
      scope_(standardErrorIsTerminal() ? &ProgressLine::onProgress : nullptr, this) {}

ProgressLine::~ProgressLine() {
    if (shownLength_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownLength_), "");
    std::fflush(stderr);
}

void ProgressLine::onProgress(void* context, unsigned long done, unsigned long total) {
    static_cast<ProgressLine*>(context)->show(done, total);
}

void ProgressLine::show(unsigned long done, unsigned long total) {
    const auto now = std::chrono::steady_clock::now();
    if (shownLength_ != 0 && now - lastShown_ < kInterval) return;
    lastShown_ = now;
    const std::string line =
        prefix_ + std::to_string(done) + "/" + std::to_string(total) + " layers";
    // A shorter line than the last one leaves no characters of it behind.
    const int padding =
        line.size() < shownLength_ ? static_cast<int>(shownLength_ - line.size()) : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), padding, "");
    std::fflush(stderr);
    if (line.size() > shownLength_) shownLength_ = line.size();
}

}  // namespace agentfile_tool
