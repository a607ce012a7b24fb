// "agentfile map" and "agentfile query" with the GDAL plug-in, run as a user
// runs them: on the committed example (examples/town.agent, whose output
// the README shows) and on broken inputs.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ToolRunner.h"

using terva_test::runAgentfile;
using terva_test::RunOptions;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

// Runs the agentfile tool as a separate command and checks its exit code, standard output and
// standard error. The tests use the committed example maps where the exact output matters, and
// write small agent files and data into a temporary directory where an input has to be broken or
// unusual. Text output is compared literally or by fragments, and JSON output is parsed and
// checked by key. Exit code 0 goes with a printed map or answer, 1 with a request that could not
// be carried out, and 2 with a bad command line.
const std::string kTown = std::string(TERVA_SOURCE_DIR) + "/examples/town.agent";

// An empty part is found in every text, so a case with an empty message would check nothing.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// The whole table is compared, so a change to the column layout, the order of the layers or the
// example data has to be made here as well. In SCALES, -1 as the second number means no upper
// limit.
TEST(AgentfileMapTest, ListsTheLayersOfTheExampleTown) {
    // The plug-in comes from the directory beside the library, or by name:
    // the same map either way.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"map", kTown},
          std::vector<std::string>{"map", kTown, "--plugin", TERVA_GDAL_PLUGIN}}) {
        const terva_test::RunResult result = runAgentfile(args);
        EXPECT_EQ(0, result.exitCode) << result.err;
        // Nothing may be written to standard error on success, not even a warning.
        EXPECT_EQ("", result.err);
        EXPECT_EQ(
            "map: Example Town\n"
            "coordinate system: EPSG:3857\n"
            "cover: 0,0,1000,800\n"
            "\n"
            "LAYER      KIND    MEMBERS  SCALES     COVER            ATTRIBUTES\n"
            "roads      vector  6        (0,50000)  0,0,1000,800     name String, lanes Integer, "
            "speed Real\n"
            "buildings  vector  5        (0,25000)  100,200,820,700  id INTEGER, name VARCHAR(40), "
            "use VARCHAR(20), height NUMERIC(5), built INTEGER, owner TEXT\n"
            "places     vector  4        (0,-1)     100,100,690,600  name String, kind String\n"
            "heights    raster  1        (0,10000)  0,0,1000,800     -\n",
            result.out);
    }
}

// Layers are addressed by their position, which is the order of the text table: 0 roads, 1
// buildings, 2 places, 3 heights.
TEST(AgentfileMapTest, JsonHasTheSameLayers) {
    const terva_test::RunResult result = runAgentfile({"map", kTown, "--json"});
    // Stops here on failure, since parsing an empty or broken document would throw and hide the
    // tool's own message.
    ASSERT_EQ(0, result.exitCode) << result.err;
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ("gdal", document["format"]);
    EXPECT_EQ((std::vector<double>{0, 0, 1000, 800}), document["cover"].get<std::vector<double>>());
    ASSERT_EQ(4u, document["layers"].size());
    const nlohmann::json& buildings = document["layers"][1];
    EXPECT_EQ("buildings", buildings["name"]);
    EXPECT_EQ("vector", buildings["kind"]);
    EXPECT_EQ(5, buildings["members"]);
    // The text's "name VARCHAR(40)" is split in JSON into a type and a size.
    EXPECT_EQ("VARCHAR", buildings["attributes"][1]["type"]);
    EXPECT_EQ(40, buildings["attributes"][1]["size"]);
    EXPECT_EQ("raster", document["layers"][3]["kind"]);
    EXPECT_EQ(-1.0, document["layers"][2]["display_scales"][1].get<double>())
        << "no upper limit shows as in the text: -1";
}

