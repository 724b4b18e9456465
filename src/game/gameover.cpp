/*
 * Ends a game in a fixed order: beeps and waits, clears the bonus display, computes score and miss
 * rate, records them, and only then shows the result and asks for another round.
 */
#include "game/gameover.h"

#include <string>

#include "console/keyboard.h"
#include "console/numtext.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "game/controls.h"
#include "game/game.h"
#include "game/typing.h"
#include "records/registry.h"

bool gameOver(Game& game, bool* again, std::string* err) {
  Screen& screen = *game.screen;
  GameState& state = game.state;
  for (int i = 0; i < 3; ++i) terminalBeep(Beep::kGame);
  waitNextSecond(screen);
  waitNextSecond(screen);

  // Both bonus fields are reset before the redraw, or the bonus text could remain around the
  // question on row 13.
  state.bonusSeconds = 0;
  state.bonusLine.assign(blankLine);
  redrawLineArea(game);

  state.score = state.hits - state.misses;
  int keystrokes = state.hits + state.misses;
  float missRate = 0;
  // With no keys typed the rate stays 0 instead of dividing 0 by 0; 3 hits and 2 misses give 2 / 5
  // * 100 = 40.0.
  if (keystrokes != 0)
    missRate = static_cast<float>(state.misses) / static_cast<float>(keystrokes) * 100;
  // On failure *again is left unwritten and neither result nor question appears.
  if (!recordGameResult(*game.registry, state.hits, state.misses, state.score, err)) return false;

  moveCursor(screen, 12, 20);
  selectColour(screen, 7);
  writeText(screen, formatPattern("GAME OVER_!  SCORE:####  MISS-RATE:###.#_%",
                                  {double(state.score), double(missRate)}));
  moveCursor(screen, 13, 32);
  selectColour(screen, 23);
  writeText(screen, "Try again? (Y/N)");
  // Keys pressed during the beeps and waits must not answer the question.
  flushKeys(screen);
  selectColour(screen, 7);
  std::string key = waitForKey(screen);
  *again = keyMatches(key, "y");
  return true;
}
