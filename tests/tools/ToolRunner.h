#pragma once

// Runs the built agentfile binary as a user would: with arguments, its
// standard output and error captured in files, its exit code returned.

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace terva_test {

struct RunResult {
    int exitCode = -1;  // 128 + signal number when the tool was killed
    std::string out;
    std::string err;
};

struct RunOptions {
    // Where standard output goes (such as "/dev/full"); captured when empty.
    std::string stdoutPath;
    // "NAME=value" entries added to (or replacing in) the environment.
    std::vector<std::string> environment;
};

// Runs `program` (a path) with `args`, its standard input from the null
// device.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
    TempDir capture;
    const std::string outPath =
        options.stdoutPath.empty() ? capture.file("stdout") : options.stdoutPath;
    const std::string errPath = capture.file("stderr");

    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());

    RunResult result;
    result.exitCode = spawnAndWait(argv, options.environment, outPath, errPath);
    if (options.stdoutPath.empty()) result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

#ifdef AGENTFILE_TOOL
inline RunResult runAgentfile(const std::vector<std::string>& args,
                              const RunOptions& options = {}) {
    return runProgram(AGENTFILE_TOOL, args, options);
}
#endif

// An agent file: the banner, "Version:1.0", the header tag lines given, the
// "Spatial Data" banner and the blocks given.
inline std::string agentFileText(const std::string& headerTags, const std::string& blocks) {
    return "#**********************************************************\n"
           "#          TERVA Spatial Framework Spatial Agent File\n"
           "#**********************************************************\n"
           "Version:1.0\n" +
           headerTags +
           "\n#***********************************************************\n"
           "#          Spatial Data\n"
           "#***********************************************************\n" +
           blocks;
}

// Whether anything (a symbolic link included) has that name.
inline bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace terva_test
