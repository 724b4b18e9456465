// The game's hot paths on the screen model: one typing pass for a hit and for a miss, and the
// clock step with and without its once-a-second redraw.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_game.h"
#include "game/clockstep.h"
#include "game/typing.h"
#include "testing/fake_console.h"

namespace {

// A key typed at this instant: the pass takes it without moving the clock, so the pass does no
// clock redraw and the game never runs out of time.
void typeNow(char key) { scriptKey(fakeConsole().now, std::string(1, key)); }

// Keeps a long run inside what one real second can hold: chart blocks on the chart's rows and
// fewer misses than end a game. Costs nothing beside a pass.
void keepPlayable(GameState& state) {
  if (state.hitsThisSecond >= 12) state.hitsThisSecond = 0;
  if (state.missString.size() >= 20) state.missString.clear();
}

// Typing passes over a hit each, or over a miss each.
void typingPasses(benchmark::State& run, bool hit) {
  BenchGame bench;
  startBenchGame(bench);
  for (auto _ : run) {
    keepPlayable(bench.game.state);
    typeNow(hit ? expectedKey(bench) : '#');  // '#' is in no item
    benchmark::DoNotOptimize(typingPass(bench.game));
  }
  endBenchGame(bench);
}

void BM_TypingPassHit(benchmark::State& run) {
  typingPasses(run, true);
}
BENCHMARK(BM_TypingPassHit);

void BM_TypingPassMiss(benchmark::State& run) {
  typingPasses(run, false);
}
BENCHMARK(BM_TypingPassMiss);

// The pass of a new second: time digits, chart column and typing rate.
void BM_ClockStepRedraw(benchmark::State& run) {
  BenchGame bench;
  startBenchGame(bench);
  GameState& state = bench.game.state;
  state.score = 123;
  for (auto _ : run) {
    state.lastShownTime = -1;  // whatever is shown, the time has moved on
    clockStep(bench.game);
  }
  endBenchGame(bench);
}
BENCHMARK(BM_ClockStepRedraw);

// Every other pass: the second has not changed.
void BM_ClockStepSameSecond(benchmark::State& run) {
  BenchGame bench;
  startBenchGame(bench);
  for (auto _ : run) clockStep(bench.game);
  endBenchGame(bench);
}
BENCHMARK(BM_ClockStepSameSecond);

}  // namespace
