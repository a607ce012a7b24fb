// The GDAL plug-in against a real PostgreSQL server with PostGIS that the
// program starts for itself (PostgresServer.h): the Natural Earth countries
// loaded with ogr2ogr, the "postgresql" database callbacks, hostile names,
// the status codes of the server's failures, and passwords kept out of
// everything the tool shows.

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GdalMapBuild.h"
#include "MemberSnapshot.h"
#include "PostgresServer.h"
#include "RealData.h"
#include "TERVADBAttributes.h"
#include "TERVAPlugInLoader.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"
#include "ToolRunner.h"
#include "plugins/gdal/TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

// Runs the plug-in's database callbacks and its PostGIS layers, and compares what comes back with
// the server's own SQL answers or with a GeoPackage copy of the same rows. Two global environments
// load the plug-in and look after the server; NEED_COUNTRIES then gives a test the loaded table,
// or skips it. Most tests write an agent record with the tag helpers, build a map from it, and
// check its status, detail text or query results. The countries table and its server are shared
// between tests, so a test that adds rows deletes them again, and tests that stop or restart a
// server start their own.
class PlugInEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        TERVAPlugInLoader loader;
        ASSERT_EQ(0, loader.load(TERVA_GDAL_PLUGIN)) << loader.getError();
    }
};
// Registration happens while namespace-scope objects are initialised, before the tests run.
// GoogleTest owns both environments, sets them up in the order registered and tears them down in
// reverse, so the plug-in is loaded before the server's environment is set up.
const auto* const plugInEnvironment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);
const auto* const serverEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresServer::Environment);

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The shared server with the countries loaded (once), and a GeoPackage copy
// of them made from the server's table.
struct Countries {
    PostgresServer& server;
    std::string geopackage;
};

// Loads on the first call and hands out the same object afterwards. A null result means only that
// the shapefile is missing; a failed copy throws instead. The directory of the copy is static, so
// it outlives every test that reads the GeoPackage path.
const Countries* countries() {
    static TempDir copies;
    static std::unique_ptr<Countries> loaded;
    if (!loaded) {
        const std::string shapefile = realData("naturalearth_lowres.shp");
        if (shapefile.empty()) return nullptr;
        PostgresServer& server = PostgresServer::shared();
        server.loadWithOgr2ogr(TERVA_OGR2OGR, shapefile, "countries");
        const std::string geopackage = copies.file("countries.gpkg");
        // The copy is made from the table and not from the shapefile, so the layer tests later
        // compare the same rows, with the same columns, reached in two ways.
        const RunResult copied = runProgram(
            TERVA_OGR2OGR,
            {"-f", "GPKG", geopackage, "PG:" + server.superuserConnection(), "countries"});
        if (copied.exitCode != 0) throw std::runtime_error(copied.err);
        // Set only once the load and the copy have both succeeded. After an exception it is still
        // empty, and the next test's call tries again from the start.
        loaded.reset(new Countries{server, geopackage});
    }
    return loaded.get();
}

// Declares a variable and may return through GTEST_SKIP, so it belongs directly in the body of a
// test, not in a helper that returns a value. The server check has to come first, because
// countries() already uses the shared server.
#define NEED_COUNTRIES(name)             \
    TERVA_NEED_POSTGRES();               \
    const Countries* name = countries(); \
    if (name == nullptr) GTEST_SKIP() << realDataMissing("naturalearth_lowres.shp")

// A record of the countries' GeoPackage copy with further tags.
std::string countriesRecord(const Countries& data, const std::string& tags) {
    return record("countries", "N/A", {data.geopackage}, tags);
}

// The name serves both as layer name and as the record's file entry. Each further tag needs its
// own leading tab and closing newline: "pg", "dbname=gis" and "\tpg table:countries\n" give the
// lines "pg connection:PG:dbname=gis" and "pg table:countries". An empty connection leaves a bare
// "PG:".
std::string postgisRecord(const std::string& name, const std::string& connection,
                          const std::string& tags) {
    return record(name, "N/A", {name}, "\tpg connection:PG:" + connection + "\n" + tags);
}

