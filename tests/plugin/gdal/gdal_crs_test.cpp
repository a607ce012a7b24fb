// One coordinate reference system per map: the header's "projection" tag
// or the first layer's CRS, every other layer transformed into it on
// loading, rasters in another CRS refused, and data without a CRS taken as
// the map's with a warning.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include "GdalMapBuild.h"
#include "GdalTestData.h"
#include "RealData.h"
#include "TERVAImage.h"
#include "plugins/gdal/TervaGdalPlugIn.h"

// Checks which coordinate system a map takes, and what becomes of data that lies in another one or
// names none. The tests write small data files or use sample data, put them in an agent text made
// by record() and build() with an optional header tag, and then read status, detail, covers and
// warnings from the Built result. For the transformation itself, an ogr2ogr copy and OGR's own
// intersection test serve as the independent answer. Tests that need sample data skip themselves
// when a file is absent.
extern char** environ;

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

// Runs a program found on PATH (no shell); its standard error goes into
// `err`. Returns its exit code, or -1 when it cannot be started.
int runProgram(const std::vector<std::string>& args, std::string& err) {
    // The capture file gets a directory of its own, so it cannot turn up among the data files that
    // a test is about to map.
    TempDir capture;
    const std::string errPath = capture.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets an empty standard input and its standard output is dropped, so it can neither
    // wait for a terminal nor mix its text into the test log. Only descriptor 2 is kept; 0644 is
    // the mode of the file that O_CREAT makes.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // posix_spawnp wants pointers to non-const characters, which the caller's const strings cannot
    // give. The copies must stay alive and unchanged in size until the spawn, because argv points
    // into their buffers.
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(&arg[0]);
    // The argument list has no length; the null pointer is what ends it.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The result is an error number, not -1 with errno. A program that is missing may be reported
    // here or as exit code 127 of the child; callers that expect 0 notice both.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Released before the result is looked at, so the early return below does not leak the
    // actions.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // Waiting also reaps the child and makes sure that it has finished writing before its error
    // text is read. If the wait fails, err stays as the caller passed it.
    if (waitpid(pid, &status, 0) != pid) return -1;
    err = readFile(errPath);
    // A child ended by a signal has no exit code and counts as -1, the same as one that did not
    // start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "/data/nc.shp" gives "/data". A path without a slash comes back whole, since rfind then yields
// npos, so callers pass paths that have a directory.
std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The OGR feature ids of the members of `layer` that the map finds within
// `window`.
std::set<long long> fidsWithin(const Built& built, const std::string& layer,
                               const TERVACover& window) {
    long status = -1;
    // A feature of several parts gives one member per part, all with the same FID. The set folds
    // them together, so the result can be compared with whole counties.
    std::set<long long> fids;
    for (const TERVAObjectId& id : query(*built.map, {layer}, window, status)) {
        const TERVASpoType member = built.map->getObject(id, status);
        if (member != nullptr) fids.insert(static_cast<long long>(numberOf(*member, "FID")));
    }
    // An ASSERT cannot stand here, because it returns without a value and this function has one to
    // return.
    EXPECT_EQ(0, status);
    return fids;
}

// The first corner is repeated at the end to close the ring, as OGR's intersection test needs.
// addRing stores a copy, so the local ring may go out of scope.
OGRPolygon rectangle(double minX, double minY, double maxX, double maxY) {
    OGRLinearRing ring;
    ring.addPoint(minX, minY);
    ring.addPoint(maxX, minY);
    ring.addPoint(maxX, maxY);
    ring.addPoint(minX, maxY);
    ring.addPoint(minX, minY);
    OGRPolygon polygon;
    polygon.addRing(&ring);
    return polygon;
}

// The cover of the one member of layer `name`.
TERVACover coverOf(const Built& built, const std::string& name) {
    // A missing layer, or one without a cover, gives a default-made cover instead of a null
    // dereference; the caller's own checks have to tell the difference.
    const TERVALayer* layer = layerNamed(built.objects, name);
    return layer != nullptr && layer->getCover() != nullptr ? *layer->getCover() : TERVACover();
}

}  // namespace

