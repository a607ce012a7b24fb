// One map of the GDAL plug-in queried from 16 threads at once: a layer that
// stays in its source (each query borrows data sets of its own) and the
// same data in memory, every query followed by fetching each member by id
// and reading its attributes. Every answer must equal the single-threaded
// one. Built into a program of its own, labelled "threads", which also runs
// under ThreadSanitizer (scripts/test --tsan).

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GdalMapBuild.h"
#include "GdalTestData.h"
#include "MemberSnapshot.h"
#include "TestSupport.h"

using namespace TERVAPP_3_12_0;
using namespace terva_test;

namespace {

// Checks that concurrent queries on one shared map change no answer. A global environment
// registers GDAL's drivers and loads the plug-in before the test, which writes one GeoPackage and
// builds a map with two layers over it. One thread takes the reference answers first; then sixteen
// threads repeat the same work, each into a result slot of its own, and the main thread compares
// the slots after joining them. The map, the covers and the attribute lists are shared, and all
// are set up before the first thread starts.
class PlugInEnvironment : public ::testing::Environment {
public:
    // A fatal failure here makes GoogleTest skip the tests, so none runs without the plug-in.
    void SetUp() override {
        GDALAllRegister();
        TERVAPlugInLoader loader;
        ASSERT_EQ(0, loader.load(TERVA_GDAL_PLUGIN)) << loader.getError();
    }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlugInEnvironment);

TEST(GdalThreadsTest, SixteenThreadsQueryingOneMapGetTheSingleThreadAnswers) {
    TempDir dir;
    std::mt19937 random(16);
    std::uniform_real_distribution<double> at(0.0, 1000.0);
    std::vector<TestFeature> features;
    // Every third feature has two separate triangles, so parts of one feature are told apart too:
    // 1,000 features of two parts and 2,000 points.
    for (int i = 0; i < 3000; ++i) {
        const double x = at(random), y = at(random);
        const std::string wkt =
            i % 3 != 0
                ? "POINT (" + std::to_string(x) + " " + std::to_string(y) + ")"
                : "MULTIPOLYGON (((" + std::to_string(x) + " " + std::to_string(y) + ", " +
                      std::to_string(x + 8) + " " + std::to_string(y) + ", " + std::to_string(x) +
                      " " + std::to_string(y + 8) + ", " + std::to_string(x) + " " +
                      std::to_string(y) + ")), ((" + std::to_string(x + 20) + " " +
                      std::to_string(y) + ", " + std::to_string(x + 24) + " " + std::to_string(y) +
                      ", " + std::to_string(x + 20) + " " + std::to_string(y + 4) + ", " +
                      std::to_string(x + 20) + " " + std::to_string(y) + ")))";
        features.push_back(
            {wkt, {TestValue::of(("f" + std::to_string(i)).c_str()), TestValue::of(i)}});
    }
    writeVector(dir.file("data.gpkg"), "GPKG", "data", {{"name", OFTString}, {"n", OFTInteger}},
                features);
    const Built built =
        build(dir, record("source", "ROOTDIR", {"data.gpkg"}, "\tload:source\n") +
                       record("memory", "ROOTDIR", {"data.gpkg"}, "\tload:memory\n"));
    ASSERT_EQ(0, built.status) << built.detail;
    TERVAMap& map = *built.map;

    std::vector<TERVACover> covers;
    for (int i = 0; i < 48; ++i) {
        const double x = at(random) * 0.9, y = at(random) * 0.9, size = 20 + at(random) / 10;
        covers.emplace_back(x, y, x + size, y + size);
    }
    const char* const layers[] = {"source", "memory"};
    long status = 0;
    std::vector<std::vector<std::string>> attributes;
    for (const char* layer : layers) attributes.push_back(describedAttributes(map, layer, status));
    ASSERT_EQ(0, status);

    using Answers = std::vector<std::vector<Member>>;
    const auto answers = [&](unsigned int first) {
        // Two slots for each cover: cover c has the source's answer at c * 2 and memory's at c * 2
        // + 1, whatever the order of the visits.
        Answers out(covers.size() * 2);
        for (std::size_t k = 0; k < covers.size(); ++k) {
            const std::size_t c = (first + k) % covers.size();  // threads start apart
            for (std::size_t l = 0; l < 2; ++l) {
                long failed = 0;
                out[c * 2 + l] = snapshot(map, layers[l], attributes[l], covers[c], failed);
                // A failure becomes an answer that equals no real one, so it shows up in the
                // comparison; nothing is asserted inside a worker thread.
                if (failed != 0)
                    out[c * 2 + l] = {Member{0, 0, "failed " + std::to_string(failed)}};
            }
        }
        return out;
    };
    const Answers single = answers(0);
    std::size_t found = 0;
    for (std::size_t c = 0; c < covers.size(); ++c) {
        ASSERT_EQ(single[c * 2], single[c * 2 + 1]) << "source and memory differ, cover " << c;
        found += single[c * 2].size();
    }
    // Guards against agreement on nothing: 48 covers that all failed alike would count only 48
    // members.
    ASSERT_GT(found, 100u);

    constexpr unsigned int kThreads = 16;
    // Sized before the threads start, so no element moves and each thread writes only its own,
    // without a lock.
    std::vector<Answers> threaded(kThreads);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { threaded[t] = answers(t * 3); });
    for (std::thread& thread : threads) thread.join();
    for (unsigned int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(threaded[t] == single) << "thread " << t;
}

}  // namespace