// Both values go in exactly as given, without quoting, which is how the hostile names below reach
// the plug-in unchanged. A newline inside either would start another line of the record.
std::string databaseTags(const std::string& connection, const std::string& table) {
    return "\tdatabase:PG:" + connection + "\n\ttable:" + table + "\n";
}

// Tables and rows of the database, to show that nothing changed.
std::string databaseState(const PostgresServer& server) {
    // One statement gives all three counts as one string of the form "3 tables, 177 countries, 7
    // columns", which tests compare as a whole. A test that adds rows must delete them before it
    // takes the second reading.
    return server.execute(
        "SELECT (SELECT count(*) FROM pg_tables WHERE schemaname = 'public') || ' tables, ' || "
        "(SELECT count(*) FROM countries) || ' countries, ' || "
        "(SELECT count(*) FROM information_schema.columns WHERE table_name = 'countries') || "
        "' columns'");
}

}  // namespace

TEST(PostgisTest, DatabaseTagsDescribeTheLayerFromTheServer) {
    NEED_COUNTRIES(data);
    const TempDir dir;
    const Built built = build(
        dir, countriesRecord(*data, databaseTags(data->server.mapperConnection(), "countries")));
    ASSERT_EQ(0, built.status) << built.detail;
    TERVAArray<TERVAMetaAttribute> described;
    ASSERT_EQ(0, built.layerMap().getAttribInfo(TERVAUString("countries"), described));

    // The server's own account of the columns.
    const std::string expected = data->server.execute(
        "SELECT string_agg(column_name || ' ' || CASE WHEN data_type = 'USER-DEFINED' THEN "
        "udt_name ELSE data_type END || coalesce('(' || character_maximum_length || ')', ''), "
        "', ' ORDER BY ordinal_position) FROM information_schema.columns WHERE table_name = "
        "'countries'");
    // Writes the plug-in's attributes in the same form and order as the server's string. A size of
    // 0 stands for a column without a length and prints no brackets, matching the coalesce above.
    std::string got;
    for (const TERVAMetaAttribute& attribute : described) {
        got += (got.empty() ? "" : ", ") + std::string(attribute.getName().c_str()) + " " +
               attribute.getTypeName().c_str();
        if (attribute.getSize() != 0) got += "(" + std::to_string(attribute.getSize()) + ")";
    }
    EXPECT_EQ(expected, got);
    // Two empty strings would also be equal; this shows that real columns were described.
    EXPECT_TRUE(contains(got, "fid integer, ")) << got;

    // A schema-qualified name, and a table whose name needs quoting.
    data->server.execute(
        "CREATE TABLE IF NOT EXISTS \"odd \"\"name\" (\"Mixed\" text); GRANT SELECT ON \"odd "
        "\"\"name\" TO mapper");
    // The names are given here without SQL quoting, so the plug-in has to quote them itself, and
    // in the last one has to split off the schema before it does.
    for (const char* table : {"public.countries", "odd \"name", "public.odd \"name"}) {
        const Built named = build(
            dir, countriesRecord(*data, databaseTags(data->server.mapperConnection(), table)));
        EXPECT_EQ(0, named.status) << table << ": " << named.detail;
    }
}

