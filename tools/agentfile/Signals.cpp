// The tool's signal dispositions: a save that runs into the file size limit
// fails with its status instead of killing the tool, and an interrupted or
// terminated tool leaves no temporary file and no half-written file behind.

#include <csignal>

#include "Tool.h"
#include "fileio/TERVAFileReplacement.h"

namespace agentfile_tool {

namespace {

extern "C" void abandonAndDie(int signalNumber) {
    TERVAPP_3_12_0::fileio::FileReplacement::abandonAllAfterSignal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

}  // namespace

void installSignalHandlers() {
#if defined(SIGXFSZ)
    // Writes past the limit then fail with EFBIG, which the save reports.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    for (int signalNumber : {SIGINT, SIGTERM}) {
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (std::signal(signalNumber, abandonAndDie) == SIG_IGN) std::signal(signalNumber, SIG_IGN);
    }
}

}  // namespace agentfile_tool
