// Layers of the GDAL plug-in that stay in their source ("load:source"),
// beside what the same work costs with OGR alone, in the same process.
//
// Data: a GeoPackage of N points (N = 1M and 10M) with its R-tree,
// uniformly spread over 0..1000 x 0..1000 (EPSG:3857) with one integer
// field, written once with GDAL into TERVA_BENCH_DIR (default $TMPDIR) as
// lazy-N.gpkg and kept for later runs.
//
// Jobs:
//   BM_LazyBuild/N/kind   building the map of one layer of the GeoPackage,
//                         kind 0 = load:source, 1 = load:memory (1M only:
//                         10M points in memory need gigabytes). Time per
//                         build; the peak memory comes from the probe
//                         below.
//   BM_LazyWindow/N       a window of 0.1 % of the extent: the layer query
//                         of the map (TERVALayerQuery, ids of the members
//                         whose geometry meets the window) beside OGR alone
//                         on its own handle of the same file
//                         (SetSpatialFilterRect + GetNextFeature over the
//                         window, counting features); the same 64 random
//                         windows for both, in turn. window_per_floor is
//                         the ratio.
//   BM_LazyThreads/N      1,000 random 0.1 % windows on one thread, then
//                         spread over 16 threads, on one map; the speed-up
//                         is threads_speedup (windows per second on 16
//                         threads / on one).
//
// Probe (a process of its own, for the peak memory of one build):
//   terva_bench_lazy --probe N source|memory
// prints one JSON line: the resident memory after the plug-in is loaded,
// the peak after the build (VmHWM) and the build's time.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "TERVALayerMap.h"
#include "TERVALayerQuery.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialQueryResult.h"
#include "TERVASpoTType.h"
#include "bench_timing.h"

using namespace TERVAPP_3_12_0;
using terva_bench::Clock;
using terva_bench::secondsBetween;

namespace {

constexpr double kSide = 1000.0;

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string scratch() {
    for (const char* name : {"TERVA_BENCH_DIR", "TMPDIR"})
        if (const char* value = std::getenv(name))
            if (*value != '\0') return value;
    return "/tmp";
}

// The GeoPackage of `count` points, written when it is not there yet.
std::string pointsFile(long long count, std::string& error) {
    const std::string path = scratch() + "/lazy-" + std::to_string(count) + ".gpkg";
    if (exists(path)) return path;
    GDALAllRegister();
    const std::string partial = path.substr(0, path.size() - 5) + ".partial.gpkg";
    std::remove(partial.c_str());
    // A scratch file: no fsync per transaction.
    CPLSetThreadLocalConfigOption("OGR_SQLITE_SYNCHRONOUS", "OFF");
    CPLSetThreadLocalConfigOption("OGR_SQLITE_CACHE", "512");
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDatasetUniquePtr dataset(
        driver != nullptr ? driver->Create(partial.c_str(), 0, 0, 0, GDT_Unknown, nullptr)
                          : nullptr);
    if (!dataset) {
        error = "cannot create " + partial;
        return "";
    }
    OGRSpatialReference reference;
    reference.importFromEPSG(3857);
    reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRLayer* layer = dataset->CreateLayer("points", &reference, wkbPoint, nullptr);
    OGRFieldDefn field("n", OFTInteger);
    layer->CreateField(&field);
    std::mt19937_64 random(20261224);
    std::uniform_real_distribution<double> at(0.0, kSide);
    OGRFeature feature(layer->GetLayerDefn());
    dataset->StartTransaction();
    for (long long i = 0; i < count; ++i) {
        feature.SetFID(OGRNullFID);
        feature.SetField(0, static_cast<int>(i));
        feature.SetGeometryDirectly(new OGRPoint(at(random), at(random)));
        if (layer->CreateFeature(&feature) != OGRERR_NONE) {
            error = "cannot write " + partial;
            return "";
        }
        if (i % 1000000 == 999999) {
            dataset->CommitTransaction();
            dataset->StartTransaction();
        }
    }
    dataset->CommitTransaction();
    dataset.reset();  // the R-tree is complete once the data set is closed
    CPLSetThreadLocalConfigOption("OGR_SQLITE_SYNCHRONOUS", nullptr);
    CPLSetThreadLocalConfigOption("OGR_SQLITE_CACHE", nullptr);
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + partial;
        return "";
    }
    return path;
}

