// Text output shows outside text (names, tag values, paths) with its control
// characters escaped, as "ls -b" does; JSON output keeps it exact.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ToolRunner.h"

using terva_test::agentFileText;
using terva_test::runAgentfile;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

bool holdsControlBytes(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

TEST(AgentfileTerminalTextTest, EachKindOfByteIsShownByTheOneScheme) {
    struct Case {
        const char* raw;
        const char* shown;
    };
    const Case cases[] = {
        {"plain ASCII and UTF-8: Stra\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x97\xba",
         "plain ASCII and UTF-8: Stra\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x97\xba"},
        // On Windows a backslash separates directories and is kept.
        {"a\\b", terva_test::kWindows ? "a\\b" : "a\\\\b"},
        {"bel\a bs\b tab\t vt\v ff\f cr\r end", "bel\\a bs\\b tab\\t vt\\v ff\\f cr\\r end"},
        {"\x1b]0;title\x07 \x1b[2J", "\\033]0;title\\a \\033[2J"},
        {"one\x01 del\x7f", "one\\001 del\\177"},
        // The same inside runs of plain text longer than a machine word.
        {"plain for eight\x7f then a long run\\ and more",
         terva_test::kWindows ? "plain for eight\\177 then a long run\\ and more"
                              : "plain for eight\\177 then a long run\\\\ and more"},
        // C1 controls are two bytes in UTF-8; U+00A0 is the first one beyond.
        {"csi\xc2\x9b nel\xc2\x85 nbsp\xc2\xa0", "csi\\302\\233 nel\\302\\205 nbsp\xc2\xa0"},
        // Not UTF-8: a stray continuation byte, a Latin-1 letter, an
        // overlong form, a lead byte without its continuation, a surrogate.
        {"x\x80 M\xfcnchen \xc0\xaf \xe2\x82 \xed\xa0\x80",
         "x\\200 M\\374nchen \\300\\257 \\342\\202 \\355\\240\\200"},
    };
    std::string header = "format:shape\n";
    std::string expected = "version: 1.0\nformat: shape\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "t" + std::to_string(i);
        header += name + ":" + cases[i].raw + "\n";
        expected += name + ": " + cases[i].shown + "\n";
    }
    TempDir dir;
    writeFile(dir.file("bytes.agent"), agentFileText(header, ""));
    const terva_test::RunResult result = runAgentfile({"list", dir.file("bytes.agent")});
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(expected + "\nno layers\n", result.out);
}

// Plain text is copied a word at a time: a byte to escape at every place
// of a run (first, last, either side of a word's end), and plain texts of
// every length up to past two words.
TEST(AgentfileTerminalTextTest, EscapesAreFoundAtEveryPlaceOfARun) {
    const std::string backslash = terva_test::kWindows ? "\\" : "\\\\";
    const std::pair<std::string, std::string> specials[] = {
        {"\x01", "\\001"}, {"\\", backslash}, {"\x7f", "\\177"}, {"\xff", "\\377"}};
    std::string header = "format:shape\n";
    std::string expected = "version: 1.0\nformat: shape\n";
    int tag = 0;
    const auto add = [&](const std::string& raw, const std::string& shown) {
        const std::string name = "t" + std::to_string(tag++);
        header += name + ":" + raw + "\n";
        expected += name + ": " + shown + "\n";
    };
    for (const auto& special : specials)
        for (std::size_t at = 0; at < 18; ++at)
            add("x" + std::string(at, 'a') + special.first + std::string(17 - at, 'b'),
                "x" + std::string(at, 'a') + special.second + std::string(17 - at, 'b'));
    for (std::size_t length = 1; length <= 17; ++length)
        add(std::string(length, 'p'), std::string(length, 'p'));
    TempDir dir;
    writeFile(dir.file("runs.agent"), agentFileText(header, ""));
    const terva_test::RunResult result = runAgentfile({"list", dir.file("runs.agent")});
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(expected + "\nno layers\n", result.out);
}

