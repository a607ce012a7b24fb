// Input that is no regular file: standard input ("-", /dev/stdin), pipes
// and FIFOs read like the same bytes in a file, with the working directory
// as the root directory "."; --in-place refuses them.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellRunner.h"
#include "TERVAStatusText.h"
#include "ToolRunner.h"

using terva_test::agentFileText;
using terva_test::readFile;
using terva_test::runAgentfile;
using terva_test::runShell;
using terva_test::TempDir;
using terva_test::writeFile;
using TERVAPP_3_12_0::TERVAStatusText;

namespace {

const std::string kWildcard = agentFileText("format:shape\nrootdir:.\n",
                                            "LayerName:all\n\tdirectory:ROOTDIR\n\t\tFile:*.shp\n");

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(AgentfileInputTest, StandardInputReadsLikeTheFile) {
    TempDir dir;
    const std::string broken = TERVA_SOURCE_DIR "/examples/broken.agent";
    const std::string city = TERVA_SOURCE_DIR "/examples/city.agent";
    const std::string nul = dir.file("nul.agent");
    writeFile(nul, agentFileText("format:shape\n", std::string("LayerName:a\0\n", 13)));
    for (const std::string& path : {broken, city, nul}) {
        for (const char* command : {"check", "list --json", "list -v"}) {
            SCOPED_TRACE(path + " " + command);
            const terva_test::RunResult direct =
                runShell(std::string(AGENTFILE_TOOL " ") + command + " " + path);
            for (const std::string& name : {"-", "/dev/stdin"}) {
                // From the examples' folder, where "rootdir:." finds the
                // same files.
                const terva_test::RunResult piped =
                    runShell("cd " TERVA_SOURCE_DIR "/examples && cat " + path +
                             " | " AGENTFILE_TOOL " " + command + " " + name);
                EXPECT_EQ(direct.exitCode, piped.exitCode);
                EXPECT_EQ(replaced(direct.err, path, name), piped.err);
                // The directories of "rootdir:." differ; nothing else does.
                if (path != city) EXPECT_EQ(replaced(direct.out, path, name), piped.out);
            }
        }
    }
    EXPECT_EQ("-:15: 108909: " + TERVAStatusText(108909) + "\n",
              runShell("cat " + broken + " | " AGENTFILE_TOOL " check -").err);
    EXPECT_EQ("-:10: 108936: " + TERVAStatusText(108936) + "\n",
              runShell("cat " + nul + " | " AGENTFILE_TOOL " check -").err);
}

// "rootdir:." is the agent file's folder for a file, the working directory
// for standard input and FIFOs; format - writes to standard output.
TEST(AgentfileInputTest, TheRootDirectoryOfAPipeIsTheWorkingDirectory) {
    TempDir dir, elsewhere;
    writeFile(dir.file("a.shp"), "");
    writeFile(elsewhere.file("c.shp"), "");
    const std::string path = dir.file("w.agent");
    writeFile(path, kWildcard);
    ASSERT_EQ(0, mkfifo(elsewhere.file("fifo").c_str(), 0600));

    const std::string expectA = "\t\tFile:a\n", expectC = "\t\tFile:c\n";
    const terva_test::RunResult fromFile =
        runShell("cd " + elsewhere.path() + " && " AGENTFILE_TOOL " format " + path);
    EXPECT_EQ(0, fromFile.exitCode) << fromFile.err;
    EXPECT_NE(std::string::npos, fromFile.out.find(expectA)) << fromFile.out;

    const terva_test::RunResult fromStdin =
        runShell("cd " + elsewhere.path() + " && cat " + path + " | " AGENTFILE_TOOL " format -");
    EXPECT_EQ(0, fromStdin.exitCode) << fromStdin.err;
    EXPECT_NE(std::string::npos, fromStdin.out.find(expectC)) << fromStdin.out;

    // A FIFO with a writer of our own that gives up after a while.
    const terva_test::RunResult fromFifo =
        runShell("cd " + elsewhere.path() + " && (timeout 10 cat " + path +
                 " >fifo &) && " AGENTFILE_TOOL " format fifo");
    EXPECT_EQ(0, fromFifo.exitCode) << fromFifo.err;
    EXPECT_EQ(fromStdin.out, fromFifo.out);
}

TEST(AgentfileInputTest, InPlaceNeedsARegularFile) {
    TempDir dir;
    const std::string path = dir.file("w.agent");
    writeFile(path, kWildcard);
    for (const std::string& input : {std::string("-"), std::string("/dev/stdin")}) {
        SCOPED_TRACE(input);
        const terva_test::RunResult result =
            runShell("cat " + path + " | " AGENTFILE_TOOL " format --in-place " + input);
        EXPECT_EQ(2, result.exitCode);
        EXPECT_EQ("agentfile: --in-place needs a regular file; " + input + " is none\n",
                  result.err);
        EXPECT_EQ("", result.out);
    }
    EXPECT_EQ(kWildcard, readFile(path));
    EXPECT_EQ(std::vector<std::string>{"w.agent"}, terva_test::directoryEntries(dir.path()));
}