TEST(PostgisTest, HostileTableNamesChangeNothingInTheDatabase) {
    NEED_COUNTRIES(data);
    const TempDir dir;
    const std::string before = databaseState(data->server);
    // The entries with a double quote try to end a quoted identifier, one of them after a valid
    // schema. The others would work on a name pasted in unquoted, and the last is a function call
    // where a table is expected.
    const char* hostile[] = {
        "countries; DROP TABLE countries",
        "countries\"; DROP TABLE countries; --",
        "countries WHERE false; DELETE FROM countries; --",
        "(SELECT 1) AS x; TRUNCATE countries; --",
        "public.countries\"; ALTER TABLE countries DROP COLUMN name; --",
        "pg_sleep(0)",
    };
    for (const char* table : hostile) {
        const Built failed = build(
            dir, countriesRecord(*data, databaseTags(data->server.mapperConnection(), table)));
        // This status, with the complete text repeated in the detail, shows that the whole string
        // was looked up as one name and that no part of it ran as a statement.
        EXPECT_EQ(terva_gdal::Status::NO_SUCH_TABLE, failed.status)
            << table << ": " << failed.detail;
        EXPECT_TRUE(contains(failed.detail, table)) << failed.detail;
    }
    EXPECT_EQ(before, databaseState(data->server));
}

// Every PostgreSQL code of the plug-in from the input that produces it (the
// plug-in's status table; the codes of a layer that queries the server are
// in the layer's tests).
TEST(PostgisTest, ServerFailuresGiveTheirStatusAndNameTheServerButNeverThePassword) {
    NEED_COUNTRIES(data);
    const TempDir dir;
    const PostgresServer& server = data->server;
    // The table must exist but be unreadable for mapper. That separates QUERY_FAILED with
    // "permission denied" from the NO_SUCH_TABLE of a name that is not there.
    server.execute("CREATE TABLE IF NOT EXISTS secret_table (x integer)");
    server.execute("REVOKE ALL ON secret_table FROM mapper");
    const std::string socket = server.socketDirectory();
    const std::string password = PostgresServer::kPassword;
    struct Case {
        std::string connection;  // after "PG:"
        std::string table;
        long status;
        std::string named;  // in the detail
    };
    // The unclosed quote makes the password part of the dbname value, so a parser that echoed its
    // input would reveal it. The wrong password contains the real one, so a single search of the
    // detail covers both. The test's own directory exists but holds no server socket, which makes
    // it a host that cannot be reached.
    const Case cases[] = {
        {"", "countries", terva_gdal::Status::BAD_CONNECTION_STRING, "no connection parameter"},
        {"dbname", "countries", terva_gdal::Status::BAD_CONNECTION_STRING, "\"dbname\""},
        {"dbname='gis password=" + password, "countries", terva_gdal::Status::BAD_CONNECTION_STRING,
         "no closing quote"},
        {"host=" + socket + " dbname=gis user=mapper password=wrong-" + password, "countries",
         terva_gdal::Status::CANNOT_CONNECT, "host " + socket + ", database gis"},
        {"host=" + socket + " dbname=nosuch user=mapper password=" + password, "countries",
         terva_gdal::Status::CANNOT_CONNECT, "database nosuch"},
        {"host=" + dir.path() + " dbname=gis user=mapper password=" + password, "countries",
         terva_gdal::Status::CANNOT_CONNECT, "host " + dir.path()},
        {server.mapperConnection(), "secret_table", terva_gdal::Status::QUERY_FAILED,
         "permission denied"},
        {server.mapperConnection(), "nosuch.countries", terva_gdal::Status::NO_SUCH_TABLE,
         "nosuch.countries"},
    };
    for (const Case& c : cases) {
        const Built failed =
            build(dir, countriesRecord(*data, databaseTags(c.connection, c.table)));
        EXPECT_EQ(c.status, failed.status) << c.connection << ": " << failed.detail;
        EXPECT_TRUE(contains(failed.detail, c.named)) << failed.detail;
        EXPECT_FALSE(contains(failed.detail, password)) << failed.detail;
        // A code that the plug-in reports should also have a text of its own, not the "unknown"
        // wording.
        EXPECT_EQ(std::string::npos, TERVAPlugInLoader::statusText(c.status).find("unknown"));
    }

    // The attribute getter given a connection of the other callbacks.
    writeFile(dir.file("test.agent"), agentText(countriesRecord(*data, "")));
    TERVASpatialAgent agent(dir.file("test.agent").c_str());
    long status = 0;
    // A GeoPackage is an SQLite file, so the "sqlite" callback can open it. The result is a valid
    // connection of the wrong kind, which the "postgresql" getter has to recognise before using
    // it.
    const TERVAType<TERVADBConnection> sqlite = agent.getFileInterface().getConnection(
        "sqlite", data->geopackage.c_str(), nullptr, nullptr, status);
    ASSERT_EQ(0, status);
    TERVASpatialAgentFileInterface::getdbAttribute("postgresql", "countries", nullptr, nullptr,
                                                   nullptr, *sqlite, status);
    EXPECT_EQ(terva_gdal::Status::NOT_A_POSTGRESQL_CONNECTION, status);
}

