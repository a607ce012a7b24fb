// Building maps through the GDAL plug-in, beside the floor of doing the
// unavoidable work with GDAL/OGR (and GEOS) alone in the same process.
//
// Two data sets, written once into the folder named by TERVA_MAPBUILD_DATA
// (default: $TMPDIR/terva-mapbuild) and kept there for later runs:
//   points/N  N layers of one point each, one GeoJSON file per layer, all
//             in one directory (N = 1,000, 10,000, 100,000). The library
//             job builds the map (TERVASpatialAgent and createMap) and asks
//             it for every layer's attribute descriptions by name, as
//             "agentfile map" does; the floor opens every file with GDAL and
//             reads its feature. The figure that matters is how the job
//             grows: t(10N) / t(N).
//   nc/100    100 copies of nc.shp (Debian's r-cran-sf; scripts/fetch-testdata
//             puts it under TERVA_TESTDATA_DIR), one layer each. The floor
//             opens every copy, reads every feature and asks GEOS whether
//             its geometry is valid (GEOSisValid_r).
// The second argument says what an iteration runs: 0 the library job with
// its floor beside it (the ratio build_per_floor), 1 the library job alone,
// 2 the floor alone (1 and 2 are for timing whole processes from outside).
// Every iteration is one build, so a run's repetitions give the spread.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <geos_c.h>
#include <ogrsf_frmts.h>

#include "TERVALayerMap.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpoTType.h"
#include "bench_timing.h"

using namespace TERVAPP_3_12_0;
using terva_bench::Clock;
using terva_bench::PairTiming;
using terva_bench::secondsBetween;

namespace {

enum Part { BOTH = 0, LIBRARY = 1, FLOOR = 2 };

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string dataDirectory() {
    if (const char* named = std::getenv("TERVA_MAPBUILD_DATA")) return named;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/terva-mapbuild";
}

bool makeDirectory(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || exists(path);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return static_cast<bool>(in) && static_cast<bool>(out);
}

// A data set: its agent file and the data files its records name.
struct DataSet {
    std::string agentFile;
    std::vector<std::string> files;
    std::vector<std::string> layers;
    std::string error;  // why it could not be made
};

std::string agentText(const std::string& directory, const std::vector<std::string>& layers,
                      const std::vector<std::string>& files) {
    std::string text = "Version:1.0\nformat:gdal\ntitle:map build\n\n";
    for (std::size_t i = 0; i < layers.size(); ++i)
        text += "LayerName:" + layers[i] + "\n\tdirectory:" + directory +
                "\n\t\tFile:" + files[i].substr(files[i].rfind('/') + 1) + "\n\n";
    return text;
}

// The directory `name` of a data set in the data folder, made when it is
// not there; false with the error set when it cannot be. `made` tells
// whether the data set is whole already: its agent file is written last.
bool prepare(DataSet& set, const std::string& name, std::string& directory, bool& made) {
    const std::string root = dataDirectory();
    directory = root + "/" + name;
    set.agentFile = directory + ".agent";
    if (!makeDirectory(root) || !makeDirectory(directory)) {
        set.error = "cannot make " + directory;
        return false;
    }
    made = exists(set.agentFile);
    return true;
}

DataSet points(int count) {
    DataSet set;
    std::string directory;
    bool made = false;
    if (!prepare(set, "points-" + std::to_string(count), directory, made)) return set;
    for (int i = 0; i < count; ++i) {
        set.layers.push_back("p" + std::to_string(i));
        set.files.push_back(directory + "/p" + std::to_string(i) + ".geojson");
        if (made) continue;
        writeText(set.files.back(),
                  "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                  "\"properties\":{\"id\":" +
                      std::to_string(i) + "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" +
                      std::to_string(i % 1000) + "," + std::to_string(i / 1000) + "]}}]}\n");
    }
    if (!made) writeText(set.agentFile, agentText(directory, set.layers, set.files));
    return set;
}

DataSet copiesOfNc(int count) {
    DataSet set;
    const std::string source =
        std::string(TERVA_TESTDATA_DIR) + "/r-cran-sf/usr/lib/R/site-library/sf/shape/nc";
    if (!exists(source + ".shp")) {
        set.error = "nc.shp is missing: run scripts/fetch-testdata";
        return set;
    }
    std::string directory;
    bool made = false;
    if (!prepare(set, "nc-" + std::to_string(count), directory, made)) return set;
    for (int i = 0; i < count; ++i) {
        const std::string name = "nc" + std::to_string(i);
        set.layers.push_back(name);
        set.files.push_back(directory + "/" + name + ".shp");
        if (made) continue;
        for (const char* extension : {".shp", ".shx", ".dbf", ".prj"})
            if (!copyFile(source + extension, directory + "/" + name + extension)) {
                set.error = "cannot copy " + source + extension;
                return set;
            }
    }
    if (!made) writeText(set.agentFile, agentText(directory, set.layers, set.files));
    return set;
}

// The plug-in, loaded once per process as an application loads it.
bool plugInLoaded(std::string& error) {
    static const std::string failure = [] {
        TERVAPlugInLoader loader;
        return loader.load(TERVA_GDAL_PLUGIN) == 0 ? std::string() : std::string(loader.getError());
    }();
    error = failure;
    return failure.empty();
}

// The library job: the map of the agent file, and every layer's attribute
// descriptions asked for by name. Returns the map's status.
long buildMap(const DataSet& set) {
    TERVASpatialAgent agent(set.agentFile.c_str());
    if (agent.getStatus() != 0) return agent.getStatus();
    TERVASpOCol objects;
    long status = 0;
    const TERVASpoTType<TERVAMap> map = agent.createMap(TERVASession(), objects, status);
    if (status != 0 || map == nullptr) return status != 0 ? status : -1;
    for (const std::string& layer : set.layers) {
        TERVAArray<TERVAMetaAttribute> attributes;
        status = map->getAttribInfo(TERVAUString(layer.c_str()), attributes);
        if (status != 0) return status;
    }
    return 0;
}

// The floor: every file opened with GDAL as the plug-in opens it (and
// without directory listings), every feature read, and with `validate`
// each geometry checked by GEOS. Returns the number of features read.
long long floorWork(const DataSet& set, bool validate) {
    CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "YES");
    GEOSContextHandle_t geos = GEOS_init_r();
    long long features = 0;
    for (const std::string& file : set.files) {
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!dataset || dataset->GetLayerCount() == 0) continue;
        OGRLayer* layer = dataset->GetLayer(0);
        for (;;) {
            const OGRFeatureUniquePtr feature(layer->GetNextFeature());
            if (!feature) break;
            ++features;
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (!validate || geometry == nullptr) continue;
            GEOSGeometry* converted = geometry->exportToGEOS(geos);
            if (converted == nullptr) continue;
            benchmark::DoNotOptimize(GEOSisValid_r(geos, converted));
            GEOSGeom_destroy_r(geos, converted);
        }
    }
    GEOS_finish_r(geos);
    CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr);
    return features;
}

