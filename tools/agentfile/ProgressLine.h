#pragma once

// The progress of a map being built, shown on standard error while it is a
// terminal: one line, "PATH: building: DONE/TOTAL layers", rewritten in
// place (carriage return) as the plug-in reports records done
// (TERVAMapProgress), and blanked out when the build ends, so that what
// follows on standard error (warnings, failures) starts on a clean line.
// When standard error is no terminal (a file, a pipe) nothing is written.

#include <chrono>
#include <string>

#include "TERVAMapProgress.h"

namespace agentfile_tool {

class ProgressLine {
public:
    // Listens to the calling thread's map progress for its lifetime; `path`
    // names the agent file in the line.
    explicit ProgressLine(const std::string& path);
    // Blanks the line out when one was written.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    static void onProgress(void* context, unsigned long done, unsigned long total);
    void show(unsigned long done, unsigned long total);

    std::string prefix_;
    std::size_t shownLength_ = 0;  // of the line on the terminal; 0: none
    std::chrono::steady_clock::time_point lastShown_;
    TERVAPP_3_12_0::TERVAMapProgress::Scope scope_;
};

}  // namespace agentfile_tool
