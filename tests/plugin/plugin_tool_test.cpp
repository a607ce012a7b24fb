// The agentfile tool with the loader's small plug-ins: the global --verbose,
// the formats subcommand, warnings for names registered twice, refused
// plug-in files and a plug-in whose registration takes the process down.

#include <sys/stat.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ToolRunner.h"

using terva_test::runAgentfile;
using terva_test::RunResult;
using terva_test::TempDir;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The rows of a text table with the column gaps (two blanks or more)
// written as " | ", so that they can be compared without the widths.
std::vector<std::string> rowsOf(const std::string& table) {
    // A gap becomes one separator whatever its width, while a single blank stays: "image opener
    // twin" gives "image opener | twin". Blanks of two or more at a line's end would leave a
    // trailing separator.
    std::vector<std::string> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::string row;
        for (size_t i = 0; i < line.size(); ++i) {
            // At the last character only one character is left to compare, so a lone blank there
            // is no gap. The inner loop stops on the gap's last blank, and the outer ++i then
            // steps past it.
            if (line.compare(i, 2, "  ") == 0) {
                while (i + 1 < line.size() && line[i + 1] == ' ') ++i;
                row += " | ";
            } else {
                row += line[i];
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// The whole row has to be equal, so a wrong USED value or library path in an otherwise matching
// row is not accepted.
bool hasRow(const std::vector<std::string>& rows, const std::string& row) {
    for (const std::string& r : rows)
        if (r == row) return true;
    return false;
}

// The order in which a test passes the two libraries decides which one's "twin" is in use, so
// kFirst has to stand for the one loaded first.
const std::string kFirst = TWIN_FIRST, kSecond = TWIN_SECOND;

}  // namespace

// Both libraries register "twin" in three kinds. For formats and database callbacks the first
// registration stays in use, for image openers the later one replaces it, so swapping the two
// arguments would turn the expected rows round.
TEST(AgentfilePlugInTest, FormatsListsEachRegistrationWithItsLibrary) {
    const RunResult result =
        runAgentfile({"formats", "--plugin", TWIN_FIRST, "--plugin", TWIN_SECOND});
    ASSERT_EQ(0, result.exitCode) << result.err;
    const std::vector<std::string> rows = rowsOf(result.out);
    ASSERT_FALSE(rows.empty());
    // Only the heading is tied to a position; the rows below may come in any order.
    EXPECT_EQ("KIND | NAME | USED | LIBRARY", rows[0]);
    for (const std::string& row : {
             "format | twin | yes | " + kFirst,
             "format | twin-first | yes | " + kFirst,
             "format | twin | no | " + kSecond,
             "format | twin-second | yes | " + kSecond,
             "image opener | twin | no | " + kFirst,
             "image opener | twin | yes | " + kSecond,
             "database callbacks | twin | yes | " + kFirst,
             "database callbacks | twin | no | " + kSecond,
         })
        EXPECT_TRUE(hasRow(rows, row)) << row << "\nin:\n" << result.out;

    // Each name registered twice is a warning naming both libraries, with
    // or without --verbose.
    for (const std::string& warning : {
             "agentfile: warning: plug-in " + kSecond +
                 ": format \"twin\" is already registered by " + kFirst +
                 ", whose entry stays in use\n",
             "agentfile: warning: plug-in " + kSecond +
                 ": image opener \"twin\" is already registered by " + kFirst +
                 "; this one is used from now on\n",
             "agentfile: warning: plug-in " + kSecond +
                 ": database callbacks \"twin\" is already registered by " + kFirst +
                 ", whose entry stays in use\n",
         })
        EXPECT_TRUE(contains(result.err, warning)) << warning << "\nin:\n" << result.err;
    EXPECT_FALSE(contains(result.err, "loading plug-in")) << result.err;

    const RunResult json =
        runAgentfile({"formats", "--json", "--plugin", TWIN_FIRST, "--plugin", TWIN_SECOND});
    ASSERT_EQ(0, json.exitCode) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    int twins = 0;
    for (const nlohmann::json& entry : document["registered"]) {
        if (entry["name"] != "twin") continue;
        ++twins;
        const bool first = entry["library"] == kFirst;
        // The two conditions combine as an exclusive or. From the first library a format gives
        // true != false, so used, and an image opener true != true, so not used; from the second
        // library both answers are reversed.
        EXPECT_EQ(first != (entry["kind"] == "image opener"), entry["used"].get<bool>()) << entry;
    }
    // Three kinds times two libraries. Without the count, entries missing from the JSON would pass
    // unnoticed, as the loop checks only what it finds.
    EXPECT_EQ(6, twins);
}

TEST(AgentfilePlugInTest, VerboseNamesEachLibraryBeforeOpeningItAndWhatItRegistered) {
    // The first library is named again at the end to get the "loaded already" message. The
    // counting plug-in between them shows that an earlier load is remembered, not just the latest.
    const RunResult result = runAgentfile({"--verbose", "formats", "--plugin", TWIN_FIRST,
                                           "--plugin", COUNTING_PLUGIN, "--plugin", TWIN_FIRST});
    ASSERT_EQ(0, result.exitCode) << result.err;
    const std::string expected =
        "agentfile: loading plug-in " + kFirst + "\n" + "agentfile: plug-in " + kFirst +
        " registered format \"twin\", format \"twin-first\", image opener \"twin\", database "
        "callbacks \"twin\"\n" +
        "agentfile: loading plug-in " COUNTING_PLUGIN
        "\n"
        "agentfile: plug-in " COUNTING_PLUGIN
        " registered format \"counting\"\n"
        "agentfile: loading plug-in " +
        kFirst + "\n" + "agentfile: plug-in " + kFirst + " is loaded already (as " + kFirst + ")\n";
    // Position 0 means that stderr begins with exactly this sequence; further text may follow it.
    EXPECT_EQ(0u, result.err.find(expected)) << result.err;

    // After the subcommand, -v and --verbose are list's own: file names.
    TempDir dir;
    terva_test::writeFile(dir.file("a.shp"), "");
    terva_test::writeFile(
        dir.file("m.agent"),
        terva_test::agentFileText("format:shape\n",
                                  "LayerName:l\n\tdirectory:" + dir.path() + "\n\t\tFile:a.shp\n"));
    // The global --verbose stays in front in both runs, so the two meanings of the option are
    // tried together on one command line.
    for (const char* option : {"-v", "--verbose"}) {
        const RunResult list = runAgentfile({"--verbose", "list", option, dir.file("m.agent")});
        EXPECT_EQ(0, list.exitCode) << list.err;
        EXPECT_TRUE(contains(list.out, "\n       a.shp\n")) << list.out;
        // No plug-in is named on this command line, so the global --verbose adds nothing to
        // stderr.
        EXPECT_EQ("", list.err);
    }
}

TEST(AgentfilePlugInTest, CrashingRegistrationIsNamedBeforeItRuns) {
    const RunResult result = runAgentfile({"--verbose", "formats", "--plugin", CRASHING_PLUGIN});
    EXPECT_EQ(terva_test::kAbortExitCode, result.exitCode) << result.err;
    // The loading line has to be the last thing on stderr: it is written before the library is
    // opened, so it still names the culprit when the process dies during registration.
    const std::string last = "agentfile: loading plug-in " CRASHING_PLUGIN "\n";
    // Guards the subtraction below, which would wrap round on a shorter stderr and make substr
    // throw.
    ASSERT_LE(last.size(), result.err.size()) << result.err;
    EXPECT_EQ(last, result.err.substr(result.err.size() - last.size())) << result.err;
}

TEST(AgentfilePlugInTest, RefusedPlugInsAndPathEntriesAreReported) {
    TERVA_SKIP_ON_WINDOWS("permission bits");
    TempDir dir;
    // The directory is made writable by its owner only, so that the file's own mode is what the
    // refusal is about.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    const std::string loose = dir.file("loose.so");
    // A copy of a plug-in that loads in the test above, so its content cannot be the reason for
    // the refusal.
    terva_test::writeFile(loose, terva_test::readFile(COUNTING_PLUGIN));
    // 0666 sets the write bits of group and others (0022). An explicit chmod is not narrowed by
    // the umask, as the mode of a newly created file is.
    ASSERT_EQ(0, chmod(loose.c_str(), 0666));
    const RunResult refused = runAgentfile({"formats", "--plugin", loose});
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_EQ("agentfile: plug-in " + loose +
                  ": the file is writable by others (108974: the plug-in file is writable by "
                  "its group or by others)\n",
              refused.err);
    EXPECT_EQ("", refused.out);

    // A relative entry of the plug-in path is skipped with a warning.
    terva_test::RunOptions options;
    options.environment = {"TERVA_PLUGIN_PATH=plugins"};
    const RunResult relative = runAgentfile({"formats"}, options);
    // Unlike a refused --plugin, which ends with 1, a skipped path entry leaves the exit code at
    // 0.
    EXPECT_EQ(0, relative.exitCode) << relative.err;
    EXPECT_TRUE(contains(relative.err,
                         "agentfile: warning: plug-in plugins: a relative entry of "
                         "TERVA_PLUGIN_PATH is not searched"))
        << relative.err;
}