// Three windows over the same town: one that separates geometry from cover, a taller one with
// layers and attributes chosen, and one around everything that shows how multi-part features are
// counted.
TEST(AgentfileQueryTest, FindsWhatMeetsTheCoverByGeometry) {
    // The Old Cart Track's cover takes the square in; the track passes north
    // of it, so it is not found.
    const terva_test::RunResult result =
        runAgentfile({"query", kTown, "--cover", "620,500,700,580", "--attribute", "name"});
    // The first id works out as follows: 1 << 47 is 140737488355328, which leaves 131073, that is
    // (2 << 16) | 1, so layer 1, FID 2, first part. The place's id leaves only 1 after 3 << 47:
    // FID 0, first part.
    EXPECT_EQ(0, result.exitCode) << result.err;
    // Ids are (layer number << 47) | (FID << 16) | (part + 1).
    EXPECT_EQ(
        "ID               LAYER      name\n"
        "140737488486401  roads      Bakers Row\n"
        "281474976841729  buildings  Bakery\n"
        "422212465065985  places     Fountain\n"
        "3 objects in 620,500,700,580\n",
        result.out);

    // A taller square reaches the track; only the layers asked for.
    const terva_test::RunResult tall =
        runAgentfile({"query", kTown, "--cover", "620,500,700,600", "--layer", "roads",
                      "--attribute", "name", "--attribute", "speed", "--json"});
    ASSERT_EQ(0, tall.exitCode) << tall.err;
    const nlohmann::json document = nlohmann::json::parse(tall.out);
    // Only the layer asked for is listed, although buildings and places also have objects in the
    // lower part of this window.
    EXPECT_EQ((std::vector<std::string>{"roads"}),
              document["layers"].get<std::vector<std::string>>());
    // Fatal, because the lines below index both objects.
    ASSERT_EQ(2, document["count"]);
    EXPECT_EQ("Bakers Row", document["objects"][0]["attributes"]["name"]);
    EXPECT_EQ("Old Cart Track", document["objects"][1]["attributes"]["name"]);
    EXPECT_EQ(10.0, document["objects"][1]["attributes"]["speed"].get<double>());

    // A multi-part road is found once for each part in the cover, as a
    // member of its own; FID is held though not described.
    const terva_test::RunResult ring =
        runAgentfile({"query", kTown, "--cover=-1,-1,1001,801", "--layer", "roads", "--attribute",
                      "name", "--attribute", "FID"});
    // This window starts with a minus sign and is joined to its option by an equals sign. It
    // reaches one unit beyond the town's cover on every side, so every road is in it.
    ASSERT_EQ(0, ring.exitCode) << ring.err;
    // The two ids differ only in the part field: both have 4 << 16 for FID 4, followed by 1 for
    // the first part and 2 for the second.
    EXPECT_TRUE(contains(ring.out, "140737488617473  roads  Ring Road")) << ring.out;
    EXPECT_TRUE(contains(ring.out, "140737488617474  roads  Ring Road")) << ring.out;
    // Six objects, the same number as MEMBERS shows for roads in the table: parts are counted, not
    // features.
    EXPECT_TRUE(contains(ring.out, "6 objects in -1,-1,1001,801\n")) << ring.out;
}

