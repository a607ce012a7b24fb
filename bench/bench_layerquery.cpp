// The layer query by cover on a map of features held in layers with R-tree
// extents, beside a brute-force scan of every feature's cover that finds
// the same ids.
//
// The map is the plug-in kit's memory map, 1000 x 1000 units, cut into
// 10 x 10 tile layers (memory layers) that the map's extent "layers"
// indexes by their covers. Each feature is a small triangle (a polygon
// geometry, half of its cover empty) at a fixed pseudo-random place; its
// layer indexes it in an R-tree. A layer answers a query with the R-tree's
// candidates whose geometry meets the rectangle: a candidate whose cover
// lies inside the rectangle meets it for sure, any other is tested against
// the rectangle (the geometry test). The brute-force scan applies the same
// rule, through intersectXY, to every feature of the map. Windows are squares that hold
// about 0.1 %, 1 % or 10 % of the features.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "TERVAExtentManager.h"
#include "TERVAGeometry.h"
#include "TERVALayerQuery.h"
#include "TERVAMemRTreeExtent.h"
#include "TERVAMemoryFeature.h"
#include "TERVAMemoryLayer.h"
#include "TERVAMemoryMap.h"
#include "TERVASession.h"
#include "TERVASpatialQueryResult.h"
#include "TERVASpoTType.h"
#include "TERVATextualAttributes.h"
#include "bench_timing.h"

using namespace TERVAPP_3_12_0;
using terva_bench::Clock;
using terva_bench::PairTiming;
using terva_bench::secondsBetween;

namespace {

constexpr double kMapSize = 1000.0;
constexpr int kTiles = 10;  // tile layers per side
constexpr double kTileSize = kMapSize / kTiles;
constexpr double kFeatureSize = 0.5;

bool coverInside(const TERVACover& inner, const TERVACover& outer) {
    return outer.getMinX() <= inner.getMinX() && inner.getMaxX() <= outer.getMaxX() &&
           outer.getMinY() <= inner.getMinY() && inner.getMaxY() <= outer.getMaxY();
}

// Whether a feature belongs in the answer for `rectangle`: the layers' own
// rule (TERVAMemoryLayer::query), written out for the brute force.
bool meets(const TERVAMemoryFeature& feature, const TERVACover& rectangle, long& status) {
    status = 0;
    const TERVACover& cover = *feature.getCover();
    if (!cover.intersects(rectangle)) return false;
    if (coverInside(cover, rectangle)) return true;
    return feature.intersectXY(rectangle, status);
}

// The kit's memory map of tile layers, each a memory layer of memory
// features; the extent "layers" indexes the tiles by their covers.
struct BenchMap {
    TERVASpoTType<TERVAMemoryMap> map;
    std::vector<TERVASpoTType<TERVAMemoryFeature>> features;  // for the brute force
};

// A map of `features` features, the same in every run.
BenchMap makeMap(std::size_t features) {
    BenchMap bench{TERVASpoTType<TERVAMemoryMap>(new TERVAMemoryMap(TERVASession(), "bench")), {}};
    TERVAMemoryMap& map = *bench.map;
    std::vector<TERVASpoTType<TERVAMemoryLayer>> tiles;
    for (int i = 0; i < kTiles * kTiles; ++i) {
        const std::string name = "tile" + std::to_string(i);
        tiles.emplace_back(
            new TERVAMemoryLayer(map, TERVATextualAttributes(name.c_str(), nullptr, nullptr, 0),
                                 map.nextId(), nullptr, name.c_str()));
        map.add(*tiles.back());
    }
    bench.features.reserve(features);
    std::mt19937_64 random(features);
    std::uniform_real_distribution<double> place(0.0, kMapSize - kFeatureSize);
    for (std::size_t n = 0; n < features; ++n) {
        const double x = place(random), y = place(random);
        const double triangle[] = {x, y, x + kFeatureSize, y, x, y + kFeatureSize};
        const int column = std::min(kTiles - 1, static_cast<int>(x / kTileSize));
        const int row = std::min(kTiles - 1, static_cast<int>(y / kTileSize));
        const TERVASpoTType<TERVAMemoryLayer>& tile = tiles[row * kTiles + column];
        bench.features.emplace_back(new TERVAMemoryFeature(
            map, map.nextId(), tile,
            TERVAType<TERVAGeometry>(new TERVAPolygonGeometry(triangle, 3))));
        map.addMember(*tile, *bench.features.back());
    }
    TERVAMemRTreeExtent layers("TERVALayer", "layers", 0);
    for (const auto& tile : tiles)
        if (tile->getCover() != nullptr) layers.insert(tile->getId(), *tile->getCover());
    map.addExtent(&layers, false);
    map.computeCover();
    return bench;
}

BenchMap& mapOf(std::size_t features) {
    static std::map<std::size_t, BenchMap> made;
    auto& slot = made[features];
    if (slot.map == nullptr) slot = makeMap(features);
    return slot;
}

// Square windows holding about `fraction` of the map, at fixed places.
std::vector<TERVACover> windowsOf(double fraction, std::size_t count) {
    const double side = kMapSize * std::sqrt(fraction);
    std::mt19937_64 random(count);
    std::uniform_real_distribution<double> place(0.0, kMapSize - side);
    std::vector<TERVACover> windows;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = place(random), y = place(random);
        windows.emplace_back(x, y, x + side, y + side);
    }
    return windows;
}

