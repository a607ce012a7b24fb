// Loading, saving and wildcard expansion of agent files, each timed beside
// its floor: the least work that the format's discipline allows for the same
// job, run in the same iteration on the same data.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "TERVASpatialAgentFileInterface.h"
#include "TERVASpatialAgentFileRecord.h"
#include "TERVAUString.h"
#include "bench_data.h"
#include "bench_timing.h"

using namespace TERVAPP_3_12_0;
using terva_bench::Clock;
using terva_bench::PairTiming;
using terva_bench::secondsBetween;

namespace {

// ---- Load -------------------------------------------------------------------

// Loads `path` once per iteration beside the floor. The measured span ends
// after the interface is destroyed: a load's cost includes giving back what
// it holds, and the floor keeps nothing. The first load in a fresh process
// is measured by terva_bench_load_memory.
void loadBesideFloor(benchmark::State& state, const std::string& path, std::size_t records) {
    const double bytes = static_cast<double>(terva_bench::fileSize(path));
    PairTiming timing;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(terva_bench::twoPassRead(path.c_str()));
        const auto t1 = Clock::now();
        bool loadedAll = false;
        {
            const TERVASpatialAgentFileInterface loaded(path.c_str());
            loadedAll = loaded.getStatus() == 0 && loaded.getNumRecords() == records;
        }
        const auto t2 = Clock::now();
        if (!loadedAll) {
            state.SkipWithError("loading failed");
            break;
        }
        timing.floor += secondsBetween(t0, t1);
        timing.library += secondsBetween(t1, t2);
        state.SetIterationTime(secondsBetween(t1, t2));
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["file_bytes"] = bytes;
    timing.report(state, "load_per_floor", static_cast<double>(records), "records_per_s", bytes);
}

void BM_Load(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    loadBesideFloor(state, terva_bench::agentFileOf(records), records);
}

BENCHMARK(BM_Load)
    ->ArgName("records")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// Few long lines: each record carries one tag of 100 KiB.
void BM_LoadLongLines(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    loadBesideFloor(state, terva_bench::longLineFileOf(records), records);
}
BENCHMARK(BM_LoadLongLines)
    ->ArgName("records")
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// ---- Save -------------------------------------------------------------------

// One interface per size, loaded once for all the repetitions.
const TERVASpatialAgentFileInterface& loadedInterface(std::size_t records) {
    static std::map<std::size_t, std::unique_ptr<TERVASpatialAgentFileInterface>> loaded;
    auto& slot = loaded[records];
    if (!slot) {
        slot.reset(new TERVASpatialAgentFileInterface(terva_bench::agentFileOf(records).c_str()));
        if (slot->getStatus() != 0) terva_bench::fail("cannot load the file to save");
    }
    return *slot;
}

std::string contentsOf(const std::string& path) {
    std::string text(terva_bench::fileSize(path), '\0');
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || std::fread(&text[0], 1, text.size(), file) != text.size())
        terva_bench::fail("cannot read " + path);
    std::fclose(file);
    return text;
}

