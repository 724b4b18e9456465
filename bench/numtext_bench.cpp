// Number text as the ranking file writes it, once per player: the rank, and the four number
// pieces of the line; and as the player list writes it, the plain forms.
#include <benchmark/benchmark.h>

#include "console/numtext.h"

namespace {

void BM_FormatRankingLine(benchmark::State& run) {
  static const NumberPattern rankPattern = readPattern("###   ");
  static const NumberPattern numbersPattern =
      readPattern("  ####.##     ####.##      ####       ###.##_%");
  char line[256];
  // Ranks and averages as a large registry has them: averages are thirds of whole scores.
  long i = 0;
  for (auto _ : run) {
    float average = static_cast<float>((i % 1291 - 90) / 3.0);
    char* end = putPattern(line, rankPattern, {static_cast<double>(1 + i % 1000000)});
    end = putPattern(end, numbersPattern, {average, 61.666668f, 70.0, 11.111111f});
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
    ++i;
  }
}
BENCHMARK(BM_FormatRankingLine);

void BM_FormatListNumbers(benchmark::State& run) {
  char line[256];
  long i = 0;
  for (auto _ : run) {
    long games = 1 + i % 2000;
    char* end = putPlainInt(line, games);
    end = putPlainInt(end, games * 180);
    end = putPlainSingle(end, static_cast<float>((i % 1291 - 90) / 3.0));
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
    ++i;
  }
}
BENCHMARK(BM_FormatListNumbers);

}  // namespace