// The brute force: every feature of every layer, the same test as the
// layers' own, ids gathered as the query gathers them.
std::size_t bruteForce(const BenchMap& map, const TERVACover& window) {
    TERVAOIdCol found;
    long status = 0;
    for (const auto& feature : map.features)
        if (meets(*feature, window, status)) found.add(feature->getId(), TERVA::TAIL);
    return found.getCount();
}

// How the windows of one run are chosen.
enum WindowMode {
    kRepeated = 0,  // 64 windows, taken in turn again and again
    kDistinct = 1,  // 16,384 windows, each taken once (a run of fewer
                    // iterations than that never repeats one)
};
constexpr std::size_t kRepeatedWindows = 64;
constexpr std::size_t kDistinctWindows = 16384;
// The brute force runs on the windows of the first iterations only: it
// takes as long as the whole map, and that many are enough to know its time.
constexpr std::size_t kBruteForceWindows = 64;

void BM_LayerQuery(benchmark::State& state) {
    const auto features = static_cast<std::size_t>(state.range(0));
    const double fraction = static_cast<double>(state.range(1)) / 1000.0;
    const bool distinct = state.range(2) == kDistinct;
    BenchMap& map = mapOf(features);
    const std::vector<TERVACover> windows =
        windowsOf(fraction, distinct ? kDistinctWindows : kRepeatedWindows);
    TERVALayerQuery query(*map.map);
    query.appendPredicate("layers");

    // The answers of the brute force, by window; each query on one of those
    // windows must find as many ids. Both sides' results are destroyed
    // inside their measured spans.
    std::vector<std::size_t> expected;
    double bruteSeconds = 0.0;
    PairTiming timing;
    double answers = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t w = next++ % windows.size();
        const TERVACover& window = windows[w];
        if (expected.size() == w && w < kBruteForceWindows) {
            const auto t0 = Clock::now();
            expected.push_back(bruteForce(map, window));
            bruteSeconds += secondsBetween(t0, Clock::now());
        }
        const auto t1 = Clock::now();
        long status = 0;
        std::size_t got = 0;
        {
            const TERVAType<TERVAQueryResult> result =
                query.execute(status, false, TERVAQuery::INDEXED, &window);
            const auto* ids = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr());
            if (ids != nullptr) got = ids->getIds().getCount();
        }
        const auto t2 = Clock::now();
        if (status != 0 || (w < expected.size() && got != expected[w])) {
            state.SkipWithError("the query and the brute force disagree");
            break;
        }
        answers += static_cast<double>(got);
        timing.library += secondsBetween(t1, t2);
        state.SetIterationTime(secondsBetween(t1, t2));
    }
    // The floor's time per call, spread over the iterations like the
    // query's, so that the shared report gives per-call figures.
    if (!expected.empty())
        timing.floor = bruteSeconds / static_cast<double>(expected.size()) *
                       static_cast<double>(state.iterations());
    const double iterations = static_cast<double>(state.iterations());
    state.counters["features"] = static_cast<double>(features);
    state.counters["window_permille"] = static_cast<double>(state.range(1));
    state.counters["distinct_windows"] = distinct ? 1 : 0;
    if (iterations > 0) state.counters["answer"] = answers / iterations;
    // Reported the other way round: how many times faster the query is.
    timing.report(state, "query_per_brute", answers / std::max(iterations, 1.0), "ids_per_s", 0);
    if (timing.library > 0) state.counters["brute_per_query"] = timing.floor / timing.library;
}
BENCHMARK(BM_LayerQuery)
    ->ArgNames({"features", "permille", "distinct"})
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 10, 100}, {kRepeated, kDistinct}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

}  // namespace