TEST(PostgisTest, AServerThatGoesAwayGivesConnectionLost) {
    TERVA_NEED_POSTGRES();
    // A server of its own, because stopping the shared one would break every later test that uses
    // it.
    PostgresServer own;
    own.execute("CREATE TABLE t (x integer)");
    const std::string connection = "PG:" + own.superuserConnection();
    long status = 0;
    const TempDir dir;
    // No map is built from this record; the agent is needed only for its file interface, through
    // which the connection is opened.
    writeFile(dir.file("test.agent"), agentText(record("t", "N/A", {"t"})));
    TERVASpatialAgent agent(dir.file("test.agent").c_str());
    const TERVAType<TERVADBConnection> open = agent.getFileInterface().getConnection(
        "postgresql", connection.c_str(), nullptr, nullptr, status);
    ASSERT_EQ(0, status) << TERVAPlugInLoader::statusDetail(status);
    // A first successful call proves that the connection and the table work, so the failure
    // further down can come only from the stop.
    TERVASpatialAgentFileInterface::getdbAttribute("postgresql", "t", nullptr, nullptr, nullptr,
                                                   *open, status);
    EXPECT_EQ(0, status) << TERVAPlugInLoader::statusDetail(status);

    own.stopImmediately();
    TERVASpatialAgentFileInterface::getdbAttribute("postgresql", "t", nullptr, nullptr, nullptr,
                                                   *open, status);
    EXPECT_EQ(terva_gdal::Status::CONNECTION_LOST, status)
        << TERVAPlugInLoader::statusDetail(status);
    // The server is gone by now, so the host, port and database in the detail have to come from
    // what the client side still knows.
    EXPECT_TRUE(contains(TERVAPlugInLoader::statusDetail(status),
                         "host " + own.socketDirectory() + ", port 5432, database gis"))
        << TERVAPlugInLoader::statusDetail(status);
}

