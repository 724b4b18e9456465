// The presenter: one pass's changes handed to curses and written into an 80 x 25 pseudo-terminal,
// with the bytes the terminal receives for them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_game.h"
#include "console/curses_api.h"
#include "console/curses_colour.h"
#include "console/curses_present.h"
#include "game/clockstep.h"
#include "game/typing.h"
#include "testing/fake_console.h"

namespace {

// curses on the slave side, as the program sets it up; the benchmark reads the master side.
struct PseudoTerminal {
  int master = -1;
  SCREEN* curses = nullptr;
  Presenter presenter;
};

PseudoTerminal& pseudoTerminal() {
  static PseudoTerminal terminal = [] {
    PseudoTerminal made;
    int slave;
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    if (openpty(&made.master, &slave, nullptr, nullptr, &size) != 0) std::abort();
    fcntl(made.master, F_SETFL, O_NONBLOCK);
    std::setlocale(LC_ALL, "C.UTF-8");
    made.curses = newterm("xterm-256color", fdopen(slave, "w"), fdopen(dup(slave), "r"));
    if (made.curses == nullptr) std::abort();
    settleCursesOutput();
    raw();
    noecho();
    nonl();
    typeahead(-1);
    if (has_colors() && start_color() == OK) {
      setupColourPairs(use_default_colors() == OK);
      made.presenter.hasColours = true;
    }
    return made;
  }();
  return terminal;
}

// Everything the terminal has received and not yet read.
long drain(int master) {
  long total = 0;
  char buffer[4096];
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) total += got;
  return total;
}

// The screen as the terminal shows it after a pass, and only the next pass's changes still to
// present.
void presentAll(PseudoTerminal& terminal, const Screen& screen) {
  terminal.presenter.repaint = true;
  presentCells(terminal.presenter, screen, stdscr);
  wrefresh(stdscr);
  drain(terminal.master);
}

enum class Pass { hit, miss, second, idle };

void presentPasses(benchmark::State& run, Pass kind) {
  PseudoTerminal& terminal = pseudoTerminal();
  BenchGame bench;
  startBenchGame(bench);
  presentAll(terminal, bench.screen);
  GameState& state = bench.game.state;
  long bytes = 0;
  for (auto _ : run) {
    if (state.hitsThisSecond >= 12) state.hitsThisSecond = 0;
    if (state.missString.size() >= 20) state.missString.clear();
    switch (kind) {
      case Pass::hit:
        scriptKey(fakeConsole().now, std::string(1, expectedKey(bench)));
        typingPass(bench.game);
        break;
      case Pass::miss:
        scriptKey(fakeConsole().now, "#");
        typingPass(bench.game);
        break;
      case Pass::second:
        // The start a second earlier or later: the time shown moves between two values.
        state.startTime += state.remainingTime % 2 == 0 ? 1.0f : -1.0f;
        clockStep(bench.game);
        break;
      case Pass::idle:
        break;
    }
    auto start = std::chrono::steady_clock::now();
    presentCells(terminal.presenter, bench.screen, stdscr);
    wrefresh(stdscr);
    auto end = std::chrono::steady_clock::now();
    run.SetIterationTime(std::chrono::duration<double>(end - start).count());
    bytes += drain(terminal.master);
  }
  run.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  endBenchGame(bench);
}

void BM_PresentHit(benchmark::State& run) { presentPasses(run, Pass::hit); }
void BM_PresentMiss(benchmark::State& run) { presentPasses(run, Pass::miss); }
void BM_PresentClockSecond(benchmark::State& run) { presentPasses(run, Pass::second); }
void BM_PresentNoChange(benchmark::State& run) { presentPasses(run, Pass::idle); }
BENCHMARK(BM_PresentHit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentMiss)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentClockSecond)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentNoChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