// nc.shp (NAD27, longitude and latitude) on a map in Web Mercator, beside
// the copy that ogr2ogr -t_srs makes of it: every window finds the same
// counties in both, and the ones whose geometry meets it, except counties
// within ε = 1 mm of the window's edge (the two transformations may round
// differently there).
TEST(GdalCrsTest, ALayerInAnotherCrsFindsWhatItsOgr2ogrCopyFinds) {
    const std::string nc = realData("nc.shp");
    if (nc.empty()) GTEST_SKIP() << realDataMissing("nc.shp");
    TempDir dir;
    std::string err;
    // ogr2ogr takes the destination before the source. The copy is already in Web Mercator, so the
    // plug-in has nothing left to transform when it maps it.
    ASSERT_EQ(0, runProgram({"ogr2ogr", "-t_srs", "EPSG:3857", dir.file("nc3857.shp"), nc}, err))
        << err;

    // This map reads the original file, and the header tag alone makes the plug-in transform it.
    // The second map has no tag and must take its coordinate system from the copy.
    const Built moved =
        build(dir, record("nc", directoryOf(nc), {"nc.shp"}), "projection:EPSG:3857\n");
    ASSERT_EQ(0, moved.status) << moved.detail;
    TempDir other;
    const Built copied = build(other, record("nc", dir.path(), {"nc3857.shp"}));
    ASSERT_EQ(0, copied.status) << copied.detail;
    EXPECT_STREQ("EPSG:3857", moved.map->getCoordSystem().getName());
    EXPECT_STREQ("EPSG:3857", copied.map->getCoordSystem().getName());

    // The copy's geometries, by FID, decide what a window should find.
    GDALDatasetUniquePtr reference(
        GDALDataset::Open(dir.file("nc3857.shp").c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(reference);
    std::map<long long, std::unique_ptr<OGRGeometry>> counties;
    // The geometry belongs to the feature, which lasts for one turn of the loop, so a clone is
    // kept.
    for (auto& feature : *reference->GetLayer(0))
        counties[feature->GetFID()].reset(feature->GetGeometryRef()->clone());
    // Ensures that the reference is complete; a short one would make correct windows look wrong.
    ASSERT_EQ(100u, counties.size());

    // The two covers may differ by rounding, but by less than a millimetre on each side, in the
    // map's unit of metres.
    const TERVACover cover = coverOf(copied, "nc");
    const TERVACover movedCover = coverOf(moved, "nc");
    for (double d :
         {movedCover.getMinX() - cover.getMinX(), movedCover.getMinY() - cover.getMinY(),
          movedCover.getMaxX() - cover.getMaxX(), movedCover.getMaxY() - cover.getMaxY()})
        EXPECT_LT(std::fabs(d), 1e-3);

    const double epsilon = 1e-3;
    // A fixed seed repeats the same windows on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(14);
    std::uniform_real_distribution<double> x(cover.getMinX(), cover.getMaxX());
    std::uniform_real_distribution<double> y(cover.getMinY(), cover.getMaxY());
    // Window sides run from 1 km to 200 km in map units, so some windows lie within one county and
    // others span many.
    std::uniform_real_distribution<double> size(1e3, 2e5);
    unsigned long found = 0, nearEdge = 0;
    for (int i = 0; i < 200; ++i) {
        const double minX = x(random), minY = y(random);
        // The lower left corner is drawn from within the layer's cover, but the window may reach
        // beyond it to the right and the top. Which of the two size draws comes first is up to the
        // compiler, and either order gives a valid window.
        const TERVACover window(minX, minY, minX + size(random), minY + size(random));
        // The window is shrunk and grown by epsilon. A county that meets the shrunk one is surely
        // in, and one that misses the grown one is surely out.
        const OGRPolygon inner = rectangle(window.getMinX() + epsilon, window.getMinY() + epsilon,
                                           window.getMaxX() - epsilon, window.getMaxY() - epsilon);
        const OGRPolygon outer = rectangle(window.getMinX() - epsilon, window.getMinY() - epsilon,
                                           window.getMaxX() + epsilon, window.getMaxY() + epsilon);
        std::set<long long> expected, unsure;
        for (const auto& county : counties) {
            // The shrunk window lies inside the grown one, so the two answers differ only for a
            // county that meets just the grown one. A county 0.5 mm outside the edge is such a
            // case and goes to unsure.
            const bool in = county.second->Intersects(&inner) != 0;
            if (in != (county.second->Intersects(&outer) != 0))
                unsure.insert(county.first);
            else if (in)
                expected.insert(county.first);
        }
        // The set is taken by value, so the erasing works on a copy. Unsure counties are removed
        // from the map's answer because expected does not hold them either.
        const auto sure = [&unsure](std::set<long long> fids) {
            for (long long fid : unsure) fids.erase(fid);
            return fids;
        };
        SCOPED_TRACE(std::to_string(window.getMinX()) + "," + std::to_string(window.getMinY()) +
                     "," + std::to_string(window.getMaxX()) + "," +
                     std::to_string(window.getMaxY()));
        EXPECT_EQ(expected, sure(fidsWithin(moved, "nc", window)));
        EXPECT_EQ(expected, sure(fidsWithin(copied, "nc", window)));
        found += expected.size();
        nearEdge += unsure.size();
    }
    EXPECT_GT(found, 200u);  // the windows do find counties
    // Keeps the tolerance from hiding real differences: fewer than one county in twenty may be set
    // aside. With 201 found, the integer division gives 10, so at most 9 may be near an edge.
    EXPECT_LT(nearEdge, found / 20);
}

// The sample data sets in their own CRSs (WGS 84, NAD27, NAD83, a GeoTIFF
// in WGS 84) on one map in longitude and latitude: every layer lands where
// it lies on the globe.
TEST(GdalCrsTest, SampleDataSetsOfSeveralCrsMapTogether) {
    // One data set, its layer name on the map, and a box in degrees that its cover must lie in.
    // The boxes are a little wider than the data, which leaves room for rounding but not for
    // coordinates left in metres or with the axes swapped.
    struct Layer {
        const char* name;
        const char* file;
        TERVACover within;  // in degrees
    };
    const Layer layers[] = {
        {"countries", "naturalearth_lowres.shp", TERVACover(-180.001, -90.001, 180.001, 84)},
        {"world", "world.gpkg", TERVACover(-180.001, -90.001, 180.001, 84)},
        {"nc", "nc.shp", TERVACover(-84.4, 33.8, -75.4, 36.6)},
        {"boston", "boston_tracts.shp", TERVACover(-71.6, 42.0, -70.6, 42.8)},
        {"elevation", "elev.tif", TERVACover(5.7, 49.4, 6.6, 50.2)},
    };
    std::string records;
    for (const Layer& layer : layers) {
        // A record takes the directory and the file name separately, so the path is split at its
        // last slash. The records are joined into one agent text and therefore one map.
        const std::string path = realData(layer.file);
        if (path.empty()) GTEST_SKIP() << realDataMissing(layer.file);
        records += record(layer.name, directoryOf(path), {path.substr(path.rfind('/') + 1)});
    }
    TempDir dir;
    const Built built = build(dir, records, "projection:EPSG:4326\n");
    ASSERT_EQ(0, built.status) << built.detail;
    EXPECT_STREQ("EPSG:4326", built.map->getCoordSystem().getName());
    // Such a warning would mean that a file's coordinate system was not read and its numbers were
    // taken as degrees unchanged, which the boxes below might not reveal for data already in
    // degrees.
    for (const TERVAMapWarnings::Warning& warning : built.layerMap().getWarnings().getAll())
        EXPECT_NE(TERVAMapWarnings::NO_COORD_SYSTEM, warning.kind) << warning.layerName;
    for (const Layer& layer : layers) {
        SCOPED_TRACE(layer.name);
        // The raster has no TERVALayer, so coverOf gives it a default cover, and the loop over the
        // images then supplies the real one by name.
        TERVACover cover = coverOf(built, layer.name);
        for (const TERVASpoType& object : built.objects)
            if (const auto* image = dynamic_cast<const TERVAImage*>(object.ptr()))
                if (std::string(image->getTextualAttributes().getName()) == layer.name)
                    cover = *image->getCover();
        // Stops here when neither a layer nor an image of that name was found, as the comparisons
        // below would say nothing about a null cover.
        ASSERT_FALSE(cover.isNull());
        EXPECT_LE(layer.within.getMinX(), cover.getMinX());
        EXPECT_LE(layer.within.getMinY(), cover.getMinY());
        EXPECT_GE(layer.within.getMaxX(), cover.getMaxX());
        EXPECT_GE(layer.within.getMaxY(), cover.getMaxY());
    }
}

namespace {

// 10° E, 10° N in Web Mercator.
const char* const kMercatorPoint = "POINT (1113194.90793274 1118889.97485796)";

// One map of two layers and what is expected of it. Empty headerTags leave the choice of
// coordinate system to the layers, and the place of "b" then shows whether it was transformed.
struct CrsCase {
    const char* what;
    std::string headerTags;
    // Layers "a" and "b", each with its file.
    std::string aFile, bFile;
    std::string name;   // of the map's coordinate system
    TERVACover bCover;  // where "b" lands on the map
    bool aWithoutCrs;   // a warning about "a"
};

}  // namespace

// Both data files hold the same place, 10 degrees east and north, once in degrees and once in
// metres. The cover of "b" therefore tells which system the map uses, whichever file it came from.
TEST(GdalCrsTest, TheMapsCrsIsTheProjectionTagsOrTheFirstOneALayerNames) {
    TempDir dir;
    const std::vector<TestField> fields = {{"name", OFTString}};
    writeVector(dir.file("geo.geojson"), "GeoJSON", "geo", fields, {{"POINT (10 10)", {}}}, 4326);
    writeVector(dir.file("merc.gpkg"), "GPKG", "merc", fields, {{kMercatorPoint, {}}}, 3857);
    // The CSV driver reads the WKT column as the geometry, with no CRS.
    writeFile(dir.file("bare.csv"), "WKT,name\n\"POINT (5 5)\",bare\n");

    const TERVACover tenTen(10, 10, 10, 10);
    // The x value is 10 degrees in radians times the Web Mercator radius: 0.1745329 * 6378137 =
    // 1113194.9.
    const TERVACover mercator(1113194.90793274, 1118889.97485796, 1113194.90793274,
                              1118889.97485796);
    const CrsCase cases[] = {
        {"the tag decides", "projection:EPSG:4326\n", "merc.gpkg", "merc.gpkg", "EPSG:4326", tenTen,
         false},
        {"a PROJ string", "projection:+proj=longlat +datum=WGS84 +no_defs\n", "merc.gpkg",
         "merc.gpkg", "GEOGCRS[", tenTen, false},
        {"the first layer decides", "", "geo.geojson", "merc.gpkg", "EPSG:4326", tenTen, false},
        {"the other way round", "", "merc.gpkg", "geo.geojson", "EPSG:3857", mercator, false},
        {"the first layer that names one", "", "bare.csv", "merc.gpkg", "EPSG:3857", mercator,
         true},
        {"data without a CRS stays as it is", "projection:EPSG:3857\n", "bare.csv", "geo.geojson",
         "EPSG:3857", mercator, true},
    };
    for (const CrsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Built built =
            build(dir, record("a", "ROOTDIR", {c.aFile}) + record("b", "ROOTDIR", {c.bFile}),
                  c.headerTags);
        ASSERT_EQ(0, built.status) << built.detail;
        // Compares only the start of the name. A PROJ string has no authority code, so its map is
        // named by a long WKT text of which just the opening is checked.
        EXPECT_EQ(0u, std::string(built.map->getCoordSystem().getName()).find(c.name))
            << built.map->getCoordSystem().getName();
        const TERVACover b = coverOf(built, "b");
        // The tolerance is relative: 0.00001 degrees for a value of 10, about 1.1 m for 1113194.9.
        // An expected coordinate of zero would demand exact equality.
        EXPECT_NEAR(c.bCover.getMinX(), b.getMinX(), 1e-6 * std::fabs(c.bCover.getMinX()));
        EXPECT_NEAR(c.bCover.getMinY(), b.getMinY(), 1e-6 * std::fabs(c.bCover.getMinY()));
        const std::vector<TERVAMapWarnings::Warning> warnings =
            built.layerMap().getWarnings().getAll();
        // The count is asserted so that reading warnings[0] is valid, and so that a layer with a
        // known system adds no warning.
        ASSERT_EQ(c.aWithoutCrs ? 1u : 0u, warnings.size());
        if (c.aWithoutCrs) {
            EXPECT_EQ("a", warnings[0].layerName);
            EXPECT_EQ(TERVAMapWarnings::NO_COORD_SYSTEM, warnings[0].kind);
            EXPECT_NE(std::string::npos, warnings[0].text.find("bare.csv")) << warnings[0].text;
        }
    }
    // The data of "bare" is taken as it stands, in the map's CRS.
    const Built bare = build(dir, record("a", "ROOTDIR", {"bare.csv"}), "projection:EPSG:3857\n");
    EXPECT_EQ(0, bare.status) << bare.detail;
    // Exact equality shows that no transformation ran: 5 taken as degrees would have become about
    // 556597 metres.
    EXPECT_EQ(5.0, coverOf(bare, "a").getMinX());
}

TEST(GdalCrsTest, RastersInTheMapsCrsAreImagesThoseInAnotherAreRefused) {
    TempDir dir;
    // GDAL's order: left edge, pixel width, row rotation, top edge, column rotation, pixel height.
    // The height is negative because rows run southward, so 4 by 4 pixels cover x 1000..1040 and y
    // 1960..2000.
    const double transform[6] = {1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
    writeRaster(dir.file("merc.tif"), 4, 4, 1, transform);  // EPSG:3857
    {
        // The inner block closes the dataset at its end, which writes the file out before build()
        // opens it. No projection is set, so the file has a place but no coordinate system.
        GDALDatasetUniquePtr bare(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            dir.file("bare.tif").c_str(), 4, 4, 1, GDT_Byte, nullptr));
        double copy[6] = {1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
        bare->SetGeoTransform(copy);
    }
    const Built same =
        build(dir, record("r", "ROOTDIR", {"merc.tif", "bare.tif"}), "projection:EPSG:3857\n");
    ASSERT_EQ(0, same.status) << same.detail;
    EXPECT_EQ(2u, same.objects.getCount());
    const std::vector<TERVAMapWarnings::Warning> warnings = same.layerMap().getWarnings().getAll();
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ(TERVAMapWarnings::NO_COORD_SYSTEM, warnings[0].kind);
    EXPECT_NE(std::string::npos, warnings[0].text.find("bare.tif")) << warnings[0].text;

    // The raster without a system comes first here and is let through, so the refusal has to name
    // the second file and the map's system.
    const Built other =
        build(dir, record("r", "ROOTDIR", {"bare.tif", "merc.tif"}), "projection:EPSG:4326\n");
    EXPECT_EQ(terva_gdal::Status::RASTER_NOT_IN_MAP_CRS, other.status);
    EXPECT_NE(std::string::npos, other.detail.find("merc.tif")) << other.detail;
    EXPECT_NE(std::string::npos, other.detail.find("EPSG:4326")) << other.detail;
}

// Each case spoils one thing about the map's coordinate system, and the build must answer with a
// status, a null map and a detail that names the culprit.
TEST(GdalCrsTest, FailuresOfTheMapsCrsComeBackAsStatusCodes) {
    TempDir dir;
    const std::vector<TestField> fields = {{"name", OFTString}};
    // Feature 0 can be seen in the orthographic projection centred on (0,0), while feature 1 lies
    // exactly opposite. The expected "feature 1" thus also checks which feature is blamed.
    writeVector(dir.file("geo.geojson"), "GeoJSON", "geo", fields,
                {{"POINT (10 10)", {}}, {"POINT (180 0)", {}}}, 4326);
    writeVector(dir.file("merc.geojson"), "GeoJSON", "merc", fields, {{kMercatorPoint, {}}});
    // The temporary vector lives until the end of this statement, so the pointer stays valid for
    // the whole call.
    writeRaster(dir.file("merc.tif"), 4, 4, 1, std::vector<double>{0, 1, 0, 0, 0, -1}.data());
    // A CRS in a file: the header's text may not name files.
    writeFile(dir.file("crs.wkt"),
              "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
              "6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT["
              "\"degree\",0.0174532925199433]]\n");

    struct Case {
        const char* what;
        std::string headerTags;
        std::string file;
        long status;
        std::string detail;
    };
    const Case cases[] = {
        {"words", "projection:somewhere near the coast\n", "geo.geojson",
         terva_gdal::Status::BAD_PROJECTION, "somewhere near the coast"},
        {"an unknown code", "projection:EPSG:999999\n", "geo.geojson",
         terva_gdal::Status::BAD_PROJECTION, "EPSG:999999"},
        {"a file name", "projection:" + dir.file("crs.wkt") + "\n", "geo.geojson",
         terva_gdal::Status::BAD_PROJECTION, "crs.wkt"},
        {"a URL", "projection:http://127.0.0.1:9/crs\n", "geo.geojson",
         terva_gdal::Status::BAD_PROJECTION, "127.0.0.1"},
        {"no operation between the two", "projection:LOCAL_CS[\"site grid\",UNIT[\"metre\",1]]\n",
         "merc.geojson", terva_gdal::Status::CANNOT_TRANSFORM, "merc.geojson"},
        {"a point on the far side of the globe",
         "projection:+proj=ortho +lat_0=0 +lon_0=0 +datum=WGS84\n", "geo.geojson",
         terva_gdal::Status::TRANSFORM_FAILED, "feature 1"},
        {"a raster in another CRS", "projection:EPSG:4326\n", "merc.tif",
         terva_gdal::Status::RASTER_NOT_IN_MAP_CRS, "merc.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Built built = build(dir, record("a", "ROOTDIR", {c.file}), c.headerTags);
        // The agent file itself must be accepted; otherwise the status below would not come from
        // the plug-in's handling of the projection.
        ASSERT_EQ(0, built.agentStatus);
        EXPECT_EQ(c.status, built.status);
        EXPECT_TRUE(built.map == nullptr);
        EXPECT_NE(std::string::npos, built.detail.find(c.detail)) << built.detail;
        // A code that has no text of its own would be described as unknown.
        EXPECT_EQ(std::string::npos, TERVAPlugInLoader::statusText(c.status).find("unknown"));
    }
}