// Covers failures of the agent file, the data, the plug-in and the command line. A malformed or
// absent cover ends with 2; an unknown layer or attribute can only be judged against the map and
// ends with 1.
TEST(AgentfileQueryTest, FailuresAreReportedWithTheirCodes) {
    TempDir dir;
    // The JSON stops after its first member, so the file exists but cannot be opened as a data
    // set.
    writeFile(dir.file("broken.geojson"), "{ \"type\": \"FeatureCollection\", ");
    writeFile(dir.file("broken.agent"),
              "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:roads\n\tdirectory:ROOTDIR\n"
              "\t\tFile:broken.geojson\n\n");
    // The same layer under another format name: the failure comes from the format having no
    // plug-in, before the broken data matters.
    writeFile(dir.file("other.agent"),
              "Version:1.0\nformat:shapes\nrootdir:.\n\nLayerName:roads\n\tdirectory:ROOTDIR\n"
              "\t\tFile:broken.geojson\n\n");

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;  // a part of standard error
    };
    // The message is matched as a fragment, because the paths in front of it change with the
    // temporary directory. In the cover "5,0,1,1" the minimum x of 5 lies above the maximum of 1,
    // which is refused just like a cover with three numbers.
    const Case cases[] = {
        {{"map", dir.file("broken.agent")}, 1, "broken.agent: 109001: GDAL cannot open"},
        {{"query", dir.file("broken.agent"), "--cover", "0,0,1,1"}, 1, "broken.geojson"},
        {{"map", dir.file("other.agent")},
         1,
         "other.agent: 108852: no data-type plug-in is registered"},
        {{"map", kTown, "--plugin", dir.file("missing.so")},
         1,
         "missing.so: cannot open shared object file"},
        {{"map", dir.file("none.agent")}, 1, "none.agent: 108853"},
        {{"map", dir.path()}, 1, ": 108853: the agent file cannot be opened for reading"},
        {{"query", kTown, "--cover", "1,2,3"}, 2, "--cover wants MINX,MINY,MAXX,MAXY"},
        {{"query", kTown, "--cover", "5,0,1,1"}, 2, "--cover wants"},
        {{"query", kTown}, 2, "--cover is required"},
        {{"query", kTown, "--cover", "0,0,1,1", "--layer", "rivers"},
         1,
         "the map has no layer \"rivers\" (its layers: roads, buildings, places, heights)"},
        {{"query", kTown, "--cover", "0,0,1000,800", "--attribute", "name", "--attribute",
          "nosuch"},
         1,
         "--attribute \"nosuch\": no layer queried describes it and no object found holds it "
         "(attributes described: name, lanes, speed, id,"},
    };
    for (const Case& c : cases) {
        const terva_test::RunResult result = runAgentfile(c.args);
        EXPECT_EQ(c.exitCode, result.exitCode) << c.args[1] << ": " << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        // A failed run must leave standard output empty, so that a script reading it never takes a
        // partial result for an answer.
        EXPECT_EQ("", result.out) << c.args[1];
    }
}

namespace {

// Web Mercator (the town's CRS) to longitude and latitude, in degrees.
std::string geographic(double minX, double minY, double maxX, double maxY) {
    // The sphere's radius in Web Mercator, in metres, and the factor from radians to degrees;
    // acos(-1) is pi.
    const double radius = 6378137.0, degrees = 180.0 / std::acos(-1.0);
    // Longitude is linear in x: 620 m gives about 0.00557 degrees.
    const auto lon = [&](double x) { return x / radius * degrees; };
    // The inverse of the spherical Mercator northing. At y = 0 the arctangent of 1 is a quarter of
    // pi, twice that less half of pi is 0, and the result is the equator.
    const auto lat = [&](double y) {
        return (2.0 * std::atan(std::exp(y / radius)) - std::acos(-1.0) / 2.0) * degrees;
    };
    // Four numbers of at most 24 characters each, three commas and the terminator need 100 bytes,
    // so nothing is cut off.
    char text[200];
    // Seventeen significant digits bring a double back unchanged, so the text form adds no error
    // to the window.
    std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g,%.17g", lon(minX), lat(minY), lon(maxX),
                  lat(maxY));
    return text;
}

}  // namespace

