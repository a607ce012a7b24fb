#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVAStatusText.h"
#include "ToolRunner.h"

using terva_test::agentFileText;
using terva_test::runAgentfile;
using terva_test::TempDir;
using terva_test::writeFile;
using TERVAPP_3_12_0::TERVAStatusText;

namespace {

// The failure line check prints: "PATH:LINE: CODE: text", without the line
// when it is 0.
std::string failure(const std::string& path, unsigned long line, long status,
                    const std::string& reason = "") {
    return path + (line != 0 ? ":" + std::to_string(line) : "") + ": " + std::to_string(status) +
           ": " + TERVAStatusText(status) + (reason.empty() ? "" : ": " + reason) + "\n";
}

// The agent file header (banner, version) takes lines 1 to 4; header tags
// follow from line 5 on.
const std::string kRoads = "LayerName:roads\n\tdirectory:/data\n\t\tFile:roads.shp\n\n";

struct CheckCase {
    const char* name;
    std::string content;  // empty: the file is not created; "DIRECTORY": a directory
    int exitCode;
    std::string out;          // "PATH" stands for the file's path
    unsigned long line;       // of a failure
    long status;              // of a failure; 0 when the file is fine
    std::string reason = "";  // the system's reason printed with it
};

std::string withPath(const std::string& text, const std::string& path) {
    std::string result = text;
    for (size_t at; (at = result.find("PATH")) != std::string::npos;) result.replace(at, 4, path);
    return result;
}

}  // namespace

TEST(AgentfileCheckTest, ReportsEachFileAndTheLineWhereLoadingStopped) {
    const std::vector<CheckCase> cases = {
        {"two layers", agentFileText("format:raster\n", kRoads + kRoads), 0,
         "PATH: ok (2 layers, format raster)\n", 0, 0},
        {"one layer, format with blanks", agentFileText("Format: Shape File \n", kRoads), 0,
         "PATH: ok (1 layer, format Shape File)\n", 0, 0},
        {"header only", agentFileText("format:raster\n", ""), 0,
         "PATH: ok (0 layers, format raster)\n", 0, 0},
        // Line 6: a header line without a colon.
        {"header error", agentFileText("format:raster\nrootdir data\n", kRoads), 1, "", 6, 108921},
        // Lines 5 format, 6 empty, 7-9 banner, 10 LayerName, 11 scale, 12 bad.
        {"record error in the middle of a block",
         agentFileText("format:raster\n",
                       "LayerName:roads\n\tscale:1\n\tdirectory\n\t\tFile:r\n\n" + kRoads),
         1, "", 12, 108909},
        // The second block (line 14) ends at end of file without a File line.
        {"block without File line at end of file",
         agentFileText("format:raster\n", kRoads + "LayerName:rivers\n\tdirectory:/w"), 1, "", 14,
         108913},
        {"no format", agentFileText("rootdir:.\n", kRoads), 1, "", 0, 108851},
        {"not there", "", 1, "", 0, 108853, "No such file or directory"},
        {"a directory", "DIRECTORY", 1, "", 0, 108853, terva_test::kDirectoryOpenReason},
        // A NUL byte makes the file no text, at the line that holds it.
        {"NUL in a record", agentFileText("format:raster\n", kRoads + std::string("#\0\n", 3)), 1,
         "", 14, 108936},
        // A byte-order mark before the first line is not part of it.
        {"byte-order mark", "\xEF\xBB\xBF" + agentFileText("format:raster\n", kRoads), 0,
         "PATH: ok (1 layer, format raster)\n", 0, 0},
    };

    TempDir dir;
    std::vector<std::string> allArgs = {"check"};
    std::string allOut, allErr;
    for (size_t i = 0; i < cases.size(); ++i) {
        const CheckCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case" + std::to_string(i) + ".agent");
        if (c.content == "DIRECTORY")
            ASSERT_TRUE(terva_test::makeDirectory(path));
        else if (!c.content.empty())
            writeFile(path, c.content);
        const std::string err = c.status != 0 ? failure(path, c.line, c.status, c.reason) : "";

        const terva_test::RunResult result = runAgentfile({"check", path});
        EXPECT_EQ(c.exitCode, result.exitCode);
        EXPECT_EQ(withPath(c.out, path), result.out);
        EXPECT_EQ(err, result.err);

        allArgs.push_back(path);
        allOut += withPath(c.out, path);
        allErr += err;
    }

    // All at once: every file is checked, in order; one failure is enough
    // for exit code 1.
    const terva_test::RunResult all = runAgentfile(allArgs);
    EXPECT_EQ(1, all.exitCode);
    EXPECT_EQ(allOut, all.out);
    EXPECT_EQ(allErr, all.err);
}

TEST(AgentfileCheckTest, ShippedExamples) {
    const std::string city = TERVA_SOURCE_DIR "/examples/city.agent";
    const std::string broken = TERVA_SOURCE_DIR "/examples/broken.agent";

    const terva_test::RunResult ok = runAgentfile({"check", city});
    EXPECT_EQ(0, ok.exitCode);
    EXPECT_EQ(city + ": ok (5 layers, format gdal)\n", ok.out);
    EXPECT_EQ("", ok.err);

    const terva_test::RunResult bad = runAgentfile({"check", broken});
    EXPECT_EQ(1, bad.exitCode);
    EXPECT_EQ("", bad.out);
    EXPECT_EQ(failure(broken, 15, 108909), bad.err);
}

// A wildcard that matches nothing loads (as a layer without files): check
// passes the file and warns about the layer.
TEST(AgentfileCheckTest, WarnsAboutAWildcardThatMatchedNothing) {
    TempDir dir;
    const std::string path = dir.file("parks.agent");
    writeFile(path, agentFileText("format:raster\nrootdir:.\n",
                                  "LayerName:parks\n\tdirectory:ROOTDIR\n\t\tFile:*.nothing\n"));
    const terva_test::RunResult result = runAgentfile({"check", path});
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ(path + ": ok (1 layer, format raster)\n", result.out);
    EXPECT_EQ(path + ": warning: layer \"parks\" has no files: its wildcard matched nothing in " +
                  terva_test::slashed(dir.path()) + "\n",
              result.err);
}