// list, list --json and map show every password as "***"; format keeps it.
TEST(PostgisTest, TheToolNeverShowsAPassword) {
    NEED_COUNTRIES(data);
    const TempDir dir;
    const std::string password = PostgresServer::kPassword;
    const std::string tags = databaseTags(data->server.mapperConnection(), "countries");
    writeFile(dir.file("good.agent"), agentText(countriesRecord(*data, tags)));
    // The wrong password is "x" followed by the real one, so the search for the real password in
    // the output also catches this one being printed.
    writeFile(dir.file("bad.agent"),
              agentText(countriesRecord(
                  *data, databaseTags("host=" + data->server.socketDirectory() +
                                          " dbname=gis user=mapper password=x" + password,
                                      "countries"))));
    writeFile(
        dir.file("layer.agent"),
        agentText(postgisRecord("pg", data->server.mapperConnection(), "\tpg table:countries\n")));
    writeFile(dir.file("down.agent"),
              agentText(postgisRecord(
                  "pg", "host=" + dir.path() + " dbname=gis user=mapper password=" + password,
                  "\tpg table:countries\n")));
    const std::string plugIn = TERVA_GDAL_PLUGIN;
    struct Run {
        std::vector<std::string> args;
        int exitCode;
        const char* shown;  // in the output
    };
    // The runs cover plain and JSON output, for maps that build and for maps that fail to connect,
    // since an error message can carry the connection string just as a listing can.
    const Run runs[] = {
        {{"list", dir.file("good.agent")}, 0, "password=***"},
        {{"list", "--json", dir.file("good.agent")}, 0, "password=***"},
        {{"map", "--plugin", plugIn, dir.file("good.agent")}, 0, "countries"},
        {{"map", "--json", "--plugin", plugIn, dir.file("good.agent")}, 0, "countries"},
        {{"map", "--plugin", plugIn, dir.file("bad.agent")}, 1, "109081"},
        {{"query", "--plugin", plugIn, dir.file("bad.agent"), "--cover", "0,0,1,1"}, 1, "109081"},
        {{"list", "-v", dir.file("layer.agent")}, 0, "password=***"},
        {{"list", "--json", dir.file("layer.agent")}, 0, "password=***"},
        {{"map", "--plugin", plugIn, dir.file("layer.agent")}, 0, "pg"},
        {{"query", "--plugin", plugIn, dir.file("layer.agent"), "--cover", "0,0,10,10"}, 0, "pg"},
        {{"map", "--plugin", plugIn, dir.file("down.agent")}, 1, "109081"},
        {{"map", "--json", "--plugin", plugIn, dir.file("down.agent")}, 1, "database gis"},
    };
    for (const Run& run : runs) {
        const RunResult result = runAgentfile(run.args);
        EXPECT_EQ(run.exitCode, result.exitCode) << run.args[0] << ": " << result.err;
        // Both streams are searched together, so it does not matter on which of them a message or
        // a password appears.
        EXPECT_TRUE(contains(result.out + result.err, run.shown)) << result.out << result.err;
        EXPECT_FALSE(contains(result.out + result.err, password)) << result.out << result.err;
    }
    const RunResult formatted = runAgentfile({"format", dir.file("good.agent")});
    EXPECT_EQ(0, formatted.exitCode) << formatted.err;
    EXPECT_TRUE(contains(formatted.out, "password=" + password)) << formatted.out;
}

// ---- PostGIS layers ----------------------------------------------------------

namespace {

// Random windows over the world: 200, from a fixed seed, of 1 to 60 degrees
// a side.
std::vector<TERVACover> randomWindows() {
    // The seed repeats the windows on one platform, but the standard does not fix how the
    // distributions turn random bits into numbers. The windows are therefore only good for
    // comparing layers with each other, not with stored answers.
    std::mt19937 random(20261223u);
    std::uniform_real_distribution<double> x(-180, 180), y(-90, 90), side(1, 60);
    std::vector<TERVACover> windows;
    for (int i = 0; i < 200; ++i) {
        const double minX = x(random), minY = y(random);
        // A window may reach beyond the world: a start at 170 with a side of 60 ends at 230. Every
        // layer gets the same window, so they must agree there too.
        windows.emplace_back(minX, minY, minX + side(random), minY + side(random));
    }
    return windows;
}

}  // namespace

