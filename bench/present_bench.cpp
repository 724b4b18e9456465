// The frame writer: one pass's changes composed into the bytes for the terminal, from the
// terminal's own terminfo strings (xterm-256color), with the bytes of each frame. Frames only:
// the terminal's write is the kernel's business, measured by the whole-program runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_game.h"
#include "console/encoding.h"
#include "terminal/frame.h"
#include "terminal/terminfo_strings.h"
#include "terminal/termstrings.h"
#include "game/clockstep.h"
#include "game/typing.h"
#include "testing/fake_terminal.h"

namespace {

struct Terminal {
  TermStrings strings;
  Encoding encoding;
  FrameWriter writer;
};

Terminal& terminal() {
  static Terminal* made = [] {
    auto* t = new Terminal;
    std::setlocale(LC_ALL, "C.UTF-8");
    std::string err;
    if (!loadTermStrings("xterm-256color", STDOUT_FILENO, &t->strings, &err) ||
        !openEncoding("UTF-8", &t->encoding, &err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      std::abort();
    }
    startFrameWriter(&t->writer, &t->strings, &t->encoding);
    return t;
  }();
  return *made;
}

// With KLAVO_FRAMES set, the first run of each kind writes its frames there, the repaint first,
// each as its length on a line and then its bytes: for the least-output count of bench.py.
FILE* frameDump(const char* kind) {
  const char* directory = std::getenv("KLAVO_FRAMES");
  if (directory == nullptr) return nullptr;
  std::string path = std::string(directory) + "/" + kind + ".frames";
  if (access(path.c_str(), F_OK) == 0) return nullptr;
  return std::fopen(path.c_str(), "wb");
}

void dump(FILE* file, const std::string& frame) {
  if (file == nullptr) return;
  std::fprintf(file, "%zu\n", frame.size());
  std::fwrite(frame.data(), 1, frame.size(), file);
}

enum class Pass { hit, miss, second, idle, repaint };

void composePasses(benchmark::State& run, Pass kind, const char* name) {
  Terminal& t = terminal();
  BenchGame bench;
  startBenchGame(bench);
  bench.screen.cursorVisible = false;  // the game hides the terminal's cursor behind its marker
  std::string frame;
  frame.reserve(16384);
  composeRepaint(t.writer, bench.screen, &frame);
  FILE* file = run.max_iterations >= 400 ? frameDump(name) : nullptr;
  dump(file, frame);
  GameState& state = bench.game.state;
  long bytes = 0, frames = 0;
  for (auto _ : run) {
    if (state.hitsThisSecond >= 12) state.hitsThisSecond = 0;
    if (state.missString.size() >= 20) state.missString.clear();
    switch (kind) {
      case Pass::hit:
        scriptKey(fakeClock().now, std::string(1, expectedKey(bench)));
        typingPass(bench.game);
        break;
      case Pass::miss:
        scriptKey(fakeClock().now, "#");
        typingPass(bench.game);
        break;
      case Pass::second:
        // The start a second earlier or later: the time shown moves between two values.
        state.startTime += state.remainingTime % 2 == 0 ? 1.0f : -1.0f;
        clockStep(bench.game);
        break;
      case Pass::idle:
      case Pass::repaint:
        break;
    }
    frame.clear();
    auto start = std::chrono::steady_clock::now();
    if (kind == Pass::repaint)
      composeRepaint(t.writer, bench.screen, &frame);
    else
      composeFrame(t.writer, bench.screen, &frame);
    auto end = std::chrono::steady_clock::now();
    run.SetIterationTime(std::chrono::duration<double>(end - start).count());
    benchmark::DoNotOptimize(frame.data());
    bytes += static_cast<long>(frame.size());
    if (file != nullptr && ++frames <= 400) dump(file, frame);
  }
  if (file != nullptr) std::fclose(file);
  run.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  endBenchGame(bench);
}

void BM_PresentHit(benchmark::State& run) {
  composePasses(run, Pass::hit, "hit");
}
void BM_PresentMiss(benchmark::State& run) {
  composePasses(run, Pass::miss, "miss");
}
void BM_PresentClockSecond(benchmark::State& run) {
  composePasses(run, Pass::second, "second");
}
void BM_PresentNoChange(benchmark::State& run) {
  composePasses(run, Pass::idle, "idle");
}
void BM_PresentRepaint(benchmark::State& run) {
  composePasses(run, Pass::repaint, "repaint");
}
BENCHMARK(BM_PresentHit)->UseManualTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PresentMiss)->UseManualTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PresentClockSecond)->UseManualTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PresentNoChange)->UseManualTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PresentRepaint)->UseManualTime()->Unit(benchmark::kNanosecond);

// The start's share: the terminal's strings, the writer, the first screen composed.
void BM_TermStringsAndFirstFrame(benchmark::State& run) {
  std::setlocale(LC_ALL, "C.UTF-8");
  auto t = std::make_unique<Terminal>();
  std::string unused;
  openEncoding("UTF-8", &t->encoding, &unused);
  Screen screen;
  resetScreen(screen);
  std::string frame;
  for (auto _ : run) {
    std::string err;
    loadTermStrings("xterm-256color", STDOUT_FILENO, &t->strings, &err);
    startFrameWriter(&t->writer, &t->strings, &t->encoding);
    frame.clear();
    composeFrame(t->writer, screen, &frame);
    benchmark::DoNotOptimize(frame.data());
  }
  closeEncoding(&t->encoding);
}
BENCHMARK(BM_TermStringsAndFirstFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
