// PostGIS through the GDAL plug-in, beside OGR alone on the same server, in
// one process.
//
// The program starts a PostgreSQL server of its own (tests/support/
// PostgresServer.h: a temporary cluster, Unix socket only) and makes a
// table of 1,000,000 random points in EPSG:4326 inside it (generate_series,
// a GiST index, ANALYZE). The agent file has one record over the table
// ("pg connection", "pg table:points"); the layer stays in the database.
//
//   BM_PostgisMapBuild     createMap of that file and the map's release;
//                          floor: what the map needs up front done with OGR
//                          alone (open the data set, find the layer, its
//                          extent). Counters: rss_per_map_kib, the growth of
//                          the process's resident size per map while 20
//                          maps are held (each map, its idle session in the
//                          pool and GDAL's data set behind it), and the
//                          sessions the server then holds for them.
//   BM_PostgisWindow       one 0.1 % window (about 1,000 points; 64 windows
//                          in turn): TERVALayerQuery::execute on the map;
//                          floor: OGR alone on its own session to the same
//                          server, SetSpatialFilterRect and a GetNextFeature
//                          loop over the same window.
//   BM_PostgisWindowThreads/N  1,000 windows shared by N threads querying
//                          one map: windows_per_s, the sessions the server
//                          holds for the map at the end and the private
//                          memory of each of their backends.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "PostgresServer.h"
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
using terva_bench::PairTiming;
using terva_bench::secondsBetween;
using terva_test::PostgresServer;

namespace {

constexpr long kPoints = 1000000;

struct Setup {
    std::unique_ptr<PostgresServer> server;
    terva_test::TempDir dir;
    std::string agentFile;
    std::string connection;  // "PG:..." as mapper
    std::vector<TERVACover> windows;
};

// Made on first use; destroyed at exit, which stops the server.
Setup& setup() {
    static const std::unique_ptr<Setup> made = [] {
        GDALAllRegister();
        TERVAPlugInLoader loader;
        if (loader.load(TERVA_GDAL_PLUGIN) != 0) {
            std::fprintf(stderr, "cannot load %s: %s\n", TERVA_GDAL_PLUGIN, loader.getError());
            std::exit(1);
        }
        std::unique_ptr<Setup> s(new Setup);
        s->server.reset(new PostgresServer);
        const Clock::time_point start = Clock::now();
        s->server->makePoints("points", kPoints);
        std::fprintf(stderr, "made %ld points in the server in %.2f s\n", kPoints,
                     secondsBetween(start, Clock::now()));
        s->connection = "PG:" + s->server->mapperConnection();
        s->agentFile = s->dir.file("points.agent");
        terva_test::writeFile(s->agentFile,
                              "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:points\n"
                              "\tpg connection:" +
                                  s->connection +
                                  "\n\tpg table:points\n\tdirectory:N/A\n\t\tFile:points\n\n");
        // 0.1 % of the world's 360 x 180 degrees: squares of 8.05 degrees.
        const double side = 8.0498;
        std::mt19937 random(1223u);
        std::uniform_real_distribution<double> x(-180, 180 - side), y(-90, 90 - side);
        for (int i = 0; i < 1000; ++i) {
            const double minX = x(random), minY = y(random);
            s->windows.emplace_back(minX, minY, minX + side, minY + side);
        }
        return s;
    }();
    return *made;
}

// The memory of process `pid`'s own (KiB): its private pages, clean and
// dirty (what one more server session costs; the shared buffers are the
// server's, whatever the number of sessions).
double privateKib(const std::string& pid) {
    std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
    std::string line;
    double kib = 0;
    while (std::getline(rollup, line))
        if (line.compare(0, 14, "Private_Clean:") == 0 ||
            line.compare(0, 14, "Private_Dirty:") == 0)
            kib += std::stod(line.substr(14));
    return kib;
}

long residentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
    return 0;
}

struct Built {
    std::unique_ptr<TERVASpatialAgent> agent;
    TERVASpOCol objects;
    TERVASpoTType<TERVAMap> map;
};

std::unique_ptr<Built> buildMap(benchmark::State& state) {
    std::unique_ptr<Built> built(new Built);
    built->agent.reset(new TERVASpatialAgent(setup().agentFile.c_str()));
    long status = 0;
    built->map = built->agent->createMap(TERVASession(), built->objects, status);
    if (status != 0) {
        state.SkipWithError(
            ("createMap: " + std::to_string(status) + " " + TERVAPlugInLoader::statusDetail(status))
                .c_str());
        return nullptr;
    }
    return built;
}

std::size_t queryWindow(TERVAMap& map, const TERVACover& window, long& status) {
    TERVALayerQuery query(map);
    query.appendPredicate("points");
    const TERVAType<TERVAQueryResult> result =
        query.execute(status, false, TERVAQuery::INDEXED, &window);
    if (result == nullptr) return 0;
    return dynamic_cast<TERVASpatialQueryResult&>(*result).getIds().getCount();
}