// The floor of saving: the same bytes with one fwrite.
bool writeOnce(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The durable floor: the same bytes with one fwrite into a temporary file
// that is flushed to the disk (fsync) and renamed over the target, which is
// what an all-or-nothing save has to do at the least.
bool writeDurably(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The save and its two floors take turns in a rotating order (plain,
// durable, save; then durable, save, plain; then save, plain, durable), so
// that each follows each of the others equally often: a write that is still
// being flushed by the kernel slows whatever comes right after it. Each of
// the three writes a file of its own, which it last wrote two jobs ago.
void BM_Save(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    // save() does not change the interface; it is only not declared const.
    auto& interface = const_cast<TERVASpatialAgentFileInterface&>(loadedInterface(records));
    const std::string target = terva_bench::scratch().file("saved.agent");
    const std::string floorTarget = terva_bench::scratch().file("floor.agent");
    const std::string durableTarget = terva_bench::scratch().file("durable.agent");
    if (interface.save(target.c_str()) != 0) terva_bench::fail("save failed");
    const std::string text = contentsOf(target);

    enum Job { kPlain, kDurable, kSave };
    double seconds[3] = {};
    std::size_t turn = 0;
    for (auto _ : state) {
        bool ok = true;
        double iteration = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto job = static_cast<Job>((turn + k) % 3);
            const auto t0 = Clock::now();
            switch (job) {
                case kPlain:
                    ok = writeOnce(floorTarget, text) && ok;
                    break;
                case kDurable:
                    ok = writeDurably(durableTarget, text) && ok;
                    break;
                case kSave:
                    ok = interface.save(target.c_str()) == 0 && ok;
                    break;
            }
            const double spent = secondsBetween(t0, Clock::now());
            seconds[job] += spent;
            if (job == kSave) iteration = spent;
        }
        ++turn;
        if (!ok) {
            state.SkipWithError("writing failed");
            break;
        }
        state.SetIterationTime(iteration);
    }
    PairTiming timing;
    timing.floor = seconds[kPlain];
    timing.library = seconds[kSave];
    const double durable = seconds[kDurable];
    const double bytes = static_cast<double>(text.size());
    state.counters["records"] = static_cast<double>(records);
    state.counters["file_bytes"] = bytes;
    timing.report(state, "save_per_floor", static_cast<double>(records), "records_per_s", bytes);
    if (durable > 0 && state.iterations() > 0) {
        state.counters["durable_floor_s"] = durable / static_cast<double>(state.iterations());
        state.counters["save_per_durable_floor"] = timing.library / durable;
        // What the flush to the disk adds to one plain write.
        state.counters["fsync_s"] =
            (durable - timing.floor) / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_Save)
    ->ArgName("records")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// ---- Wildcard expansion -----------------------------------------------------

// A directory of `entries` files, made once per size.
const std::string& directoryOf(std::size_t entries) {
    static std::map<std::size_t, std::string> made;
    auto found = made.find(entries);
    if (found != made.end()) return found->second;
    const std::string path = terva_bench::scratch().file("dir-" + std::to_string(entries));
    terva_bench::makeDirectory(path, entries);
    return made.emplace(entries, path).first->second;
}

// The floor of the expansion: every name of the directory, sorted.
std::size_t readdirAndSort(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names.size();
}

void BM_Wildcard(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    const std::string& directory = directoryOf(entries);
    // One record block whose File entry is a wildcard over that directory.
    const std::string block = "LayerName:wild\n\tdirectory:" + directory + "\n\t\tFile:*.des\n\n";
    const std::string blockPath = terva_bench::scratch().file("wild.agent");
    {
        FILE* out = std::fopen(blockPath.c_str(), "wb");
        if (out == nullptr) terva_bench::fail("cannot write " + blockPath);
        std::fputs(block.c_str(), out);
        std::fclose(out);
    }
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(blockPath.c_str(), "rb"), &std::fclose);
    if (!in) terva_bench::fail("cannot read " + blockPath);
    const TERVAUString noRoot;
    const auto bufferSize = static_cast<unsigned int>(block.size() + 3);

    PairTiming timing;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::size_t listed = readdirAndSort(directory);
        const auto t1 = Clock::now();
        std::rewind(in.get());
        std::unique_ptr<TERVASpatialAgentFileRecord> record(
            new TERVASpatialAgentFileRecord(in.get(), noRoot, bufferSize));
        const auto t2 = Clock::now();
        long status = 0;
        if (listed != entries || record->getStatus() != 0 ||
            record->getFileList(status).getCount() != entries) {
            state.SkipWithError("expansion failed");
            break;
        }
        record.reset();
        timing.floor += secondsBetween(t0, t1);
        timing.library += secondsBetween(t1, t2);
        state.SetIterationTime(secondsBetween(t1, t2));
    }
    state.counters["entries"] = static_cast<double>(entries);
    timing.report(state, "wildcard_per_floor", static_cast<double>(entries), "entries_per_s", 0);
}
BENCHMARK(BM_Wildcard)
    ->ArgName("entries")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
