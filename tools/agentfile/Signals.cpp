// The tool's signal dispositions: a save that runs into the file size limit
// fails with its status instead of killing the tool, and an interrupted or
// terminated tool leaves no temporary file and no half-written file behind.
// POSIX: SIGINT, SIGTERM and SIGHUP; Windows: the console's control events
// (Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown).

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#endif

#include "Tool.h"
#include "fileio/TERVAFileReplacement.h"

namespace agentfile_tool {

namespace {

using TERVAPP_3_12_0::fileio::FileReplacement;

#if defined(_WIN32)

// Runs on a thread of its own; the system's own handler, which comes next,
// ends the process.
BOOL WINAPI abandonOnConsoleEvent(DWORD) {
    FileReplacement::abandonAllAfterSignal();
    return FALSE;
}

#else

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void abandonAndDie(int signalNumber) {
    FileReplacement::abandonAllAfterSignal();
    // Ends by the same signal, which stays blocked until the handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    raise(signalNumber);
}

#endif

}  // namespace

void installSignalHandlers() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(abandonOnConsoleEvent, TRUE);
#else
    // Writes past the limit then fail with EFBIG, which the save reports.
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction handler {};
    handler.sa_handler = abandonAndDie;
    // One clean-up at a time: the other ending signals wait for its end.
    sigemptyset(&handler.sa_mask);
    for (int signalNumber : kEndingSignals) sigaddset(&handler.sa_mask, signalNumber);
    for (int signalNumber : kEndingSignals) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(signalNumber, &handler, nullptr);
    }
#endif
}

}  // namespace agentfile_tool