TEST(AgentfileTerminalTextTest, NamesWithLineFeedsAndEscapesCannotForgeOutput) {
    TERVA_SKIP_ON_WINDOWS("file names with control characters");
    TempDir dir;
    // A data file whose name holds a line feed and an escape sequence, an
    // agent file whose own name does, a layer name with a colour change and
    // a layer whose wildcard matches nothing.
    writeFile(dir.file("ok\nfake row\x1b[31m.shp"), "");
    const std::string path = dir.file("town\n\x1b[2J.agent");
    writeFile(path, agentFileText("format:shape\nrootdir:.\n",
                                  "LayerName:roads\x1b[31m\n"
                                  "\tdirectory:ROOTDIR\n"
                                  "\t\tFile:*.shp\n"
                                  "\n"
                                  "LayerName:gone\x1b[0m\n"
                                  "\tdirectory:ROOTDIR\n"
                                  "\t\tFile:*.none\n"));
    const std::string shownPath = dir.path() + "/town\\n\\033[2J.agent";

    const terva_test::RunResult list = runAgentfile({"list", "-v", path});
    EXPECT_EQ(0, list.exitCode) << list.err;
    EXPECT_FALSE(holdsControlBytes(list.out)) << list.out;
    EXPECT_NE(std::string::npos, list.out.find("\nroads\\033[31m  ")) << list.out;
    EXPECT_NE(std::string::npos, list.out.find("  ok\\nfake row\\033[31m\n")) << list.out;

    const terva_test::RunResult check = runAgentfile({"check", path});
    EXPECT_EQ(0, check.exitCode) << check.err;
    EXPECT_EQ(shownPath + ": ok (2 layers, format shape)\n", check.out);
    EXPECT_EQ(0u, check.err.find(shownPath + ": warning: layer \"gone\\033[0m\" has no files"))
        << check.err;
    EXPECT_FALSE(holdsControlBytes(check.err)) << check.err;

    const terva_test::RunResult missing = runAgentfile({"check", path + "\x9b"});
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_EQ(shownPath +
                  "\\233: 108853: the agent file cannot be opened for reading: No such file or "
                  "directory\n",
              missing.err);

    // A save that fails names its target as given, escaped.
    const terva_test::RunResult save =
        runAgentfile({"format", path, "-o", dir.file("no\x1b[8mdir/out.agent")});
    EXPECT_EQ(1, save.exitCode);
    EXPECT_NE(std::string::npos, save.err.find("\n" + dir.path() + "/no\\033[8mdir/out.agent: "))
        << save.err;
    EXPECT_FALSE(holdsControlBytes(save.err)) << save.err;

    // JSON carries the exact text.
    const terva_test::RunResult json = runAgentfile({"list", "--json", path});
    ASSERT_EQ(0, json.exitCode) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(path, document["file"]);
    EXPECT_EQ("roads\x1b[31m", document["layers"][0]["name"]);
    EXPECT_EQ(std::vector<std::string>{"ok\nfake row\x1b[31m"}, document["layers"][0]["files"]);
}

TEST(AgentfileTerminalTextTest, CommandLineWordsInUsageErrorsAreEscaped) {
    const terva_test::RunResult misspelt = runAgentfile({"lis\x1b[8mt"});
    EXPECT_EQ(2, misspelt.exitCode);
    EXPECT_EQ(0u, misspelt.err.find("agentfile: unexpected argument \"lis\\033[8mt\""))
        << misspelt.err;

    const terva_test::RunResult option = runAgentfile({"list", "--x\x1b[8m", "a.agent"});
    EXPECT_EQ(2, option.exitCode);
    EXPECT_NE(std::string::npos, option.err.find("--x\\033[8m")) << option.err;
    EXPECT_FALSE(holdsControlBytes(option.err)) << option.err;
}
