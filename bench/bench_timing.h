#pragma once

// Timing of a library job beside its floor in the same iteration, so that
// both see the same machine state (page cache, frequency) and the ratio of
// the two is what the reports compare.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace terva_bench {

using Clock = std::chrono::steady_clock;

inline double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Sums of the two timings over the iterations of one benchmark run.
struct PairTiming {
    double library = 0.0;  // seconds spent in the library job
    double floor = 0.0;    // seconds spent in the floor

    // Reports the counters shared by every job with a floor: the floor's
    // time per iteration (floor_s), the ratio library/floor under
    // `ratioName`, and, when given, `items` per second of the library job
    // under `itemName` and bytes per second (bytes_per_s). The library time
    // itself is the benchmark's (manual) time.
    void report(benchmark::State& state, const std::string& ratioName, double itemsPerIteration,
                const std::string& itemName, double bytesPerIteration) const {
        const double iterations = static_cast<double>(state.iterations());
        if (iterations <= 0 || library <= 0 || floor <= 0) return;
        state.counters["floor_s"] = floor / iterations;
        state.counters[ratioName] = library / floor;
        if (itemsPerIteration > 0)
            state.counters[itemName] = itemsPerIteration * iterations / library;
        if (bytesPerIteration > 0)
            state.counters["bytes_per_s"] = bytesPerIteration * iterations / library;
    }
};

}  // namespace terva_bench
