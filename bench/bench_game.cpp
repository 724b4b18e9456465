/*
 * Sets up a game from a fixed clock, date and random seed, so that each run starts alike.
 * startBenchGame comes first, expectedKey then reads the state the passes leave, and endBenchGame
 * leaves the directory.
 */
#include "bench_game.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/clock.h"
#include "game/board.h"
#include "game/gamestate.h"
#include "game/startlamps.h"
#include "game/typing.h"
#include "testing/fake_terminal.h"

void startBenchGame(BenchGame& bench) {
  bench.dir = enterTempDir();
  resetFakeConsole(36000.1, "1996-07-31");
  resetScreen(bench.screen);
  loadDigitFont(bench.font);
  loadItemPool(bench.pool);
  seedRandom(bench.random, 12345);
  bench.registry = Registry();
  bench.registry.records = &bench.records;
  // The name fills eight bytes, padded with blanks; the literal's closing null is not copied.
  std::memcpy(bench.registry.current.name, "BENCH   ", 8);
  // These pointers lead into bench itself, so it must stay where it is: a copy's game would still
  // work on the first one's screen and registry.
  bench.game = Game{&bench.screen, &bench.font, &bench.pool, &bench.random, &bench.registry,
                    GameState()};
  std::string err;
  if (!startGameRecord(bench.registry, dateText(), &err)) std::abort();
  resetGameState(bench.game.state, bench.pool);
  drawGameScreen(bench.game, "  PLAYER'S NAME: BENCH     ");
  startSignal(bench.game);
  startTypingPhase(bench.game);
  // The first pass builds the first line and, with no key, sleeps into the next second.
  typingPass(bench.game);
}

void endBenchGame(BenchGame& bench) { leaveTempDir(bench.dir); }

char expectedKey(const BenchGame& bench) {
  const GameState& state = bench.game.state;
  // The cursor position counts from 1: at 1 this reads typingLine[0].
  return state.typingLine[state.cursorPosition - 1];
}