// A window in longitude and latitude finds what the same window in the
// map's metres finds; the cover searched is printed in the map's CRS.
TEST(AgentfileQueryTest, CoverCrsTransformsTheWindowIntoTheMapsCrs) {
    // The reference answer: the same window given directly in the map's own coordinates.
    const terva_test::RunResult metres =
        runAgentfile({"query", kTown, "--cover", "620,500,700,580", "--json"});
    const terva_test::RunResult degrees =
        runAgentfile({"query", kTown, "--cover", geographic(620, 500, 700, 580), "--cover-crs",
                      "EPSG:4326", "--json"});
    ASSERT_EQ(0, metres.exitCode) << metres.err;
    ASSERT_EQ(0, degrees.exitCode) << degrees.err;
    const nlohmann::json a = nlohmann::json::parse(metres.out);
    const nlohmann::json b = nlohmann::json::parse(degrees.out);
    EXPECT_EQ(3, b["count"]);
    // Whole objects are compared, ids and order included, not just their number.
    EXPECT_EQ(a["objects"], b["objects"]);
    // The window has been to degrees and back, so its corners are compared within a millionth of a
    // metre instead of exactly.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a["cover"][i].get<double>(), b["cover"][i].get<double>(), 1e-6);
    // The map's own CRS named: no transformation at all.
    const terva_test::RunResult same =
        runAgentfile({"query", kTown, "--cover", "620,500,700,580", "--cover-crs", "EPSG:3857"});
    EXPECT_EQ(0, same.exitCode) << same.err;
    EXPECT_TRUE(contains(same.out, "3 objects in 620,500,700,580\n")) << same.out;

    TempDir dir;
    // A CSV file with a WKT column carries a geometry but no coordinate system, so the map has
    // none to transform a window into.
    writeFile(dir.file("bare.csv"), "WKT,name\n\"POINT (5 5)\",bare\n");
    writeFile(dir.file("bare.agent"),
              "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:bare\n\tdirectory:ROOTDIR\n"
              "\t\tFile:bare.csv\n\n");
    // Three ways for the transformation to fail: an unknown code, a window outside the
    // projection's domain, and a map without a coordinate system. In the second, x starts at
    // 7,000,000 m while the globe's radius is about 6,378,000 m, so no point on the globe
    // corresponds to it.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } failures[] = {
        {{"query", kTown, "--cover", "0,0,1,1", "--cover-crs", "EPSG:999999"},
         "--cover-crs EPSG:999999: \"EPSG:999999\" is no coordinate reference system"},
        // Beyond the globe's rim in an orthographic view.
        {{"query", kTown, "--cover", "7000000,0,7100000,10", "--cover-crs",
          "+proj=ortho +lat_0=0 +lon_0=0 +datum=WGS84"},
         "the window cannot be transformed"},
        {{"query", dir.file("bare.agent"), "-q", "--cover", "0,0,1,1", "--cover-crs", "EPSG:4326"},
         "this map names none"},
    };
    for (const auto& failure : failures) {
        const terva_test::RunResult result = runAgentfile(failure.args);
        EXPECT_EQ(1, result.exitCode) << result.err;
        EXPECT_TRUE(contains(result.err, failure.message)) << result.err;
        EXPECT_EQ("", result.out);
    }
}

// One bad file on the plug-in path must not cost the user the map: the GDAL plug-in is still
// found, the exit code stays 0, and the warning names the file that was passed over.
TEST(AgentfileMapTest, BrokenPlugInOnThePluginPathIsOnlyAWarning) {
    TempDir dir;
    writeFile(dir.file("junk.so"), "not a library");
    RunOptions options;
    // Entries are written as NAME=value; the path is the directory that holds the junk file, not
    // the file itself.
    options.environment = {"TERVA_PLUGIN_PATH=" + dir.path()};
    const terva_test::RunResult result = runAgentfile({"map", kTown}, options);
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_TRUE(contains(result.err, "warning: plug-in " + dir.file("junk.so"))) << result.err;
    EXPECT_TRUE(contains(result.out, "map: Example Town")) << result.out;
}

