// The progress of a map being built: shown on standard error while it is a
// terminal (here a pseudo-terminal the test opens), rewritten in place and
// blanked out at the end; nothing when standard error is a file.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolRunner.h"

using terva_test::readFile;
using terva_test::runAgentfile;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

struct TerminalRun {
    int exitCode = -1;
    std::string out;       // standard output (a file)
    std::string terminal;  // what reached the terminal: standard error
};

// Runs the tool with its standard error (and input) on a new
// pseudo-terminal and its standard output in a file of `dir`.
TerminalRun runOnTerminal(const TempDir& dir, const std::vector<std::string>& args) {
    const std::string outPath = dir.file("stdout");
    std::vector<std::string> argv = {AGENTFILE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);

    TerminalRun run;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) return run;
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.terminal.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO: the child closed the terminal's last descriptor
        }
    }
    close(master);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readFile(outPath);
    return run;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Three point layers; the third names a file that is no data when
// `brokenLast` is set.
std::string writeMap(const TempDir& dir, bool brokenLast) {
    writeFile(dir.file("p.geojson"),
              "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
              "\"properties\":{},\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}]}");
    writeFile(dir.file("notes.txt"), "no data\n");
    std::string text = "Version:1.0\nformat:gdal\nrootdir:.\n\n";
    for (const char* name : {"one", "two", "three"}) {
        const bool broken = brokenLast && std::string(name) == "three";
        text += std::string("LayerName:") + name +
                "\n\tdirectory:ROOTDIR\n\t\tFile:" + (broken ? "notes.txt" : "p.geojson") + "\n\n";
    }
    const std::string agent = dir.file(brokenLast ? "broken.agent" : "three.agent");
    writeFile(agent, text);
    return agent;
}

}  // namespace

TEST(AgentfileProgressTest, ShownOnATerminalAndBlankedOutAtTheEnd) {
    TempDir dir;
    const std::string agent = writeMap(dir, false);
    const std::string first = "\r" + agent + ": building: 1/3 layers";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"map", agent}, std::vector<std::string>{"map", agent, "-q"},
          std::vector<std::string>{"query", agent, "--cover", "0,0,5,5"}}) {
        const TerminalRun run = runOnTerminal(dir, args);
        EXPECT_EQ(0, run.exitCode) << run.terminal;
        // The first report is always shown; the line ends blanked out
        // (spaces over its widest form, the cursor back at the start).
        ASSERT_EQ(0u, run.terminal.find(first)) << run.terminal;
        const std::string blank = "\r" + std::string(first.size() - 1, ' ') + "\r";
        EXPECT_EQ(run.terminal.size() - blank.size(), run.terminal.rfind(blank)) << run.terminal;
        EXPECT_FALSE(contains(run.out, "building")) << run.out;
        EXPECT_TRUE(contains(run.out, "three")) << run.out;

        // The same run with standard error in a file: no progress at all.
        const terva_test::RunResult plain = runAgentfile(args);
        EXPECT_EQ(0, plain.exitCode) << plain.err;
        EXPECT_EQ("", plain.err);
        EXPECT_EQ(run.out, plain.out);
    }
}

// A failure after some layers are built starts on a line of its own, not
// behind the progress line.
TEST(AgentfileProgressTest, AFailureIsPrintedAfterTheLineIsBlankedOut) {
    TempDir dir;
    const std::string agent = writeMap(dir, true);
    const TerminalRun run = runOnTerminal(dir, {"map", agent, "--strict"});
    EXPECT_NE(0, run.exitCode);
    const std::string line = agent + ": building: 1/3 layers";
    ASSERT_TRUE(contains(run.terminal, line)) << run.terminal;
    EXPECT_TRUE(
        contains(run.terminal, "\r" + std::string(line.size(), ' ') + "\r" + agent + ": 109001: "))
        << run.terminal;
}
