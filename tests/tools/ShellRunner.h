#pragma once

// Runs a shell command line for the tool tests that need what only a shell
// gives: standard input from a pipe, resource limits, a mount namespace.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "ToolRunner.h"

namespace terva_test {

// Runs `script` with sh -c (paths in it must need no quoting; use double
// quotes inside), standard input from /dev/null unless the script says
// otherwise; standard output and error captured.
inline RunResult runShell(const std::string& script) {
    TempDir capture;
    const std::string command = "sh -c '" + script + "' >" + capture.file("out") + " 2>" +
                                capture.file("err") + " </dev/null";
    const int status = std::system(command.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(capture.file("out"));
    result.err = readFile(capture.file("err"));
    return result;
}

}  // namespace terva_test
