// The value codecs of the record class, per call: the min/max token and the
// pen and brush style names. Text-to-style conversions are timed on the
// first and the last name of their table, the two ends of the search.

#include <benchmark/benchmark.h>

#include <memory>

#include "TERVASpatialAgentFileRecord.h"

using namespace TERVAPP_3_12_0;
using Record = TERVASpatialAgentFileRecord;

namespace {

// Both outputs start at 0 in every iteration, so no result carries over from the previous call.
// They pass through DoNotOptimize as well as the return value; otherwise the compiler could drop
// work whose result nobody reads.
void BM_ParseMinMaxToken(benchmark::State& state, const char* token) {
    for (auto _ : state) {
        unsigned int min = 0, max = 0;
        benchmark::DoNotOptimize(Record::parseMinMaxToken(token, min, max));
        benchmark::DoNotOptimize(min);
        benchmark::DoNotOptimize(max);
    }
}
BENCHMARK_CAPTURE(BM_ParseMinMaxToken, short, "(0,50000)");
BENCHMARK_CAPTURE(BM_ParseMinMaxToken, no_limit, "(500,-1)");
// Blanks surround both numbers. The first is the largest 32-bit unsigned value, and the second has
// 21 digits, more than even 64 bits can hold.
BENCHMARK_CAPTURE(BM_ParseMinMaxToken, long_numbers, "( 4294967295 , 123456789012345678901 )");

void BM_MinMaxToString(benchmark::State& state, unsigned int min, unsigned int max) {
    for (auto _ : state) {
        long status = 0;
        // The unique_ptr owns the returned array and frees it with delete[] at the end of each
        // iteration, so the measured time covers the release too.
        std::unique_ptr<char[]> text(Record::minMaxToString(min, max, status));
        benchmark::DoNotOptimize(text.get());
    }
}
BENCHMARK_CAPTURE(BM_MinMaxToString, short, 0u, 50000u);
// 4294967295 is what -1 becomes in a 32-bit unsigned int, which makes this the counterpart of the
// "(500,-1)" token above.
BENCHMARK_CAPTURE(BM_MinMaxToString, no_limit, 500u, 4294967295u);

template <typename Style>
void BM_TextToStyle(benchmark::State& state, Style (*convert)(const char*, long&),
                    const char* text) {
    for (auto _ : state) {
        long status = 0;
        benchmark::DoNotOptimize(convert(text, status));
        // The status is kept alive but not tested, so a rejected name is timed like an accepted
        // one.
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK_CAPTURE(BM_TextToStyle, line_first, &Record::StringToLineStyle, "None");
BENCHMARK_CAPTURE(BM_TextToStyle, line_last, &Record::StringToLineStyle, "Dot");
BENCHMARK_CAPTURE(BM_TextToStyle, line_unknown, &Record::StringToLineStyle, "dotted");
BENCHMARK_CAPTURE(BM_TextToStyle, cap_last, &Record::StringToCapStyle, "CapRound");
BENCHMARK_CAPTURE(BM_TextToStyle, join_last, &Record::StringToJoinStyle, "JoinMitter");
BENCHMARK_CAPTURE(BM_TextToStyle, fill_first, &Record::StringToFillStyle, "none");
BENCHMARK_CAPTURE(BM_TextToStyle, fill_last, &Record::StringToFillStyle, "Pixmap");
BENCHMARK_CAPTURE(BM_TextToStyle, fill_unknown, &Record::StringToFillStyle,
                  "vertical lines, dotted");

// Style is deduced from both the function pointer and the last argument, and the two must agree.
// That is why the registrations cast their numbers: a plain 3 would deduce int and fail to
// compile.
template <typename Style>
void BM_StyleToText(benchmark::State& state, const char* (*convert)(Style, long&), Style style) {
    for (auto _ : state) {
        long status = 0;
        benchmark::DoNotOptimize(convert(style, status));
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK_CAPTURE(BM_StyleToText, line, &Record::LineStyleToString, TERVAPen::LineStyle(3));
BENCHMARK_CAPTURE(BM_StyleToText, cap, &Record::CapStyleToString, TERVAPen::CapStyle(2));
BENCHMARK_CAPTURE(BM_StyleToText, join, &Record::JoinStyleToString, TERVAPen::JoinStyle(2));
BENCHMARK_CAPTURE(BM_StyleToText, fill, &Record::FillStyleToString, TERVABrush::FillStyle(8));

}  // namespace
