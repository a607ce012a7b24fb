#include "Tool.h"

#include <sys/stat.h>

#include <cstdio>

#include "TERVAStatusText.h"

using namespace TERVAPP_3_12_0;

namespace agentfile_tool {

// The code of a file that cannot be opened for reading.
constexpr long kCannotOpen = 108853;

std::unique_ptr<TERVASpatialAgentFileInterface> loadAgentFile(const std::string& path) {
    // A directory opens like a file on POSIX systems and then reads as
    // empty, which the loader would report as a layer without File line.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        reportLoadFailure(path, 0, kCannotOpen);
        return nullptr;
    }
    auto file = std::make_unique<TERVASpatialAgentFileInterface>(path.c_str());
    if (file->getStatus() != 0) {
        reportLoadFailure(path, file->getFailedLine(), file->getStatus());
        return nullptr;
    }
    return file;
}

void reportLoadFailure(const std::string& path, unsigned long line, long status) {
    const std::string text = TERVAStatusText(status);
    if (line != 0)
        std::fprintf(stderr, "%s:%lu: %ld: %s\n", path.c_str(), line, status, text.c_str());
    else
        std::fprintf(stderr, "%s: %ld: %s\n", path.c_str(), status, text.c_str());
}

void reportWarning(const std::string& path, const std::string& text) {
    std::fprintf(stderr, "%s: warning: %s\n", path.c_str(), text.c_str());
}

std::string exitCodeHelp() { return "Exit codes: 0 ok, 1 a file failed, 2 usage error."; }

bool hasNoFiles(const TERVASpatialAgentFileRecord& record) {
    long status = 0;
    return record.getFileList(status).getCount() == 0;
}

std::string layerName(const TERVASpatialAgentFileRecord& record) {
    const char* name = record.getTag("layername");
    return name != nullptr ? name : "";
}

}  // namespace agentfile_tool
