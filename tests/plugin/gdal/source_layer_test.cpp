// Layers that stay in their source ("load:source") against the same data
// read into memory ("load:memory"): the same members by (feature, part),
// with the same covers and attributes, for queries, selections and fetches
// by id; the id scheme; the failures a source gives during a query; the
// bounded pool of open data sets.

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GdalMapBuild.h"
#include "GdalTestData.h"
#include "MemberSnapshot.h"
#include "RealData.h"
#include "TERVAGeometry.h"
#include "TERVALayer.h"
#include "TestSupport.h"
#include "plugins/gdal/GdalIds.h"
#include "plugins/gdal/TervaGdalPlugIn.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

namespace ids = terva_gdal::ids;

// The plug-in's own functions, from the copy the loader loaded.
template <typename Function>
Function pluginFunction(const char* name) {
    void* library = dlopen(TERVA_GDAL_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    return library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

void setOpenDatasets(unsigned long count) {
    const auto set = pluginFunction<void (*)(unsigned long)>("terva_gdal_set_open_datasets");
    ASSERT_NE(nullptr, set);
    set(count);
}

unsigned long openDatasets() {
    const auto get = pluginFunction<unsigned long (*)()>("terva_gdal_open_datasets");
    return get != nullptr ? get() : ~0UL;
}

// Two records over the same files: "memory" read into memory, "source"
// staying in the source.
std::string twoKinds(const std::string& directory, const std::vector<std::string>& files,
                     const std::string& tags = "") {
    return record("memory", directory, files, tags + "\tload:memory\n") +
           record("source", directory, files, tags + "\tload:source\n");
}

std::vector<TERVACover> randomCovers(const TERVACover& extent, unsigned int count,
                                     unsigned int seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double width = extent.getMaxX() - extent.getMinX();
    const double height = extent.getMaxY() - extent.getMinY();
    std::vector<TERVACover> covers;
    for (unsigned int i = 0; i < count; ++i) {
        const double size = std::pow(unit(random), 2.0) * 0.6;
        const double w = width * size, h = height * size;
        const double x = extent.getMinX() + unit(random) * (width - w);
        const double y = extent.getMinY() + unit(random) * (height - h);
        covers.emplace_back(x, y, x + w, y + h);
    }
    covers.push_back(extent);
    return covers;
}

// Both layers of `built` give the same members for every cover, and the
// same selection by a triangle inside each cover; in the data's own CRS
// (`sameCrs`) they also have the same cover.
void expectSameAnswers(const Built& built, unsigned int covers, bool sameCrs = true) {
    TERVAMap& map = *built.map;
    const auto* memory = layerNamed(built.objects, "memory");
    const auto* source = layerNamed(built.objects, "source");
    ASSERT_TRUE(memory != nullptr && source != nullptr);
    EXPECT_EQ(ids::layer(1), memory->getId().getValue());
    EXPECT_EQ(ids::layer(2), source->getId().getValue());
    EXPECT_STREQ("GdalSourceLayer", source->getClassName());

    if (sameCrs) EXPECT_EQ(coverText(memory->getCover()), coverText(source->getCover()));
    TERVAArray<TERVAMetaAttribute> a, b;
    EXPECT_EQ(0, memory->getAttribInfo(a));
    EXPECT_EQ(0, source->getAttribInfo(b));
    ASSERT_EQ(a.getCount(), b.getCount());
    for (unsigned int i = 0; i < a.getCount(); ++i)
        EXPECT_STREQ(a[i].getName().c_str(), b[i].getName().c_str());

    unsigned long long members = 0;
    for (const TERVACover& cover : randomCovers(*map.getCover(), covers, 20261224)) {
        long status = -1;
        const std::vector<Member> inMemory = snapshot(map, "memory", cover, status);
        ASSERT_EQ(0, status) << built.detail;
        const std::vector<Member> inSource = snapshot(map, "source", cover, status);
        ASSERT_EQ(0, status) << TERVAPlugInLoader::statusDetail(status);
        ASSERT_EQ(inMemory, inSource) << coverText(&cover);
        members += inMemory.size();

        // A selection by a triangle in the cover.
        const double xy[] = {cover.getMinX(), cover.getMinY(), cover.getMaxX(),
                             cover.getMinY(), cover.getMinX(), cover.getMaxY()};
        const TERVAPolygonGeometry triangle(xy, 3);
        std::set<std::pair<unsigned long long, unsigned long long>> selected[2];
        const TERVALayer* layers[] = {memory, source};
        for (int k = 0; k < 2; ++k) {
            TERVADList<TERVASelectionInfo> selection;
            TERVADList<double> distances;
            ASSERT_EQ(0, layers[k]->addSelInfo(triangle, selection, &distances));
            EXPECT_EQ(selection.getCount(), distances.getCount());
            for (const TERVASelectionInfo& entry : selection)
                selected[k].insert({keyOf(entry.getId()).feature, keyOf(entry.getId()).part});
        }
        EXPECT_EQ(selected[0], selected[1]) << coverText(&cover);
    }
    EXPECT_GT(members, 0u);
}

TEST(SourceLayerTest, GeneratedDataGivesTheSameMembersFromMemoryAndFromTheSource) {
    TempDir dir;
    // Points, lines, polygons with holes, multi-parts, a bow tie (repaired
    // into two triangles), null fields and a feature without a geometry;
    // in a GeoPackage (R-tree) and in two GeoJSON files of one record.
    std::vector<TestFeature> features;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0.0, 1000.0);
    for (int i = 0; i < 400; ++i) {
        const double x = at(random), y = at(random);
        const std::string p = std::to_string(x) + " " + std::to_string(y);
        const std::string q = std::to_string(x + 7) + " " + std::to_string(y + 5);
        std::string wkt;
        switch (i % 5) {
            case 0:
                wkt = "POINT (" + p + ")";
                break;
            case 1:
                wkt = "LINESTRING (" + p + ", " + q + ")";
                break;
            case 2:
                wkt = "POLYGON ((" + p + ", " + std::to_string(x + 9) + " " + std::to_string(y) +
                      ", " + q + ", " + p + "))";
                break;
            case 3:
                wkt = "MULTIPOINT ((" + p + "), (" + q + "), (" + p + "))";
                break;
            case 4:
                wkt = "POLYGON ((" + p + ", " + q + ", " + std::to_string(x + 7) + " " +
                      std::to_string(y) + ", " + std::to_string(x) + " " + std::to_string(y + 5) +
                      ", " + p + "))";  // a bow tie
                break;
        }
        features.push_back({wkt,
                            {TestValue::of(("f" + std::to_string(i)).c_str()), TestValue::of(i),
                             i % 7 == 0 ? TestValue::none() : TestValue::of(i / 3.0)}});
    }
    features.push_back({"", {TestValue::of("nowhere"), TestValue::of(-1), TestValue::none()}});
    const std::vector<TestField> fields = {
        {"name", OFTString}, {"rank", OFTInteger}, {"weight", OFTReal}};
    writeVector(dir.file("all.gpkg"), "GPKG", "all", fields, features);
    const std::vector<TestFeature> first(features.begin(), features.begin() + 200);
    const std::vector<TestFeature> second(features.begin() + 200, features.end());
    writeVector(dir.file("a.geojson"), "GeoJSON", "a", fields, first);
    writeVector(dir.file("b.geojson"), "GeoJSON", "b", fields, second);

    const Built one = build(dir, twoKinds("ROOTDIR", {"all.gpkg"}));
    ASSERT_EQ(0, one.status) << one.detail;
    expectSameAnswers(one, 60);

    const Built two = build(dir, twoKinds("ROOTDIR", {"a.geojson", "b.geojson"}));
    ASSERT_EQ(0, two.status) << two.detail;
    expectSameAnswers(two, 60);
    // One file bit: the second file's features number from 2^30.
    long status = 0;
    const std::vector<TERVAObjectId> all =
        query(*two.map, {"source"}, *two.map->getCover(), status);
    ASSERT_EQ(0, status);
    std::set<unsigned long long> files;
    for (const TERVAObjectId& id : all) files.insert(keyOf(id).feature >> 30);
    EXPECT_EQ((std::set<unsigned long long>{0, 1}), files);
}

// Debian's sample data: multi-polygons of the world, and counties in NAD27
// shown in Web Mercator (each query's window goes back into NAD27 for OGR's
// filter; geometries come into the map's CRS).
TEST(SourceLayerTest, RealDataGivesTheSameMembersFromMemoryAndFromTheSource) {
    const struct {
        const char* file;
        const char* header;
    } cases[] = {
        {"naturalearth_lowres.shp", ""},
        {"world.gpkg", ""},
        {"nc.gpkg", "projection:EPSG:3857\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = realData(c.file);
        if (path.empty()) {
            std::printf("skipped: %s\n", realDataMissing(c.file).c_str());
            continue;
        }
        TempDir dir;
        const std::string folder = path.substr(0, path.rfind('/'));
        const Built built =
            build(dir, twoKinds(folder, {path.substr(path.rfind('/') + 1)}), c.header);
        ASSERT_EQ(0, built.status) << built.detail;
        expectSameAnswers(built, 100, *c.header == '\0');
    }
}

TEST(SourceLayerTest, IdsAreLayerFeatureAndPart) {
    const struct {
        unsigned long long layer, feature, part;
    } cases[] = {
        {1, 0, 0}, {1, 2, 1}, {7, ids::kMaxFeature, ids::kMaxPart}, {ids::kMaxLayer, 5, 3}};
    for (const auto& c : cases) {
        const unsigned long long id = ids::member(c.layer, c.feature, c.part);
        EXPECT_EQ(c.layer, ids::layerOf(id));
        EXPECT_EQ(c.feature, ids::featureOf(id));
        EXPECT_EQ(c.part + 1, ids::partFieldOf(id));
        EXPECT_EQ(0u, ids::partFieldOf(ids::layer(c.layer)));
        EXPECT_NE(ids::layer(c.layer), id);
    }
    // Files of one record share the feature numbers.
    const terva_gdal::FeatureNumbering three(3);
    unsigned long long number = 0;
    ASSERT_TRUE(three.number(2, 41, number));
    EXPECT_EQ(2u, three.fileOf(number));
    EXPECT_EQ(41, three.fidOf(number));
    EXPECT_FALSE(three.number(0, 1LL << 29, number));
    EXPECT_FALSE(three.number(0, -1, number));
    EXPECT_TRUE(terva_gdal::FeatureNumbering(1).number(0, ids::kMaxFeature, number));
}

TEST(SourceLayerTest, FailuresGiveTheirStatusAndNoPartialAnswer) {
    using terva_gdal::Status;
    for (const long code : {Status::SOURCE_READ_FAILED, Status::SOURCE_REOPEN_FAILED,
                            Status::ID_OUT_OF_RANGE, Status::BAD_LOAD_TAG})
        EXPECT_EQ(std::string::npos, TERVAPlugInLoader::statusText(code).find("unknown")) << code;
    TempDir dir;
    const std::vector<TestField> fields = {{"n", OFTInteger}};
    std::vector<TestFeature> points;
    for (int i = 0; i < 2000; ++i)
        points.push_back({"POINT (" + std::to_string(i % 100) + " " + std::to_string(i / 100) + ")",
                          {TestValue::of(i)}});
    writeVector(dir.file("points.gpkg"), "GPKG", "points", fields, points);
    // An FID the ids cannot hold.
    writeFile(dir.file("big.geojson"),
              "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"id\":"
              "3000000000,\"properties\":{},\"geometry\":{\"type\":\"Point\",\"coordinates\":"
              "[1,2]}}]}");

    {
        const Built bad = build(dir, record("p", "ROOTDIR", {"points.gpkg"}, "\tload:lazy\n"));
        EXPECT_EQ(Status::BAD_LOAD_TAG, bad.status) << bad.detail;
        EXPECT_NE(std::string::npos, bad.detail.find("lazy")) << bad.detail;
    }
    {
        const Built memory = build(dir, record("b", "ROOTDIR", {"big.geojson"}, "\tload:memory\n"));
        EXPECT_EQ(Status::ID_OUT_OF_RANGE, memory.status) << memory.detail;
        const Built source = build(dir, record("b", "ROOTDIR", {"big.geojson"}, "\tload:source\n"));
        ASSERT_EQ(0, source.status) << source.detail;
        long status = 0;
        EXPECT_TRUE(query(*source.map, {"b"}, *source.map->getCover(), status).empty());
        EXPECT_EQ(Status::ID_OUT_OF_RANGE, status);
    }
    {
        // The data set goes away; with no handle left open, the next query
        // cannot open it again.
        const std::string copy = dir.file("gone.gpkg");
        std::ifstream in(dir.file("points.gpkg"), std::ios::binary);
        std::ofstream(copy, std::ios::binary) << in.rdbuf();
        const Built built = build(dir, record("g", "ROOTDIR", {"gone.gpkg"}, "\tload:source\n"));
        ASSERT_EQ(0, built.status) << built.detail;
        long status = 0;
        const std::vector<TERVAObjectId> before =
            query(*built.map, {"g"}, *built.map->getCover(), status);
        ASSERT_EQ(0, status);
        ASSERT_EQ(2000u, before.size());
        ASSERT_EQ(0, std::remove(copy.c_str()));
        setOpenDatasets(0);
        EXPECT_TRUE(query(*built.map, {"g"}, *built.map->getCover(), status).empty());
        EXPECT_EQ(Status::SOURCE_REOPEN_FAILED, status);
        EXPECT_NE(std::string::npos,
                  std::string(TERVAPlugInLoader::statusDetail(status)).find("gone.gpkg"));
        const TERVASpoType member = built.map->getObject(before[0], status);
        EXPECT_EQ(Status::SOURCE_REOPEN_FAILED, status);
        EXPECT_TRUE(member == nullptr);
        setOpenDatasets(64);
    }
    {
        // The file is cut short under an open handle: reading fails in the
        // middle of the query.
        const std::string copy = dir.file("cut.gpkg");
        std::ifstream in(dir.file("points.gpkg"), std::ios::binary);
        std::ofstream(copy, std::ios::binary) << in.rdbuf();
        const Built built = build(dir, record("c", "ROOTDIR", {"cut.gpkg"}, "\tload:source\n"));
        ASSERT_EQ(0, built.status) << built.detail;
        std::FILE* file = std::fopen(copy.c_str(), "r+b");
        ASSERT_NE(nullptr, file);
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        ASSERT_EQ(0, ftruncate(fileno(file), size / 2));
        std::fclose(file);
        long status = 0;
        EXPECT_TRUE(query(*built.map, {"c"}, *built.map->getCover(), status).empty());
        EXPECT_EQ(Status::SOURCE_READ_FAILED, status) << TERVAPlugInLoader::statusDetail(status);
    }
}

// A map of many source layers works under a low limit of open files: the
// pool closes the least recently used data sets. In a child process, whose
// limit the test lowers (each shapefile holds three files open).
TEST(SourceLayerTest, ManySourceLayersWorkUnderALowOpenFileLimit) {
    TempDir dir;
    constexpr int kLayers = 600;  // 1,800 files, far beyond the limit of 128
    std::string records;
    for (int i = 0; i < kLayers; ++i) {
        const std::string name = "l" + std::to_string(i);
        writeVector(dir.file(name + ".shp"), "ESRI Shapefile", name.c_str(), {{"n", OFTInteger}},
                    {{"POINT (" + std::to_string(i) + " 0)", {TestValue::of(i)}}});
        records += record(name, "ROOTDIR", {name + ".shp"}, "\tload:source\n");
    }
    // The child's work: 0 when every layer answers and the pool kept its
    // bound. Its map is gone before the child ends, as in any program.
    const auto work = [&]() -> int {
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 10;
        files.rlim_cur = 128;  // the soft limit; the hard one as it is
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 10;
        setOpenDatasets(24);
        const Built built = build(dir, records);
        if (built.status != 0) return 11;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kLayers; i += 3) {
                long status = 0;
                const std::vector<TERVAObjectId> found =
                    query(*built.map, {"l" + std::to_string(i)},
                          TERVACover(i - 0.5, -1, i + 0.5, 1), status);
                if (status != 0 || found.size() != 1) return 12;
                const TERVASpoType member = built.map->getObject(found[0], status);
                if (status != 0 || member == nullptr || numberOf(*member, "n") != i) return 13;
            }
        return openDatasets() <= 24 ? 0 : 14;
    };
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    // A normal end (exit, not _exit), so that the libraries clean up as in
    // any program and a memory checker sees no more than that.
    if (child == 0) std::exit(work());
    int result = 0;
    ASSERT_EQ(child, waitpid(child, &result, 0));
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(0, WEXITSTATUS(result));
}

}  // namespace