// The map's warnings go to standard error, one line each, and -q leaves
// them out; the map itself is printed either way.
TEST(AgentfileMapTest, WarningsGoToStandardErrorUnlessQuiet) {
    TempDir dir;
    // The ring crosses itself at (5,5), which makes the polygon invalid, and its repair yields two
    // triangles. The point beside it is valid and must not be counted in the warning.
    writeFile(dir.file("shapes.geojson"),
              "{\"type\":\"FeatureCollection\",\"features\":["
              "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\","
              "\"coordinates\":[[[0,0],[10,10],[10,0],[0,10],[0,0]]]}},"
              "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Point\","
              "\"coordinates\":[50,50]}}]}");
    const std::string agent = dir.file("shapes.agent");
    writeFile(agent,
              "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:shapes\n\tdirectory:ROOTDIR\n"
              "\t\tFile:shapes.geojson\n\n");
    // Only the beginning of the line is fixed here; what follows "first: " is left open.
    const std::string warning =
        agent +
        ": warning: 109016: layer \"shapes\": 1 geometry is not valid, kept "
        "as GEOS repairs them (MakeValid) (first: ";

    struct Case {
        std::vector<std::string> args;
        bool warns;
    };
    // The quiet option is tried in its short and long form, before and after the file name, and
    // for both commands.
    const Case cases[] = {
        {{"map", agent}, true},
        {{"map", agent, "-q"}, false},
        {{"map", "--quiet", agent, "--json"}, false},
        {{"query", agent, "--cover", "0,0,1,1"}, true},
        {{"query", agent, "--cover", "0,0,1,1", "-q"}, false},
    };
    for (const Case& c : cases) {
        const terva_test::RunResult result = runAgentfile(c.args);
        EXPECT_EQ(0, result.exitCode) << result.err;
        if (c.warns) {
            // Position 0 means that standard error begins with the warning; together with the
            // single line break below, nothing else is printed there.
            EXPECT_EQ(0u, result.err.find(warning)) << result.err;
            EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
        } else {
            EXPECT_EQ("", result.err);
        }
        // Quiet or not, the result itself has to appear.
        EXPECT_NE("", result.out);
    }

    // Quiet silences the message only: the JSON still reports the repaired geometry. It counts 1
    // there, for the one geometry concerned, while the members count its two parts.
    const terva_test::RunResult json = runAgentfile({"map", agent, "--json", "-q"});
    ASSERT_EQ(0, json.exitCode) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(1, document["layers"][0]["invalid_geometries"]);
    EXPECT_EQ(3, document["layers"][0]["members"]);  // two triangles and the point
}

// A layer whose data cannot be opened: "map" leaves it out with a warning;
// "map --strict" and "query" fail on it as on a map that cannot be built.
TEST(AgentfileMapTest, ALayerLeftOutWarnsUnlessStrict) {
    // Two layers, of which only the first has its data file; the second names one that is never
    // written.
    TempDir dir;
    writeFile(dir.file("ok.geojson"),
              "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
              "\"properties\":{},\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,1]}}]}");
    const std::string agent = dir.file("two.agent");
    writeFile(agent,
              "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:kept\n\tdirectory:ROOTDIR\n"
              "\t\tFile:ok.geojson\n\nLayerName:gone\n\tdirectory:ROOTDIR\n"
              "\t\tFile:gone.geojson\n\n");
    // The same code, 109001, opens both messages, but the first is marked as a warning and names
    // the layer, while the second is the error of a map that was not built.
    const std::string leftOut = agent + ": warning: 109001: layer \"gone\": ";
    const std::string failed = agent + ": 109001: GDAL cannot open";

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // how standard error begins
    };
    // Quiet does not hide the error under --strict: it leaves out warnings, not the reason for a
    // failure.
    const Case cases[] = {
        {{"map", agent}, 0, leftOut},
        {{"map", agent, "--strict"}, 1, failed},
        {{"map", agent, "--strict", "-q"}, 1, failed},
        {{"query", agent, "--cover", "0,0,2,2"}, 1, failed},
    };
    for (const Case& c : cases) {
        const terva_test::RunResult result = runAgentfile(c.args);
        EXPECT_EQ(c.exitCode, result.exitCode) << c.args.back() << ": " << result.err;
        EXPECT_EQ(0u, result.err.find(c.err)) << c.args.back() << ": " << result.err;
        EXPECT_TRUE(contains(result.err, "gone.geojson")) << result.err;
        // The layer that can be read is listed exactly when the run succeeds; a failing run does
        // not print the half it could have shown.
        EXPECT_EQ(c.exitCode == 0, contains(result.out, "kept")) << c.args.back();
    }
    // With -q and without --strict nothing on standard error tells that a layer is absent, and the
    // exit code is 0 all the same.
    const terva_test::RunResult quiet = runAgentfile({"map", agent, "-q"});
    EXPECT_EQ(0, quiet.exitCode);
    EXPECT_EQ("", quiet.err);
}

