/*
 * Runs agentfile with wrong command lines, with help options and with --version, and checks the
 * exit code, 2 for the wrong ones and 0 for the others, and which of the two output streams holds
 * the text. The wrong lines share one valid agent file and one output path that must stay absent,
 * so a case that touched either would also fail the cases after it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolRunner.h"

using terva_test::agentFileText;
using terva_test::readFile;
using terva_test::runAgentfile;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

const std::string kValid =
    agentFileText("format:raster\n", "LayerName:roads\n\tdirectory:/data\n\t\tFile:roads.shp\n\n");

}  // namespace

// Every wrong command line exits with 2, says why on standard error, prints
// nothing on standard output and neither reads nor writes any file.
TEST(AgentfileUsageTest, WrongCommandLinesExitWith2AndTouchNothing) {
    TempDir dir;
    const std::string file = dir.file("a.agent");
    const std::string out = dir.file("out.agent");
    writeFile(file, kValid);

    // Among them are an option without its value or with an empty one, a value for the flag
    // --json, and an output path together with --in-place, in both orders.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frob"},
        {"--bogus", "check", file},
        {"check"},
        {"check", "--bogus", file},
        {"list"},
        {"list", file, file},
        {"list", "--json=maybe", file},
        {"format"},
        {"format", file, "-o"},
        {"format", file, "-o", ""},
        {"format", file, "-o", out, "--in-place"},
        {"format", "--in-place", file, "--output", out},
        {"format", file, file},
    };
    for (const std::vector<std::string>& args : cases) {
        // Arguments are quoted so that an empty one still shows in the trace, as ''.
        std::string shown;
        for (const std::string& arg : args) shown += " '" + arg + "'";
        SCOPED_TRACE("agentfile" + shown);
        const terva_test::RunResult result = runAgentfile(args);
        EXPECT_EQ(2, result.exitCode);
        EXPECT_EQ("", result.out);
        EXPECT_NE("", result.err);
        EXPECT_FALSE(terva_test::exists(out));
        EXPECT_EQ(kValid, readFile(file));
    }
}

TEST(AgentfileUsageTest, HelpOnEverySubcommand) {
    // "list -h --json" names no FILE and still exits with 0: a request for help outweighs a
    // missing argument.
    const struct {
        std::vector<std::string> args;
        std::string usage;  // the usage line the help starts its synopsis with
    } cases[] = {
        {{"--help"}, "Usage: agentfile [OPTIONS] SUBCOMMAND"},
        {{"-h"}, "Usage: agentfile [OPTIONS] SUBCOMMAND"},
        {{"check", "--help"}, "Usage: agentfile check [OPTIONS] FILE..."},
        {{"list", "--help"}, "Usage: agentfile list [OPTIONS] FILE"},
        {{"list", "-h", "--json"}, "Usage: agentfile list [OPTIONS] FILE"},
        {{"format", "--help"}, "Usage: agentfile format [OPTIONS] FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        const terva_test::RunResult result = runAgentfile(c.args);
        EXPECT_EQ(0, result.exitCode);
        EXPECT_NE(std::string::npos, result.out.find(c.usage)) << result.out;
        EXPECT_NE(std::string::npos, result.out.find("Exit codes: 0 ok, 1 a file failed, 2 usage"))
            << result.out;
        EXPECT_EQ("", result.err);
    }
    // The spaces around each name make the search match an indented entry of the subcommand list,
    // not just the word somewhere in a sentence.
    const terva_test::RunResult top = runAgentfile({"--help"});
    for (const char* sub : {"check", "list", "format"})
        EXPECT_NE(std::string::npos, top.out.find(std::string("  ") + sub + " ")) << sub;
}

TEST(AgentfileUsageTest, Version) {
    const terva_test::RunResult result = runAgentfile({"--version"});
    EXPECT_EQ(0, result.exitCode);
    // The number is written out here and has to change together with the tool's version.
    EXPECT_EQ("agentfile 3.12.0\n", result.out);
}
