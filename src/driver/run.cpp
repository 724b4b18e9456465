/*
 * Plays one player's whole session and turns its outcome into an exit status. Sign-in happens
 * once, ahead of the loop, so a replay keeps the same registry and player line. The records calls
 * share one err string, and the first that fails ends the run through reportFailure. A start too
 * near midnight leaves by the farewell instead, with status 0 and no ranking written.
 */
#include "driver/run.h"

#include <cstdint>

#include "console/clock.h"
#include "console/fatal.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "data/font.h"
#include "data/items.h"
#include "data/random.h"
#include "driver/commandtail.h"
#include "driver/signin.h"
#include "game/board.h"
#include "game/game.h"
#include "game/gameover.h"
#include "game/gamestate.h"
#include "game/startlamps.h"
#include "game/typing.h"
#include "records/ranking.h"
#include "records/registry.h"

namespace {

// 23:58:00: a game that starts this late could run past midnight, where the clock starts again.
constexpr float kLastStartTime = 86280;
const char kCredit[] = "  Linux edition ";  // 16 characters

int farewell(Screen& screen) {
  clearScreen(screen);
  writeLine(screen, "Today meets tomorrow...");
  writeLine(screen, std::string("    KLAVOR-STADIA 1.40") + kCredit);
  terminalEnd(&screen);
  return 0;
}

}  // namespace

int runProgram(Screen& screen, const CommandTail& tail, Disk& disk) {
  DigitFont font;
  loadDigitFont(font);
  Random random;
  seedRandom(random, static_cast<uint64_t>(clockNow() * 100.0f));

  resetScreen(screen);
  writeLine(screen, "Now Loading DIC.Data ...");
  ItemPool pool;
  loadItemPool(pool);
  screen.monochrome = tail.monochrome;

  // Nothing is read or written while the player cannot see the screen, and a Ctrl-C typed
  // meanwhile ends the program before anything is.
  waitForRoom(screen);
  Records records{&disk, &screen};
  Registry registry;
  registry.records = &records;
  std::string playerLine, err;
  if (!signIn(screen, registry, tail.name, &playerLine, &err)) return reportFailure(err);

  Game game{&screen, &font, &pool, &random, &registry, GameState()};
  for (bool again = true; again;) {
    if (!startGameRecord(registry, dateText(), &err)) return reportFailure(err);
    resetGameState(game.state, pool);
    drawGameScreen(game, playerLine);
    startSignal(game);
    // The start time is known only after the signal, so the guard stands here: a run begun at
    // 86275.9 reads 86279.5 and plays, one begun at 86276.9 gets the farewell with no game
    // counted.
    if (game.state.startTime >= kLastStartTime) return farewell(screen);
    typingPhase(game);
    if (!gameOver(game, &again, &err)) return reportFailure(err);
  }

  releaseItemPool(pool);
  Ranking ranking;
  // The || shows the ranking only once its file is written; either failure leaves its reason in
  // err.
  if (!writeRankingFile(registry, dateText(), timeText(), &ranking, &err) ||
      !showRanking(screen, ranking, &err))
    return reportFailure(err);
  resetScrollWindow(screen);
  selectColour(screen, 7);
  terminalEnd(&screen);
  return 0;
}