std::string agentFile(const std::string& data, const char* load) {
    const std::string path = data + "." + load + ".agent";
    const std::string directory = data.substr(0, data.rfind('/'));
    std::ofstream(path) << "Version:1.0\nformat:gdal\ntitle:lazy\n\nLayerName:points\n\tload:"
                        << load << "\n\tdirectory:" << directory
                        << "\n\t\tFile:" << data.substr(data.rfind('/') + 1) << "\n\n";
    return path;
}

bool plugInLoaded(std::string& error) {
    static const std::string failure = [] {
        TERVAPlugInLoader loader;
        return loader.load(TERVA_GDAL_PLUGIN) == 0 ? std::string() : std::string(loader.getError());
    }();
    error = failure;
    return failure.empty();
}

struct Map {
    std::unique_ptr<TERVASpatialAgent> agent;
    TERVASpOCol objects;
    TERVASpoTType<TERVAMap> map;
    long status = -1;
};

void buildMap(const std::string& agentPath, Map& out) {
    out.agent.reset(new TERVASpatialAgent(agentPath.c_str()));
    out.status = out.agent->getStatus();
    if (out.status == 0) out.map = out.agent->createMap(TERVASession(), out.objects, out.status);
}

// The ids a layer query of the map finds in `cover`; -1 on failure.
long long queryCount(TERVAMap& map, const TERVACover& cover) {
    TERVALayerQuery query(map);
    if (query.appendPredicate("points") != 0) return -1;
    long status = 0;
    const TERVAType<TERVAQueryResult> result =
        query.execute(status, false, TERVAQuery::INDEXED, &cover);
    if (status != 0) return -1;
    const auto* ids = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr());
    return ids != nullptr ? ids->getIds().getCount() : 0;
}

// Windows of 0.1 % of the extent at random places.
std::vector<TERVACover> windows(unsigned int count, unsigned int seed) {
    const double side = kSide * std::sqrt(0.001);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0.0, kSide - side);
    std::vector<TERVACover> out;
    for (unsigned int i = 0; i < count; ++i) {
        const double x = at(random), y = at(random);
        out.emplace_back(x, y, x + side, y + side);
    }
    return out;
}

// The floor: OGR alone counting the features of its spatial filter.
long long ogrCount(OGRLayer& layer, const TERVACover& cover) {
    layer.SetSpatialFilterRect(cover.getMinX(), cover.getMinY(), cover.getMaxX(), cover.getMaxY());
    layer.ResetReading();
    long long count = 0;
    for (;;) {
        const OGRFeatureUniquePtr feature(layer.GetNextFeature());
        if (!feature) break;
        ++count;
    }
    return count;
}

void BM_LazyBuild(benchmark::State& state) {
    std::string error;
    if (!plugInLoaded(error)) return state.SkipWithError(error.c_str());
    const std::string data = pointsFile(state.range(0), error);
    if (data.empty()) return state.SkipWithError(error.c_str());
    const std::string agent = agentFile(data, state.range(1) == 0 ? "source" : "memory");
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        Map map;
        buildMap(agent, map);
        const Clock::time_point t1 = Clock::now();
        if (map.status != 0)
            return state.SkipWithError(("build failed: " + std::to_string(map.status)).c_str());
        state.SetIterationTime(secondsBetween(t0, t1));
    }
}