// The README's base map: every layer's data is in examples/, the ".des"
// list's data sets and the wildcard's files included.
TEST(AgentfileMapTest, TheExampleCityMapsAsAWhole) {
    // With --strict, a layer whose data is not there fails the run instead of becoming a warning.
    const std::string city = std::string(TERVA_SOURCE_DIR) + "/examples/city.agent";
    const terva_test::RunResult result = runAgentfile({"map", city, "--strict"});
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("", result.err);
    // Each fragment ends in a space after the count, so that 2 does not also match 20.
    for (const char* row :
         {"districts  vector  2 ", "roads      vector  2 ", "parks      vector  3 ",
          "landmarks  vector  4 ", "heights    raster  1 "})
        EXPECT_TRUE(contains(result.out, row)) << row << "\n" << result.out;
}

// Columns line up on the screen: a cell is as wide as the terminal shows
// it (two columns for a wide character, none for a combining mark), not as
// its bytes.
TEST(AgentfileMapTest, ColumnsAlignByDisplayWidth) {
    TempDir dir;
    // Bytes and columns differ for three of the names: the second has 11 bytes in 10 columns, the
    // third 6 bytes in 4, and the last 6 bytes in 4. Padding by bytes would shift their rows.
    const char* const names[] = {"roads", "L\xC3\xABtzebuerg", "\xE6\x9D\xB1\xE4\xBA\xAC",
                                 "Cafe\xCC\x81"};  // ë, 東京, e + combining acute
    std::string agent = "Version:1.0\nformat:gdal\nrootdir:.\n\n";
    // Each layer has one point, at x = 0 to 3 and y = 1, so the query's cover 0,0,3,2 takes in all
    // four.
    for (int i = 0; i < 4; ++i) {
        const std::string file = "layer" + std::to_string(i) + ".csv";
        writeFile(dir.file(file), "WKT,name\n\"POINT (" + std::to_string(i) + " 1)\",p\n");
        agent += std::string("LayerName:") + names[i] + "\n\tdirectory:ROOTDIR\n\t\tFile:" + file +
                 "\n\n";
    }
    writeFile(dir.file("names.agent"), agent);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"map", dir.file("names.agent"), "-q"},
          std::vector<std::string>{"query", dir.file("names.agent"), "-q", "--cover", "0,0,3,2",
                                   "--attribute", "name"}}) {
        const terva_test::RunResult result = runAgentfile(args);
        ASSERT_EQ(0, result.exitCode) << result.err;
        // Display columns before the second column's text on each row.
        std::vector<size_t> starts;
        size_t at = 0;
        while (at < result.out.size()) {
            // If the last line has no line break, the search gives npos: the rest of the text is
            // taken and the loop ends.
            const size_t end = result.out.find('\n', at);
            const std::string line = result.out.substr(at, end - at);
            at = end == std::string::npos ? result.out.size() : end + 1;
            const bool row = line.rfind("LAYER", 0) == 0 ||
                             line.find(" vector ") != std::string::npos ||
                             line.find(" p") != std::string::npos;
            if (!row || line.rfind("map:", 0) == 0) continue;
            const std::string key = args[0] == "map"
                                        ? (line.rfind("LAYER", 0) == 0 ? "KIND" : "vector")
                                        : (line.rfind("ID", 0) == 0 ? "name" : " p");
            size_t cut = line.find(key);
            // This key begins with the blank before the cell, so the cut moves on by one to the
            // cell's first letter.
            if (key == " p") ++cut;
            // Display width of the text before `cut`.
            size_t width = 0;
            // Counts columns by the lead bytes of UTF-8 and only for the characters used in the
            // names above. Another wide character or combining mark needs its lead byte added
            // here. The third name gives 2 + 2 = 4 columns from its six bytes.
            for (size_t i = 0; i < cut; ++i) {
                const auto byte = static_cast<unsigned char>(line[i]);
                // Continuation bytes have the top bits 10 and belong to a character already
                // counted.
                if ((byte & 0xC0) == 0x80) continue;
                if (byte == 0xCC) continue;  // U+0301 takes no column
                width += byte == 0xE6 || byte == 0xE4 ? 2 : 1;
            }
            starts.push_back(width);
        }
        // A single row would agree with itself, so at least two are needed for the comparison to
        // mean anything.
        ASSERT_GE(starts.size(), 2u) << result.out;
        for (size_t s : starts) EXPECT_EQ(starts[0], s) << args[0] << ":\n" << result.out;
    }
}

