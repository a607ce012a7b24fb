// The GDAL plug-in on data that nobody here wrote (Debian's sample data
// sets, fetched by scripts/fetch-testdata): the maps build, their queries
// find exactly the features that the real "ogrinfo -spat" finds, and the
// real geometries relate from several threads as from one.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RealData.h"
#include "TERVADataItem.h"
#include "TERVALayer.h"
#include "TERVALayerFeature.h"
#include "TERVALayerMap.h"
#include "TERVALayerQuery.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialQueryResult.h"
#include "TERVASpoTType.h"
#include "ToolRunner.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

class PlugInEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        TERVAPlugInLoader loader;
        ASSERT_EQ(0, loader.load(TERVA_GDAL_PLUGIN)) << loader.getError();
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);

struct DataSet {
    const char* file;      // the name RealData.h knows it by
    const char* ogrLayer;  // its OGR layer
    unsigned long features;
};

const DataSet kDataSets[] = {
    {"naturalearth_lowres.shp", "naturalearth_lowres", 177},
    {"world.gpkg", "world", 177},
    {"nc.shp", "nc", 100},
    {"boston_tracts.shp", "boston_tracts", 506},
};

void PrintTo(const DataSet& set, std::ostream* out) { *out << set.file; }

std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The record of a layer `name` of the one file `path`.
std::string record(const char* name, const std::string& path) {
    return std::string("LayerName:") + name + "\n\tdirectory:" + directoryOf(path) +
           "\n\t\tFile:" + nameOf(path) + "\n\n";
}

// A map of the one data set `path` as the layer "sample", or of the records
// and header tags given.
struct RealMap {
    std::unique_ptr<TERVASpatialAgent> agent;
    TERVASpOCol objects;
    TERVASpoTType<TERVAMap> map;
    long status = -1;
    std::string detail;

    RealMap(const TempDir& dir, const std::string& path)
        : RealMap(dir, record("sample", path), "") {}
    RealMap(const TempDir& dir, const std::string& records, const std::string& tags) {
        writeFile(dir.file("real.agent"),
                  "Version:1.0\nformat:gdal\nrootdir:.\n" + tags + "\n" + records);
        agent = std::make_unique<TERVASpatialAgent>(dir.file("real.agent").c_str());
        if (agent->getStatus() != 0) {
            status = agent->getStatus();
            return;
        }
        map = agent->createMap(TERVASession(), objects, status);
        detail = TERVAPlugInLoader::statusDetail(status);
    }
    TERVALayerMap& layerMap() const { return dynamic_cast<TERVALayerMap&>(*map); }
};

// The members that a layer query of the map finds in `cover`.
std::vector<TERVASpoType> queryMembers(TERVAMap& map, const TERVACover& cover,
                                       const char* layer = "sample") {
    TERVALayerQuery query(map);
    EXPECT_EQ(0, query.appendPredicate(layer));
    long status = -1;
    const TERVAType<TERVAQueryResult> result =
        query.execute(status, false, TERVAQuery::INDEXED, &cover);
    EXPECT_EQ(0, status);
    std::vector<TERVASpoType> members;
    if (result == nullptr) return members;
    for (const TERVAObjectId& id : dynamic_cast<TERVASpatialQueryResult&>(*result).getIds()) {
        members.push_back(map.getObject(id, status));
        EXPECT_EQ(0, status);
    }
    return members;
}

// The distinct OGR feature ids of those members.
std::set<long long> queryFids(TERVAMap& map, const TERVACover& cover,
                              const char* layer = "sample") {
    std::set<long long> fids;
    for (const TERVASpoType& member : queryMembers(map, cover, layer)) {
        long status = 0;
        bool found = false;
        const TERVAType<TERVADataItem> fid = member != nullptr
                                                 ? member->getAttribute("FID", found, status)
                                                 : TERVAType<TERVADataItem>();
        const auto* number = dynamic_cast<const TERVANumberItem*>(fid.ptr());
        EXPECT_TRUE(number != nullptr);
        if (number != nullptr) fids.insert(static_cast<long long>(number->getValue()));
    }
    return fids;
}

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// What the real ogrinfo finds with -spat: the ids of "OGRFeature(layer):N".
std::set<long long> ogrinfoFids(const std::string& path, const char* layer,
                                const TERVACover& cover) {
    const RunResult run =
        runProgram(TERVA_OGRINFO, {"-ro", "-q", "-fields=NO", "-geom=NO", "-spat",
                                   number(cover.getMinX()), number(cover.getMinY()),
                                   number(cover.getMaxX()), number(cover.getMaxY()), path, layer});
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::set<long long> fids;
    std::istringstream lines(run.out);
    const std::string prefix = std::string("OGRFeature(") + layer + "):";
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            fids.insert(std::stoll(line.substr(prefix.size())));
    return fids;
}