// The map of the GeoPackage of state.range(0) points, its layer in its
// source; false (the benchmark skipped) when it cannot be had.
bool sourceMap(benchmark::State& state, Map& map, std::string& data) {
    std::string error;
    if (!plugInLoaded(error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    data = pointsFile(state.range(0), error);
    if (data.empty()) {
        state.SkipWithError(error.c_str());
        return false;
    }
    buildMap(agentFile(data, "source"), map);
    if (map.status != 0) state.SkipWithError("build failed");
    return map.status == 0;
}

void BM_LazyWindow(benchmark::State& state) {
    Map map;
    std::string data;
    if (!sourceMap(state, map, data)) return;
    GDALDatasetUniquePtr own(GDALDataset::Open(data.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!own) return state.SkipWithError("cannot open the data");
    OGRLayer& layer = *own->GetLayer(0);
    const std::vector<TERVACover> covers = windows(64, 7);
    terva_bench::PairTiming timing;
    std::size_t next = 0;
    long long found = 0;
    for (auto _ : state) {
        const TERVACover& cover = covers[next++ % covers.size()];
        const Clock::time_point t0 = Clock::now();
        const long long ours = queryCount(*map.map, cover);
        const Clock::time_point t1 = Clock::now();
        const long long floor = ogrCount(layer, cover);
        const Clock::time_point t2 = Clock::now();
        if (ours < 0 || ours > floor) return state.SkipWithError("the query failed");
        found += ours;
        timing.library += secondsBetween(t0, t1);
        timing.floor += secondsBetween(t1, t2);
        state.SetIterationTime(secondsBetween(t0, t1));
    }
    timing.report(state, "window_per_floor", 0, "", 0);
    state.counters["members"] = static_cast<double>(found) /
                                static_cast<double>(std::max<long long>(1, state.iterations()));
}

void BM_LazyThreads(benchmark::State& state) {
    Map map;
    std::string data;
    if (!sourceMap(state, map, data)) return;
    const std::vector<TERVACover> covers = windows(1000, 11);
    constexpr unsigned int kThreads = 16;
    double one = 0, many = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (const TERVACover& cover : covers)
            if (queryCount(*map.map, cover) < 0) return state.SkipWithError("a query failed");
        const Clock::time_point t1 = Clock::now();
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (unsigned int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (std::size_t i = next++; i < covers.size(); i = next++)
                    if (queryCount(*map.map, covers[i]) < 0) failed = true;
            });
        for (std::thread& thread : threads) thread.join();
        const Clock::time_point t2 = Clock::now();
        if (failed) return state.SkipWithError("a query failed");
        one += secondsBetween(t0, t1);
        many += secondsBetween(t1, t2);
        state.SetIterationTime(secondsBetween(t1, t2));
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["one_thread_windows_per_s"] = covers.size() * iterations / one;
    state.counters["threads_windows_per_s"] = covers.size() * iterations / many;
    state.counters["threads_speedup"] = one / many;
}

}  // namespace

BENCHMARK(BM_LazyBuild)
    ->ArgNames({"points", "memory"})
    ->Args({1000000, 0})
    ->Args({10000000, 0})
    ->Args({1000000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LazyWindow)
    ->ArgName("points")
    ->Arg(1000000)
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(256);
BENCHMARK(BM_LazyThreads)
    ->ArgName("points")
    ->Arg(10000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

namespace {

long long statusKib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0) return std::atoll(line.c_str() + length);
    return -1;
}

int probe(long long count, const char* load) {
    std::string error;
    const std::string data = pointsFile(count, error);
    if (data.empty() || !plugInLoaded(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string agent = agentFile(data, load);
    GDALAllRegister();
    const long long before = statusKib("VmRSS:");
    const Clock::time_point t0 = Clock::now();
    Map map;
    buildMap(agent, map);
    const double seconds = secondsBetween(t0, Clock::now());
    if (map.status != 0) {
        std::fprintf(stderr, "build failed: %ld\n", map.status);
        return 1;
    }
    std::printf(
        "{\"points\": %lld, \"load\": \"%s\", \"rss_before_kib\": %lld, \"peak_kib\": %lld, "
        "\"build_s\": %.6f}\n",
        count, load, before, statusKib("VmHWM:"), seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--probe") == 0)
        return probe(std::atoll(argv[2]), argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
