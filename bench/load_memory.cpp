// The first load of an agent file in a fresh process: generates a file of
// the given number of records (or takes the given path), times the floor of
// loading (the two passes of bench_data.h) and then the load itself, with
// the process's peak resident size reset just before the load, and prints
// times and peak as one JSON object. Run it once per measurement: only the
// first load in a process finds the allocator untouched.
//
//   terva_bench_load_memory RECORDS
//   terva_bench_load_memory --file PATH

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "TERVASpatialAgentFileInterface.h"
#include "bench_data.h"

using namespace TERVAPP_3_12_0;

namespace {

// A field of /proc/self/status in bytes (the kernel reports kB).
unsigned long long statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024ULL;
    }
    return 0;
}

// Lets the peak resident size (VmHWM) start again from the current size.
bool resetPeak() {
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear == nullptr) return false;
    const bool ok = std::fputs("5", clear) >= 0;
    return std::fclose(clear) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    unsigned long long records = 0;
    if (argc == 3 && std::strcmp(argv[1], "--file") == 0) {
        path = argv[2];
    } else if (argc == 2) {
        records = std::strtoull(argv[1], nullptr, 10);
        path = terva_bench::agentFileOf(records);
    } else {
        std::fprintf(stderr, "usage: %s RECORDS | --file PATH\n", argv[0]);
        return 2;
    }
    const unsigned long long fileBytes = terva_bench::fileSize(path);
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const std::size_t lines = terva_bench::twoPassRead(path.c_str());
    const auto t1 = Clock::now();
    const bool reset = resetPeak();
    const unsigned long long before = statusField("VmRSS");

    const auto t2 = Clock::now();
    std::unique_ptr<TERVASpatialAgentFileInterface> loaded(
        new TERVASpatialAgentFileInterface(path.c_str()));
    const auto t3 = Clock::now();
    const unsigned long long peak = statusField("VmHWM");
    const unsigned long long after = statusField("VmRSS");
    if (loaded->getStatus() != 0 || lines == 0) {
        std::fprintf(stderr, "loading %s failed: %ld\n", path.c_str(), loaded->getStatus());
        return 1;
    }
    const double floorSeconds = std::chrono::duration<double>(t1 - t0).count();
    const double loadSeconds = std::chrono::duration<double>(t3 - t2).count();
    std::printf(
        "{\"records\": %u, \"file_bytes\": %llu, \"floor_s\": %.6f, \"load_s\": %.6f, "
        "\"load_per_floor\": %.3f, \"rss_before_bytes\": %llu, \"peak_bytes\": %llu, "
        "\"rss_loaded_bytes\": %llu, \"peak_reset\": %s, \"peak_per_file\": %.3f}\n",
        loaded->getNumRecords(), fileBytes, floorSeconds, loadSeconds,
        floorSeconds > 0 ? loadSeconds / floorSeconds : 0.0, before, peak, after,
        reset ? "true" : "false",
        fileBytes > 0 ? static_cast<double>(peak) / static_cast<double>(fileBytes) : 0.0);
    return 0;
}