// `count` covers within `extent`, from points to half its size, the same
// ones on every run.
std::vector<TERVACover> randomCovers(const TERVACover& extent, unsigned int count) {
    std::mt19937 random(20261223);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double width = extent.getMaxX() - extent.getMinX();
    const double height = extent.getMaxY() - extent.getMinY();
    std::vector<TERVACover> covers;
    for (unsigned int i = 0; i < count; ++i) {
        const double size = std::pow(unit(random), 3.0) * 0.5;  // mostly small
        const double w = width * size, h = height * size * (0.5 + unit(random));
        const double x = extent.getMinX() + unit(random) * (width - w);
        const double y = extent.getMinY() + unit(random) * std::max(0.0, height - h);
        covers.emplace_back(x, y, x + w, std::min(extent.getMaxY(), y + h));
    }
    return covers;
}

class RealDataMapTest : public ::testing::TestWithParam<DataSet> {};

TEST_P(RealDataMapTest, MapBuildsAndQueriesFindWhatOgrinfoSpatFinds) {
    const DataSet& set = GetParam();
    const std::string path = realData(set.file);
    if (path.empty()) GTEST_SKIP() << realDataMissing(set.file);

    TempDir dir;
    const RealMap real(dir, path);
    ASSERT_EQ(0, real.status) << real.detail;
    TERVAMap& map = *real.map;
    ASSERT_TRUE(map.getCover() != nullptr);
    const TERVACover extent = *map.getCover();

    // Every feature is there; GEOS calls every geometry valid.
    EXPECT_EQ(set.features, queryFids(map, extent).size());
    EXPECT_EQ(0u,
              real.layerMap().getWarnings().countOf("sample", TERVAMapWarnings::INVALID_GEOMETRY));

    // ogrinfo runs a few at a time; the map answers on this thread.
    const std::vector<TERVACover> covers = randomCovers(extent, 200);
    std::vector<std::set<long long>> expected(covers.size());
    std::vector<std::thread> runners;
    const unsigned int kRunners = 4;
    for (unsigned int r = 0; r < kRunners; ++r)
        runners.emplace_back([&, r] {
            for (std::size_t i = r; i < covers.size(); i += kRunners)
                expected[i] = ogrinfoFids(path, set.ogrLayer, covers[i]);
        });
    for (std::thread& runner : runners) runner.join();

    unsigned long nonEmpty = 0;
    for (std::size_t i = 0; i < covers.size(); ++i) {
        const TERVACover& c = covers[i];
        EXPECT_EQ(expected[i], queryFids(map, c))
            << "cover " << number(c.getMinX()) << "," << number(c.getMinY()) << ","
            << number(c.getMaxX()) << "," << number(c.getMaxY());
        nonEmpty += expected[i].empty() ? 0 : 1;
    }
    // The covers do not all miss the data.
    EXPECT_GT(nonEmpty, covers.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(DebianSamples, RealDataMapTest, ::testing::ValuesIn(kDataSets),
                         [](const ::testing::TestParamInfo<DataSet>& test) {
                             return std::string(test.param.ogrLayer);
                         });

// Every sample data set in one agent file, with one CRS: the map builds
// without a warning, and each layer holds every feature of its file.
TEST(RealDataCombinedTest, AllSamplesMapTogetherInOneCrs) {
    const struct {
        const char* layer;
        const char* file;
        unsigned long features;  // 0: a raster
    } layers[] = {
        {"countries", "naturalearth_lowres.shp", 177},
        {"world", "world.gpkg", 177},
        {"nc", "nc.shp", 100},
        {"boston", "boston_tracts.shp", 506},
        {"elevation", "elev.tif", 0},
    };
    std::string records;
    for (const auto& layer : layers) {
        const std::string path = realData(layer.file);
        if (path.empty()) GTEST_SKIP() << realDataMissing(layer.file);
        records += record(layer.layer, path);
    }
    TempDir dir;
    const RealMap real(dir, records, "projection:EPSG:4326\n");
    ASSERT_EQ(0, real.status) << real.detail;
    EXPECT_STREQ("EPSG:4326", real.map->getCoordSystem().getName());
    EXPECT_EQ(0u, real.layerMap().getWarnings().getCount());
    const TERVACover everything(-180, -90, 180, 90);
    for (const auto& layer : layers) {
        if (layer.features == 0) continue;
        EXPECT_EQ(layer.features, queryFids(*real.map, everything, layer.layer).size())
            << layer.layer;
    }
    EXPECT_EQ(5u, real.objects.getCount());
}

// The countries' real geometries, shared by several threads that relate
// them all at once, give the answers of one thread.
TEST(RealDataThreadsTest, ConcurrentRelationsOfCountriesGiveTheSingleThreadAnswers) {
    const std::string path = realData("naturalearth_lowres.shp");
    if (path.empty()) GTEST_SKIP() << realDataMissing("naturalearth_lowres.shp");
    TempDir dir;
    const RealMap real(dir, path);
    ASSERT_EQ(0, real.status) << real.detail;

    std::vector<TERVAType<TERVAGeometry>> shapes;
    for (const TERVASpoType& object : queryMembers(*real.map, *real.map->getCover())) {
        long status = -1;
        shapes.push_back(object->getGeometry(status));
        ASSERT_EQ(0, status);
    }
    ASSERT_GT(shapes.size(), 100u);
    shapes.resize(100);

    const TERVA::GEOM_OPERATOR operators[] = {TERVA::INTERSECTS, TERVA::TOUCHES, TERVA::CONTAINS};
    const auto answers = [&] {
        std::vector<char> out;
        for (std::size_t a = 0; a < shapes.size(); ++a)
            for (std::size_t b = 0; b < shapes.size(); ++b)
                for (const TERVA::GEOM_OPERATOR op : operators) {
                    long status = 0;
                    const bool yes = shapes[a]->relate(*shapes[b], op, status);
                    out.push_back(status != 0 ? 'E' : yes ? '1' : '0');
                }
        return out;
    };
    const std::vector<char> single = answers();
    ASSERT_NE(std::count(single.begin(), single.end(), '1'), 0);

    // Each thread relates every geometry; all of them at the same time.
    constexpr unsigned int kThreads = 4;
    std::vector<std::vector<char>> threaded(kThreads);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { threaded[t] = answers(); });
    for (std::thread& thread : threads) thread.join();
    for (unsigned int t = 0; t < kThreads; ++t) EXPECT_TRUE(threaded[t] == single) << t;
}

// A built layer queried from several threads at once (each query prepares
// its own window) answers as it does on one thread.
TEST(RealDataThreadsTest, ConcurrentLayerQueriesGiveTheSingleThreadAnswers) {
    const std::string path = realData("naturalearth_lowres.shp");
    if (path.empty()) GTEST_SKIP() << realDataMissing("naturalearth_lowres.shp");
    TempDir dir;
    const RealMap real(dir, path);
    ASSERT_EQ(0, real.status) << real.detail;
    ASSERT_EQ(1u, real.objects.getCount());
    const auto& layer = dynamic_cast<const TERVALayer&>(*real.objects[0]);

    const std::vector<TERVACover> covers = randomCovers(*real.map->getCover(), 200);
    const auto answers = [&] {
        std::vector<std::vector<unsigned long long>> out;
        for (const TERVACover& cover : covers) {
            long status = -1;
            const TERVAType<TERVAOIdCol> ids = layer.query(cover, status);
            std::vector<unsigned long long> found{static_cast<unsigned long long>(status)};
            if (ids != nullptr)
                for (const TERVAObjectId& id : *ids) found.push_back(id.getValue());
            out.push_back(std::move(found));
        }
        return out;
    };
    const auto single = answers();
    constexpr unsigned int kThreads = 4;
    std::vector<decltype(answers())> threaded(kThreads);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { threaded[t] = answers(); });
    for (std::thread& thread : threads) thread.join();
    for (unsigned int t = 0; t < kThreads; ++t) EXPECT_TRUE(threaded[t] == single) << t;
}

}  // namespace
