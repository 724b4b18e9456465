// Number text as the ranking file writes it, once per player: the rank, and the four number
// pieces of the line.
#include <benchmark/benchmark.h>

#include "console/numtext.h"

namespace {

void BM_FormatRankingLine(benchmark::State& run) {
  double rank = 1;
  float average = 52.5f;
  for (auto _ : run) {
    benchmark::DoNotOptimize(formatPattern("###   ", {rank}));
    benchmark::DoNotOptimize(formatPattern("  ####.##     ####.##      ####       ###.##_%",
                                           {average, 61.666668f, 70.0, 11.111111f}));
    rank += 1;
    average += 0.25f;
  }
}
BENCHMARK(BM_FormatRankingLine);

}  // namespace