TEST(PostgisLayerTest, AnswersAsItsGeoPackageCopyAndTheInMemoryLayer) {
    NEED_COUNTRIES(data);
    const TempDir dir;
    // One map holds the same rows three times, read from the server and from the GeoPackage under
    // two load settings, so each window can be put to all three.
    const Built built =
        build(dir, postgisRecord("pg", data->server.mapperConnection(), "\tpg table:countries\n") +
                       record("gpkg", "N/A", {data->geopackage}, "\tload:source\n") +
                       record("memory", "N/A", {data->geopackage}, "\tload:memory\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    std::size_t found = 0;
    for (const TERVACover& window : randomWindows()) {
        long status = 0;
        const std::vector<Member> pg = snapshot(*built.map, "pg", window, status);
        ASSERT_EQ(0, status) << built.detail;
        // The vectors are compared whole, so the layers must agree on the number and order of
        // members as well as on each member.
        EXPECT_EQ(snapshot(*built.map, "gpkg", window, status), pg);
        EXPECT_EQ(snapshot(*built.map, "memory", window, status), pg);
        found += pg.size();
    }
    // Over 200 windows this means more than five members each on average, which rules out
    // agreement between empty answers.
    EXPECT_GT(found, 1000u);  // the windows meet many countries
}

TEST(PostgisLayerTest, SeesRowsAddedAfterTheMapWasBuilt) {
    NEED_COUNTRIES(data);
    const TempDir dir;
    const Built built =
        build(dir, postgisRecord("pg", data->server.mapperConnection(), "\tpg table:countries\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    const TERVACover ocean(-31, -31, -29, -29);  // the South Atlantic
    long status = 0;
    // The window has to be empty first; otherwise the single member expected later would not prove
    // that the new row was seen.
    EXPECT_TRUE(snapshot(*built.map, "pg", ocean, status).empty());
    // The ring is a triangle from -30.5 to -29.5 on both axes, closed by repeating its first
    // point, and lies inside the window of -31 to -29. Its fid of 1000 is well above those of the
    // loaded countries.
    data->server.execute(
        "INSERT INTO countries (fid, name, geom) VALUES (1000, 'New Island', "
        "ST_GeomFromText('MULTIPOLYGON(((-30.5 -30.5, -29.5 -30.5, -29.5 -29.5, -30.5 -30.5)))', "
        "4326))");
    const std::vector<Member> added = snapshot(*built.map, "pg", ocean, status);
    // Deleted before any assertion can leave the test, so a failure does not leave the island in
    // the shared table.
    data->server.execute("DELETE FROM countries WHERE fid = 1000");
    ASSERT_EQ(1u, added.size()) << status;
    EXPECT_TRUE(contains(added[0].text, "name=New Island ")) << added[0].text;
    EXPECT_TRUE(contains(added[0].text, "FID=1000")) << added[0].text;
    // The deletion has to show as well: the built map keeps no earlier answer for this window.
    EXPECT_TRUE(snapshot(*built.map, "pg", ocean, status).empty());
}

TEST(PostgisLayerTest, HostileTablesStatementsAndValuesChangeNothing) {
    NEED_COUNTRIES(data);
    const TempDir dir;
    const std::string connection = data->server.mapperConnection();
    const std::string before = databaseState(data->server);
    struct Case {
        std::string tags;
        long status;
        std::string named;
    };
    // The table cases fail as names that do not exist, and the plain DELETE and the double
    // statement are refused. The later cases break the rules on tags: both a table and a
    // statement, neither of them, and a connection with nothing in it.
    const Case cases[] = {
        {"\tpg table:countries; DROP TABLE countries\n", terva_gdal::Status::NO_SUCH_OGR_LAYER,
         "no such table"},
        {"\tpg table:countries\"; DELETE FROM countries; --\n",
         terva_gdal::Status::NO_SUCH_OGR_LAYER, "no such table"},
        {"\tpg sql:DELETE FROM countries\n", terva_gdal::Status::QUERY_FAILED, "refused"},
        {"\tpg sql:SELECT * FROM countries; DROP TABLE countries\n",
         terva_gdal::Status::QUERY_FAILED, "refused"},
        // A statement that writes as it reads: the read-only session stops it.
        {"\tpg sql:WITH gone AS (DELETE FROM countries RETURNING *) SELECT * FROM gone\n",
         terva_gdal::Status::QUERY_FAILED, "read-only transaction"},
        {"\tpg sql:SELECT * FROM countries\n\tpg table:countries\n",
         terva_gdal::Status::INCOMPLETE_SOURCE_TAGS, "both"},
        {"", terva_gdal::Status::INCOMPLETE_SOURCE_TAGS, "neither"},
        {"\tpg table:countries\n", terva_gdal::Status::BAD_CONNECTION_STRING, "no connection"},
    };
    for (const Case& c : cases) {
        // The last case has ordinary tags; what makes it fail is the empty connection, picked here
        // by its expected status.
        const Built failed = build(
            dir, postgisRecord(
                     "pg", c.status == terva_gdal::Status::BAD_CONNECTION_STRING ? "" : connection,
                     c.tags));
        EXPECT_EQ(c.status, failed.status) << c.tags << failed.detail;
        EXPECT_TRUE(contains(failed.detail, c.named)) << failed.detail;
        EXPECT_FALSE(contains(failed.detail, PostgresServer::kPassword)) << failed.detail;
        EXPECT_EQ(std::string::npos, TERVAPlugInLoader::statusText(c.status).find("unknown"));
    }
    // Here the connection tag is absent altogether, which gives a different status from a tag that
    // is present but empty.
    const Built orphan = build(dir, record("pg", "N/A", {"pg"}, "\tpg table:countries\n"));
    EXPECT_EQ(terva_gdal::Status::INCOMPLETE_SOURCE_TAGS, orphan.status) << orphan.detail;
    EXPECT_EQ(before, databaseState(data->server));

    // A value that reads as SQL is only a value, in a table and in a query.
    const std::string hostile = "x'); DROP TABLE countries; --";
    // Dollar quoting lets the value keep its single quote unescaped, so the row stores the text
    // exactly as the C++ string has it.
    data->server.execute("INSERT INTO countries (fid, name, geom) VALUES (1001, $$" + hostile +
                         "$$, ST_GeomFromText('MULTIPOLYGON(((-30 -30, -29 -30, -29 -29, "
                         "-30 -30)))', 4326))");
    // In SQL the doubled quote is one quote, so the pattern is x'% and matches the hostile name
    // through its first two characters.
    const Built built =
        build(dir, postgisRecord("pg", connection,
                                 "\tpg sql:SELECT * FROM countries WHERE name LIKE 'x''%'\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    long status = 0;
    const std::vector<Member> found =
        snapshot(*built.map, "pg", TERVACover(-31, -31, -28, -28), status);
    // The row goes before the assertions, both to keep the shared table as it was and because the
    // last comparison with the earlier state counts rows.
    data->server.execute("DELETE FROM countries WHERE fid = 1001");
    ASSERT_EQ(1u, found.size()) << status;
    EXPECT_TRUE(contains(found[0].text, "name=" + hostile + " ")) << found[0].text;
    EXPECT_EQ(before, databaseState(data->server));
}

// A restart between two queries, then the server stopping while a query
// waits in it (a view that sleeps as long as the table "delay" says): the
// query fails with CONNECTION_LOST, the next one, with the server down,
// with CANNOT_CONNECT; none gives ids.
TEST(PostgisLayerTest, AServerStoppedMidQueryGivesItsStatusAndNoAnswer) {
    TERVA_NEED_POSTGRES();
    PostgresServer own;
    own.makePoints("points", 1000);
    // The subquery counts one row of delay joined to one sleep, so it yields 1 and lets every
    // point through. It does not refer to p, so the server evaluates it once per query: 60 seconds
    // means one sleep, not one for each point. The initial 0 keeps the build and the first queries
    // quick.
    own.execute(
        "CREATE TABLE delay (seconds float8); INSERT INTO delay VALUES (0); CREATE VIEW slow AS "
        "SELECT p.* FROM points p WHERE (SELECT count(*) FROM delay, pg_sleep(delay.seconds)) > "
        "0; GRANT SELECT ON delay, slow TO mapper");
    const TempDir dir;
    const Built built =
        build(dir, postgisRecord("slow", own.mapperConnection(), "\tpg table:slow\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    long status = 0;
    const TERVACover world(-180, -90, 180, 90);
    // Besides giving the expected count, this leaves an open session behind for the restart to
    // break.
    ASSERT_EQ(1000u, query(*built.map, {"slow"}, world, status).size()) << status;

    // A session of the pool whose server restarted since fails once.
    own.restart();
    EXPECT_TRUE(query(*built.map, {"slow"}, world, status).empty());
    EXPECT_EQ(terva_gdal::Status::CONNECTION_LOST, status)
        << TERVAPlugInLoader::statusDetail(status);
    // The lost session is not used again; a new one is opened, and the full answer returns without
    // rebuilding the map.
    EXPECT_EQ(1000u, query(*built.map, {"slow"}, world, status).size()) << status;

    // Far longer than the 20 seconds that the loop below may take, so the query is still asleep
    // when the server stops.
    own.execute("UPDATE delay SET seconds = 60");
    std::vector<TERVAObjectId> ids;
    std::string detail;
    // The query blocks, so it needs a thread of its own. It writes ids, status and detail by
    // reference, and this thread must not touch them until the join. The detail is read right
    // after the query, on the thread that ran it.
    std::thread querying([&] {
        ids = query(*built.map, {"slow"}, world, status);
        detail = TERVAPlugInLoader::statusDetail(status);
    });
    // Until the query sleeps in the server (at most 20 s).
    for (int i = 0; i < 400; ++i) {
        // Asked through another session, which is not itself sleeping, so a count of 1 is the
        // map's query. Stopping earlier could hit the query before it had started.
        if (own.execute("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'") ==
            "1")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    own.stopImmediately();
    querying.join();
    EXPECT_EQ(terva_gdal::Status::CONNECTION_LOST, status) << detail;
    EXPECT_TRUE(ids.empty());
    const std::string server = "host " + own.socketDirectory() + ", port 5432, database gis";
    EXPECT_TRUE(contains(detail, server)) << detail;
    EXPECT_FALSE(contains(detail, PostgresServer::kPassword)) << detail;

    // With the session already lost, this query has to connect anew and finds no server, hence the
    // different status.
    ids = query(*built.map, {"slow"}, world, status);
    detail = TERVAPlugInLoader::statusDetail(status);
    EXPECT_EQ(terva_gdal::Status::CANNOT_CONNECT, status) << detail;
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(contains(detail, server)) << detail;
}

// A million points made in the server, with a GiST index: windows of about
// 0.1 % find what the server itself finds.
TEST(PostgisLayerTest, AMillionPointsAnswerAsTheServerDoes) {
    TERVA_NEED_POSTGRES();
    PostgresServer& server = PostgresServer::shared();
    // to_regclass gives null for a missing table instead of an error, and "t" is how the server
    // prints true. The million points are thus made only once on the shared server.
    if (server.execute("SELECT to_regclass('points') IS NULL") == "t")
        server.makePoints("points", 1000000);
    const TempDir dir;
    const Built built =
        build(dir, postgisRecord("points", server.mapperConnection(), "\tpg table:points\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    std::mt19937 random(24u);
    // A window of 8.05 degrees a side covers about 64.8 of the world's 64800 square degrees, or
    // 0.1 %. Starting no later than 172 and 82 keeps it within 180.05 and 90.05, so hardly any of
    // it falls outside.
    std::uniform_real_distribution<double> x(-180, 172), y(-90, 82);
    for (int i = 0; i < 20; ++i) {
        const double minX = x(random), minY = y(random);
        const TERVACover window(minX, minY, minX + 8.05, minY + 8.05);
        long status = 0;
        const std::size_t found = query(*built.map, {"points"}, window, status).size();
        ASSERT_EQ(0, status) << TERVAPlugInLoader::statusDetail(status);
        char box[200];
        // Seventeen significant digits carry a double through text unchanged, so the server tests
        // exactly the map's window, even for points close to its edge. Each number takes at most
        // 24 characters, so the text fits the buffer.
        std::snprintf(box, sizeof box, "ST_MakeEnvelope(%.17g, %.17g, %.17g, %.17g, 4326)",
                      window.getMinX(), window.getMinY(), window.getMaxX(), window.getMaxY());
        // ST_Intersects also counts points lying on the edge of the envelope, so the layer has to
        // include them too.
        EXPECT_EQ(server.execute("SELECT count(*) FROM points WHERE ST_Intersects(geom, " +
                                 std::string(box) + ")"),
                  std::to_string(found));
    }
}
