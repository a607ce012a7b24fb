// The platform-independent part of the file replacement; the backends are
// TERVAFileReplacementPosix.cpp and TERVAFileReplacementWindows.cpp.

#include "fileio/TERVAFileReplacement.h"

#include <cstring>

namespace TERVAPP_3_12_0 {
namespace fileio {

namespace {

const char kTemplateTail[] = ".XXXXXX";

}  // namespace

std::string FileReplacement::temporaryName(const std::string& base, size_t nameMax) {
    const size_t fixed = 1 + (sizeof kTemplateTail - 1);  // the leading "." and the tail
    size_t keep = base.size();
    if (nameMax < fixed + 1) {
        keep = 0;
    } else if (keep > nameMax - fixed) {
        keep = nameMax - fixed;
        // Never cut a UTF-8 sequence: back up over continuation bytes to
        // the start of the character that would be split.
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    }
    return "." + base.substr(0, keep) + kTemplateTail;
}

void FileReplacement::fail(Failure failure, int error) {
    failure_ = failure;
    systemError_ = error;
}

bool FileReplacement::finishCommit(bool ok, int error) {
    if (!ok) {
        fail(Failure::kCannotWrite, error);
        abort();
        return false;
    }
    mode_ = Mode::kNone;
    return true;
}

std::string FileReplacement::detail() const {
    std::string text;
    if (systemError_ != 0) {
        text = std::strerror(systemError_);
    } else if (failure_ == Failure::kNoReader) {
        text = "no process reads the pipe";
    } else if (failure_ == Failure::kNotAFile) {
        text = "a directory, block device or socket is never written";
    }
    if (!keptBackup_.empty())
        text +=
            (text.empty() ? "" : "; ") + std::string("the old content is kept in ") + keptBackup_;
    return text;
}

}  // namespace fileio
}  // namespace TERVAPP_3_12_0
