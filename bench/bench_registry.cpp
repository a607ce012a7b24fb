// The process-wide registries: registration of many names and look-ups
// among them. Each registry grows by exactly one entry per registration, so
// registering n names moves O(n^2) entries; the benchmark shows it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TERVADBAttributes.h"
#include "TERVAMap.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpoTType.h"
#include "agent/TERVARegistry.h"
#include "bench_data.h"

using namespace TERVAPP_3_12_0;

namespace {

std::vector<std::string> namesOf(std::size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    char name[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "plugin-%06zu", i);
        names.emplace_back(name);
    }
    return names;
}

TERVASpoTType<TERVAMap> noMap(const TERVASession&, TERVASpOCol&,
                              const TERVASpatialAgentFileInterface&, long& status) {
    status = 0;
    return TERVASpoTType<TERVAMap>();
}

TERVAType<TERVADBConnection> noConnection(const char*, const char*, const char*, long& status) {
    status = 0;
    return TERVAType<TERVADBConnection>();
}

TERVAType<TERVADBAttributes> noAttributes(const char*, const char*, const char*, const char*,
                                          const TERVADBConnection&, long& status) {
    status = 0;
    return TERVAType<TERVADBAttributes>();
}

// n registrations into a fresh registry of the kind behind
// TERVASpatialAgent::addDataTypePlugIn (the process-wide one can only grow,
// so it cannot be started afresh for each iteration).
void BM_RegisterDataTypePlugIns(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> names = namesOf(count);
    for (auto _ : state) {
        registry::Registry<TERVASpatialAgent::MapFactory> plugIns;
        for (const std::string& name : names) plugIns.add(name.c_str(), &noMap);
        benchmark::DoNotOptimize(plugIns.getCount());
    }
    state.counters["names"] = static_cast<double>(count);
    state.counters["per_registration_s"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RegisterDataTypePlugIns)->ArgName("names")->Arg(10)->Arg(100)->Arg(1000);

// Grows the process-wide data-type registry to at least `count` names.
void registerPlugInsUpTo(std::size_t count) {
    static std::size_t registered = 0;
    const std::vector<std::string> names = namesOf(count);
    for (; registered < count; ++registered)
        TERVASpatialAgent::addDataTypePlugIn(names[registered].c_str(), &noMap);
}

// An agent whose format is the `count`-th registered name, so that every
// createMap walks `count` entries before it finds its plug-in.
TERVASpatialAgent& agentFor(std::size_t count) {
    static std::map<std::size_t, std::unique_ptr<TERVASpatialAgent>> agents;
    auto& slot = agents[count];
    if (!slot) {
        const std::string path =
            terva_bench::scratch().file("format-" + std::to_string(count) + ".agent");
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) terva_bench::fail("cannot write " + path);
        std::fprintf(file,
                     "Version:1.0\nformat:%s\nrootdir:.\n\n"
                     "LayerName:only\n\tdirectory:data\n\t\tFile:only.geojson\n\n",
                     namesOf(count).back().c_str());
        std::fclose(file);
        slot.reset(new TERVASpatialAgent(path.c_str()));
        if (slot->getStatus() != 0) terva_bench::fail("cannot load " + path);
    }
    return *slot;
}

void BM_CreateMapLookUp(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    registerPlugInsUpTo(count);
    TERVASpatialAgent& agent = agentFor(count);
    const TERVASession session;
    TERVASpOCol objects;
    for (auto _ : state) {
        long status = 0;
        TERVASpoTType<TERVAMap> map = agent.createMap(session, objects, status);
        if (status != 0) {
            state.SkipWithError("createMap failed");
            break;
        }
        benchmark::DoNotOptimize(map);
    }
    state.counters["names"] = static_cast<double>(count);
}
BENCHMARK(BM_CreateMapLookUp)->ArgName("names")->Arg(10)->Arg(100)->Arg(1000);

// The database callback registry: a look-up of the last of `count` names.
void BM_GetConnectionLookUp(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    static std::size_t registered = 0;
    const std::vector<std::string> names = namesOf(count);
    for (; registered < count; ++registered)
        TERVASpatialAgentFileInterface::registerDatabaseCallbacks(names[registered].c_str(),
                                                                  &noConnection, &noAttributes);
    const TERVASpatialAgentFileHeader header;
    const TERVAArray<TERVASpatialAgentFileRecord*> noRecords;
    const TERVASpatialAgentFileInterface none(header, noRecords);
    const char* last = names.back().c_str();
    for (auto _ : state) {
        long status = 0;
        TERVAType<TERVADBConnection> connection =
            none.getConnection(last, "host", "user", "secret", status);
        if (status != 0) {
            state.SkipWithError("getConnection failed");
            break;
        }
        benchmark::DoNotOptimize(connection);
    }
    state.counters["names"] = static_cast<double>(count);
}
BENCHMARK(BM_GetConnectionLookUp)->ArgName("names")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