void BM_PostgisMapBuild(benchmark::State& state) {
    Setup& s = setup();
    PairTiming timing;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::unique_ptr<Built> built = buildMap(state);
        if (!built) return;
        built.reset();
        const Clock::time_point end = Clock::now();
        timing.library += secondsBetween(start, end);
        state.SetIterationTime(secondsBetween(start, end));

        const Clock::time_point floorStart = Clock::now();
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open(s.connection.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
        OGRLayer* layer = dataset ? dataset->GetLayerByName("points") : nullptr;
        OGREnvelope extent;
        if (layer == nullptr || layer->GetExtent(&extent, TRUE) != OGRERR_NONE) {
            state.SkipWithError("OGR cannot read the points' extent");
            return;
        }
        benchmark::DoNotOptimize(extent);
        dataset.reset();
        timing.floor += secondsBetween(floorStart, Clock::now());
    }
    // What a map holds: 20 more maps kept at once, each with its idle
    // session in the pool.
    constexpr int kHeld = 20;
    std::vector<std::unique_ptr<Built>> held;
    const long before = residentKib();
    for (int i = 0; i < kHeld; ++i) held.push_back(buildMap(state));
    state.counters["rss_per_map_kib"] = static_cast<double>(residentKib() - before) / kHeld;
    state.counters["sessions_held"] = std::stod(
        s.server->execute("SELECT count(*) FROM pg_stat_activity WHERE usename = 'mapper'"));
    timing.report(state, "build_per_floor", 0, "", 0);
}
BENCHMARK(BM_PostgisMapBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PostgisWindow(benchmark::State& state) {
    Setup& s = setup();
    std::unique_ptr<Built> built = buildMap(state);
    if (!built) return;
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(s.connection.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    OGRLayer* layer = dataset ? dataset->GetLayerByName("points") : nullptr;
    if (layer == nullptr) {
        state.SkipWithError("OGR cannot open the points");
        return;
    }
    PairTiming timing;
    std::size_t i = 0, found = 0, floorFound = 0;
    for (auto _ : state) {
        const TERVACover& window = s.windows[i++ % 64];
        long status = 0;
        const Clock::time_point start = Clock::now();
        found += queryWindow(*built->map, window, status);
        const double library = secondsBetween(start, Clock::now());
        if (status != 0) {
            state.SkipWithError(("query: " + std::to_string(status)).c_str());
            return;
        }
        timing.library += library;
        state.SetIterationTime(library);

        const Clock::time_point floorStart = Clock::now();
        layer->SetSpatialFilterRect(window.getMinX(), window.getMinY(), window.getMaxX(),
                                    window.getMaxY());
        layer->ResetReading();
        for (OGRFeatureUniquePtr feature(layer->GetNextFeature()); feature;
             feature.reset(layer->GetNextFeature()))
            ++floorFound;
        timing.floor += secondsBetween(floorStart, Clock::now());
    }
    if (found != floorFound) state.SkipWithError("the map and OGR found different numbers");
    state.counters["points_per_window"] =
        static_cast<double>(found) / static_cast<double>(state.iterations());
    timing.report(state, "query_per_floor", 1, "windows_per_s", 0);
}
BENCHMARK(BM_PostgisWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PostgisWindowThreads(benchmark::State& state) {
    Setup& s = setup();
    std::unique_ptr<Built> built = buildMap(state);
    if (!built) return;
    const int threads = static_cast<int>(state.range(0));
    std::atomic<long> failures{0};
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&] {
                for (std::size_t w; (w = next++) < s.windows.size();) {
                    long status = 0;
                    queryWindow(*built->map, s.windows[w], status);
                    if (status != 0) ++failures;
                }
            });
        for (std::thread& thread : running) thread.join();
        const double took = secondsBetween(start, Clock::now());
        seconds += took;
        state.SetIterationTime(took);
    }
    if (failures != 0) state.SkipWithError("queries failed");
    state.counters["windows_per_s"] =
        static_cast<double>(s.windows.size()) * static_cast<double>(state.iterations()) / seconds;
    const std::string pids = s.server->execute(
        "SELECT string_agg(pid::text, ' ') FROM pg_stat_activity WHERE usename = 'mapper'");
    double sessions = 0, serverKib = 0;
    std::istringstream list(pids);
    for (std::string pid; list >> pid; ++sessions) serverKib += privateKib(pid);
    state.counters["sessions"] = sessions;
    if (sessions > 0) state.counters["server_private_kib_per_session"] = serverKib / sessions;
}
BENCHMARK(BM_PostgisWindowThreads)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
