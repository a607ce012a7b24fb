#pragma once

// Runs the built agentfile binary as a user would: with arguments, its
// standard output and error captured in files, its exit code returned.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

extern char** environ;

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

// Runs `program` (a path) with `args`, its standard input from /dev/null.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
    TempDir capture;
    const std::string outPath =
        options.stdoutPath.empty() ? capture.file("stdout") : options.stdoutPath;
    const std::string errPath = capture.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& extra : options.environment) {
            const std::string key = extra.substr(0, extra.find('=') + 1);  // "NAME="
            replaced = replaced || text.compare(0, key.size(), key) == 0;
        }
        if (!replaced) envStrings.push_back(text);
    }
    envStrings.insert(envStrings.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(&entry[0]);
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(spawned));
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");

    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

inline bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The names in a directory, sorted ("." and ".." left out).
inline std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), &closedir);
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace terva_test