void run(benchmark::State& state, const DataSet& set, bool validate) {
    std::string error;
    if (!set.error.empty()) return state.SkipWithError(set.error.c_str());
    if (!plugInLoaded(error)) return state.SkipWithError(error.c_str());
    GDALAllRegister();
    const Part part = static_cast<Part>(state.range(1));
    PairTiming timing;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        if (part != FLOOR) {
            const long status = buildMap(set);
            if (status != 0) {
                const std::string text = "the map failed: " + std::to_string(status) + " " +
                                         TERVAPlugInLoader::statusDetail(status);
                return state.SkipWithError(text.c_str());
            }
        }
        const Clock::time_point t1 = Clock::now();
        if (part != LIBRARY) benchmark::DoNotOptimize(floorWork(set, validate));
        const Clock::time_point t2 = Clock::now();
        timing.library += secondsBetween(t0, t1);
        timing.floor += secondsBetween(t1, t2);
        state.SetIterationTime(part == FLOOR ? secondsBetween(t1, t2) : secondsBetween(t0, t1));
    }
    state.counters["layers"] = static_cast<double>(set.layers.size());
    if (part == BOTH)
        timing.report(state, "build_per_floor", static_cast<double>(set.layers.size()),
                      "layers_per_s", 0);
}

void BM_MapBuildPoints(benchmark::State& state) {
    static std::vector<std::pair<int, DataSet>> made;
    const int count = static_cast<int>(state.range(0));
    const DataSet* set = nullptr;
    for (const auto& entry : made)
        if (entry.first == count) set = &entry.second;
    if (set == nullptr) {
        made.emplace_back(count, points(count));
        set = &made.back().second;
    }
    run(state, *set, false);
}

void BM_MapBuildNc(benchmark::State& state) {
    static const DataSet set = copiesOfNc(static_cast<int>(state.range(0)));
    run(state, set, true);
}

}  // namespace

BENCHMARK(BM_MapBuildPoints)
    ->ArgNames({"layers", "part"})
    ->ArgsProduct({{1000, 10000, 100000}, {BOTH, LIBRARY, FLOOR}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapBuildNc)
    ->ArgNames({"copies", "part"})
    ->ArgsProduct({{100}, {BOTH, LIBRARY, FLOOR}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
