/*
 * Runs the agentfile list command on small files made in a temporary directory and on the shipped
 * examples, and checks its text and JSON output, exit code and standard error. The text tests
 * compare whole outputs, so a single space counts. The JSON tests either parse the output and look
 * up single values, or compare it byte for byte with treeDump, which loads the same file through
 * the library inside the test and builds the expected document from its records.
 * expectSameAsTreeDump ties the two together for one path.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TERVASpatialAgentFileInterface.h"
#include "ToolRunner.h"

using terva_test::agentFileText;
using terva_test::runAgentfile;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

// An agent file with one wildcard layer over two local files and one layer holding a web address.
// The data files are empty, as their names alone enter the expected output.
struct ListFixture {
    // Must be declared before path, whose initialiser calls dir.file(); members are initialised in
    // the order of their declaration.
    TempDir dir;
    std::string path = dir.file("map.agent");

    ListFixture() {
        writeFile(dir.file("Zeta.shp"), "");
        writeFile(dir.file("alpha.shp"), "");
        writeFile(path, agentFileText("format:shape\nrootdir:.\nTitle:Städte\n",
                                      "LayerName:Städte\n"
                                      "\tcolour:red\n"
                                      "\tscale:(0,5000)\n"
                                      "\tcolour:blue\n"
                                      "\tdirectory:ROOTDIR\n"
                                      "\t\tFile:*.shp\n"
                                      "\n"
                                      "LayerName:web\n"
                                      "\tdirectory:N/A\n"
                                      "\t\tFile:http://example.org/a.png\n"));
    }
};

}  // namespace

TEST(AgentfileListTest, TextShowsHeaderTagsThenOneRowPerLayer) {
    ListFixture f;
    const std::string root = terva_test::slashed(f.dir.path());  // rootdir:. gives slashes
    // Columns line up by characters, "ä" included; a repeated tag name shows
    // every time, with its own value.
    const std::string header =
        "version: 1.0\n"
        "format: shape\n"
        "rootdir: .\n"
        "title: Städte\n"
        "\n";
    // The column is as wide as the longer of its title and the directory: for a root of 20
    // characters, the 9 of DIRECTORY are followed by 11 spaces. The subtraction is unsigned, so
    // the temporary path has to be at least 9 characters long.
    const std::string pad(root.size() - 9, ' ');  // DIRECTORY column beyond its title
    // Städte takes 6 characters and 2 spaces, LAYER 5 and 3, web 3 and 5, so the second column
    // starts after 8 characters in each line. Counting bytes would make Städte 7 long and break
    // the line-up. N/A is filled up to the root's length, with 17 spaces for a root of 20, before
    // the gap of two.
    const std::string rows = "LAYER   DIRECTORY" + pad + "  FILES  WILDCARD  TAGS\n" + "Städte  " +
                             root + "  2      yes       colour=red; scale=(0,5000); colour=blue\n" +
                             "web     N/A" + std::string(root.size() - 3, ' ') + "  1      no\n";

    const terva_test::RunResult plain = runAgentfile({"list", f.path});
    EXPECT_EQ(0, plain.exitCode);
    EXPECT_EQ(header + rows, plain.out);
    EXPECT_EQ("", plain.err);

    const terva_test::RunResult verbose = runAgentfile({"list", "-v", f.path});
    EXPECT_EQ(0, verbose.exitCode);
    // With -v each layer's row is followed by its files, indented by 8 spaces, the width of the
    // first column and its gap. Wildcard matches appear without .shp and in byte order, where the
    // capital Z comes before a; the web address stays whole.
    EXPECT_EQ(header + "LAYER   DIRECTORY" + pad + "  FILES  WILDCARD  TAGS\n" + "Städte  " + root +
                  "  2      yes       colour=red; scale=(0,5000); colour=blue\n" +
                  "        Zeta\n"
                  "        alpha\n" +
                  "web     N/A" + std::string(root.size() - 3, ' ') + "  1      no\n" +
                  "        http://example.org/a.png\n",
              verbose.out);
}

TEST(AgentfileListTest, HeaderWithoutLayers) {
    TempDir dir;
    const std::string path = dir.file("empty.agent");
    writeFile(path, agentFileText("format:shape\n", ""));
    const terva_test::RunResult result = runAgentfile({"list", path});
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("version: 1.0\nformat: shape\n\nno layers\n", result.out);

    const terva_test::RunResult json = runAgentfile({"list", "--json", path});
    EXPECT_EQ(0, json.exitCode);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    // The list has to be [] and not null, so that scripts can loop over it; empty() alone would
    // accept null too.
    EXPECT_TRUE(document["layers"].is_array());
    EXPECT_TRUE(document["layers"].empty());
}

TEST(AgentfileListTest, JsonOfTheShippedExample) {
    const std::string examples = TERVA_SOURCE_DIR "/examples";
    const std::string path = examples + "/city.agent";
    const terva_test::RunResult result = runAgentfile({"list", "--json", path});
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("", result.err);
    const nlohmann::json document = nlohmann::json::parse(result.out);

    EXPECT_EQ(path, document["file"]);
    EXPECT_EQ("gdal", document["format"]);
    const std::vector<std::pair<std::string, std::string>> headerTags = {
        {"version", "1.0"},
        {"format", "gdal"},
        {"rootdir", "."},
        {"title", "City of Example, base map"},
        {"projection", "EPSG:3857"},
    };
    ASSERT_EQ(headerTags.size(), document["header"].size());
    for (size_t i = 0; i < headerTags.size(); ++i) {
        EXPECT_EQ(headerTags[i].first, document["header"][i]["name"]);
        EXPECT_EQ(headerTags[i].second, document["header"][i]["value"]);
    }

    const nlohmann::json null;
    // One entry per layer, in file order. The full directory is the root and the relative part
    // joined by a backslash, even though the root itself is written with slashes. A layer that
    // lies directly in the root, as districts does, has null for its relative part.
    const struct {
        std::string name;
        nlohmann::json directory, root, relative;
        std::vector<std::string> files;
        bool wildcard;
        std::vector<std::string> tagNames;
    } layers[] = {
        {"districts",
         examples,
         examples,
         null,
         {"districts.geojson"},
         false,
         {"display scale", "colour"}},
        {"roads",
         examples + "\\data",
         examples,
         "data",
         {"major", "minor"},
         false,
         {"display scale", "line style"}},
        {"parks",
         examples + "\\data",
         examples,
         "data",
         {"central", "north", "riverside"},
         true,
         {"display scale", "fill style", "colour"}},
        {"landmarks",
         examples + "\\town",
         examples,
         "town",
         {"places.geojson"},
         false,
         {"display scale"}},
        {"heights",
         examples + "\\town",
         examples,
         "town",
         {"heights.tif"},
         false,
         {"display scale", "transparent colour"}},
    };
    ASSERT_EQ(std::size(layers), document["layers"].size());
    for (size_t i = 0; i < std::size(layers); ++i) {
        SCOPED_TRACE(layers[i].name);
        const nlohmann::json& layer = document["layers"][i];
        EXPECT_EQ(layers[i].name, layer["name"]);
        EXPECT_EQ(layers[i].directory, layer["directory"]);
        EXPECT_EQ(layers[i].root, layer["root_directory"]);
        EXPECT_EQ(layers[i].relative, layer["relative_directory"]);
        EXPECT_EQ(layers[i].files, layer["files"].get<std::vector<std::string>>());
        EXPECT_EQ(layers[i].files.size(), layer["file_count"].get<size_t>());
        EXPECT_EQ(layers[i].wildcard, layer["wildcard"]);
        std::vector<std::string> tagNames;
        for (const nlohmann::json& tag : layer["tags"]) {
            tagNames.push_back(tag["name"]);
            EXPECT_TRUE(tag["value"].is_string());
        }
        EXPECT_EQ(layers[i].tagNames, tagNames);
    }
    // Layer 2 is parks and its tag 2 is colour, both counted from 0; the value stays one string.
    EXPECT_EQ("(120,190,90)", document["layers"][2]["tags"][2]["value"]);
}

// Agent files are bytes; a value that is not UTF-8 still gives valid JSON,
// with U+FFFD in place of the bad byte.
TEST(AgentfileListTest, JsonStaysValidForBytesThatAreNotUtf8) {
    TempDir dir;
    const std::string path = dir.file("latin1.agent");
    // The layer name's literal is split after \xdf because a hex escape takes in all hex digits
    // that follow it, and the e of "en" is one. The n after \xfc is not, so the title needs no
    // split.
    writeFile(path, agentFileText("format:shape\ntitle:M\xfcnchen\n",
                                  "LayerName:Stra\xdf"
                                  "en\n\tdirectory:/d\n\t\tFile:a\n"));
    const terva_test::RunResult result = runAgentfile({"list", "--json", path});
    ASSERT_EQ(0, result.exitCode) << result.err;
    // parse throws on text that is not valid UTF-8, so getting past this line already shows that
    // the bad bytes were replaced. The title is header entry 2, after version and format.
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ("M\xef\xbf\xbdnchen", document["header"][2]["value"]);
    EXPECT_EQ(
        "Stra\xef\xbf\xbd"
        "en",
        document["layers"][0]["name"]);
}

TEST(AgentfileListTest, FailedLoadPrintsNothingButTheFailure) {
    const std::string broken = TERVA_SOURCE_DIR "/examples/broken.agent";
    for (const char* option : {"-v", "--json"}) {
        SCOPED_TRACE(option);
        const terva_test::RunResult result = runAgentfile({"list", option, broken});
        EXPECT_EQ(1, result.exitCode);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(0u, result.err.rfind(broken + ":15: 108909: ", 0)) << result.err;
    }
}

namespace {

using TERVAPP_3_12_0::TERVASpatialAgentFileInterface;
using TERVAPP_3_12_0::TERVASpatialAgentFileRecord;

// The document of list --json as one tree, dumped whole: how the tool
// wrote it before it wrote as it goes. Scripts may compare the output
// byte for byte, so the streamed output must stay the same.
std::string treeDump(const std::string& path, const TERVASpatialAgentFileInterface& file) {
    using Json = nlohmann::ordered_json;
    const auto textOrNull = [](const char* text) { return text ? Json(text) : Json(nullptr); };
    // Started as an array, so that a list without entries dumps as [] and not null. Each entry
    // pushed is a list of pairs that begin with a string, which the library turns into an object.
    Json header = Json::array();
    for (const auto* tag : file.getHeader().getHeaderTags())
        header.push_back({{"name", tag->getTag()}, {"value", tag->getValue()}});
    Json layers = Json::array();
    for (const TERVASpatialAgentFileRecord& record : file.getRecords()) {
        Json tags = Json::array();
        for (const auto* tag : record.getTags())
            if (std::strcmp(tag->getTag(), "layername") != 0)
                tags.push_back({{"name", tag->getTag()}, {"value", tag->getValue()}});
        long status = 0;
        std::vector<std::string> files;
        for (const char* name : record.getFileList(status)) files.emplace_back(name);
        const char* name = record.getTag("layername");
        layers.push_back({
            {"name", name ? name : ""},
            {"directory", textOrNull(record.getFullDir())},
            {"root_directory", textOrNull(record.getRootDirectory())},
            {"relative_directory", textOrNull(record.getRelativeDir())},
            {"file_count", files.size()},
            {"files", files},
            {"wildcard", record.wasWcUsed()},
            {"tags", tags},
        });
    }
    // ordered_json keeps the keys in the order written here, which the byte comparison depends on;
    // plain json would sort them.
    const Json document = {{"file", path},
                           {"format", textOrNull(file.getHeader().getTag("format"))},
                           {"header", header},
                           {"layers", layers}};
    // Text that is not ASCII is kept as it is, and the replace handler puts U+FFFD for bad bytes
    // where the default one would throw. dump adds no line feed at the end, but the tool does.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Runs list --json on `path` and compares it with the tree's dump; files
// that do not load are left out (a failed load prints nothing).
void expectSameAsTreeDump(const std::string& path, const std::string& shownName) {
    const TERVASpatialAgentFileInterface file(path.c_str());
    if (file.getStatus() != 0) return;
    SCOPED_TRACE(shownName);
    const terva_test::RunResult result = runAgentfile({"list", "--json", path});
    // A failed ASSERT leaves only this function, so a caller's loop goes on with its next file.
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(treeDump(path, file), result.out);
}

}  // namespace

// The escapes of JSON and the replacement of bytes that are not UTF-8
// (cut, overlong and surrogate sequences, stray continuation bytes), empty
// arrays and values, and every agent file of the examples and of the
// loader's fuzz corpus (with the directory the fuzz target gives them).
TEST(AgentfileListTest, JsonIsByteForByteTheDumpOfTheWholeTree) {
    TempDir dir;
    const std::string odd = dir.file("odd.agent");
    writeFile(odd,
              agentFileText("format:a\"b\\c\ntitle:\x01\x1f\x7f \xc2\x9b \xe2\x82\xac\nempty:\n",
                            "LayerName:\xe2\x82 cut\n"
                            "\tnote:\xc0\xaf overlong \xed\xa0\x80 surrogate \x80\xbf stray\n"
                            "\tquote:\"\t\b\f\r\n"
                            "\tdirectory:N/A\n"
                            "\t\tFile:\xf0\x9f\x97\xba \xf4\x90\x80\x80\n"));
    expectSameAsTreeDump(odd, "odd.agent");

    for (const char* name : {"city.agent", "town.agent"}) {
        const std::string path = std::string(TERVA_SOURCE_DIR "/examples/") + name;
        expectSameAsTreeDump(path, name);
    }

    // Enough layers for several pieces composed on threads of their own
    // (the tree holds values unmasked: no passwords here).
    std::string blocks;
    // The number is part of each layer's name, note and file, so a lost or misplaced layer shows
    // up. Layer 7 has directory d2 and no extra tag; layer 9 has directory d4 and one, so the
    // blocks differ in length.
    for (int i = 0; i < 9000; ++i) {
        const std::string n = std::to_string(i);
        blocks += "LayerName:layer " + n + "\n\tnote:\"" + n + "\"\t\xe2\x82\xac\n" +
                  (i % 3 == 0 ? "\textra:" + n + "\n" : "") + "\tdirectory:d" +
                  std::to_string(i % 5) + "\n\t\tFile:f" + n + "\n\n";
    }
    const std::string many = dir.file("many.agent");
    writeFile(many, agentFileText("format:x\n", blocks));
    expectSameAsTreeDump(many, "many.agent");

    // The fixed contents of the fuzz target's directory (fuzz/FuzzSupport.h).
    const std::string data = dir.file("data");
    ASSERT_TRUE(terva_test::makeDirectory(data));
    ASSERT_TRUE(terva_test::makeDirectory(data + "/sub.des"));
    for (const char* name : {"North.des", "East.des", "east.des", "a.txt", "b.txt", ".hidden.des"})
        writeFile(data + "/" + name, "");
    // Each corpus entry is copied over this one file, which lies beside data, so that an entry
    // with rootdir:. can reach that directory. The trace therefore has to give the entry's own
    // name.
    const std::string input = dir.file("input.agent");
    for (const char* folder : {"/fuzz/corpus/loader", "/fuzz/regressions/loader"}) {
        const std::string corpus = std::string(TERVA_SOURCE_DIR) + folder;
        for (const std::string& name : terva_test::directoryEntries(corpus)) {
            writeFile(input, terva_test::readFile(corpus + "/" + name));
            expectSameAsTreeDump(input, name);
        }
    }
}