// MEMBERS of a layer in memory is its member count (one per part of a
// multi-part feature, none for a feature without a geometry); a layer that
// stays in its source is not read for it and shows what its sources count,
// their features, marked as such.
TEST(AgentfileMapTest, MembersOfALayerInItsSourceAreItsSourcesFeatures) {
    TempDir dir;
    // Three features that give four members: the point gives one, the multi-point three, and the
    // feature with a null geometry none.
    writeFile(dir.file("mixed.geojson"),
              "{\"type\":\"FeatureCollection\",\"features\":["
              "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Point\","
              "\"coordinates\":[1,1]}},"
              "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"MultiPoint\","
              "\"coordinates\":[[2,2],[3,3],[4,4]]}},"
              "{\"type\":\"Feature\",\"properties\":{},\"geometry\":null}]}");
    writeFile(dir.file("one.geojson"),
              "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
              "\"properties\":{},\"geometry\":{\"type\":\"Point\",\"coordinates\":[5,5]}}]}");
    const std::string agent = dir.file("both.agent");
    std::string text = "Version:1.0\nformat:gdal\nrootdir:.\n\n";
    // Two layers over the same two files, each named after its way of loading, so that any
    // difference between them comes from the load tag alone.
    for (const char* load : {"memory", "source"})
        text += std::string("LayerName:") + load + "\n\tload:" + load +
                "\n\tdirectory:ROOTDIR\n\t\tFile:mixed.geojson\n\t\tFile:one.geojson\n\n";
    writeFile(agent, text);

    const terva_test::RunResult json = runAgentfile({"map", agent, "--json", "-q"});
    ASSERT_EQ(0, json.exitCode) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    ASSERT_EQ(2u, document["layers"].size());
    struct Case {
        const char* name;
        int members;
        bool exact;
        const char* shown;
    };
    // From the same files memory counts 1 + 3 + 0 + 1 = 5 members, and the source counts 3 + 1 = 4
    // features. The tilde in the table and members_exact in the JSON mark the second number as not
    // being a member count.
    const Case cases[] = {
        {"memory", 5, true, " 5 "},    // 1 + 3 parts + 1; the empty feature is no member
        {"source", 4, false, " ~4 "},  // the features of both files
    };
    const terva_test::RunResult table = runAgentfile({"map", agent, "-q"});
    ASSERT_EQ(0, table.exitCode) << table.err;
    for (std::size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        const nlohmann::json& layer = document["layers"][i];
        EXPECT_EQ(c.name, layer["name"]);
        EXPECT_EQ(c.members, layer["members"]) << c.name;
        EXPECT_EQ(c.exact, layer["members_exact"]) << c.name;
        // The leading line break ties the name to the start of a row, so the same word elsewhere
        // in the table is not taken for it.
        const std::size_t row = table.out.find(std::string("\n") + c.name + " ");
        ASSERT_NE(std::string::npos, row) << table.out;
        // The row without its line breaks: with breaks at 10 and 50 it takes 39 characters from
        // position 11.
        const std::string line = table.out.substr(row + 1, table.out.find('\n', row + 1) - row - 1);
        // The blanks around the number keep " 5 " from matching inside a longer number.
        EXPECT_TRUE(contains(line, c.shown)) << line;
    }
}
