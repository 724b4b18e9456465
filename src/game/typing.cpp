#include "game/typing.h"

#include <string>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/numtext.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "data/items.h"
#include "game/board.h"
#include "game/clockstep.h"
#include "game/controls.h"
#include "game/game.h"

namespace {

constexpr std::size_t kMissLimit = 27;  // the columns 54-80 of row 1 that the miss string may fill
constexpr std::size_t kLineRoom = 80;

void showNewLine(Game& game) {
  Screen& screen = *game.screen;
  GameState& state = game.state;
  moveCursor(screen, 1, 29);
  selectColour(screen, 15);
  writeText(screen, formatPattern("##", {double(state.stageNumber)}));
  redrawLineArea(game);
  moveCursor(screen, 12, 1);
  selectColour(screen, state.bonusSeconds > 0 ? 18 : 2);
  writeText(screen, state.typingLine);
  moveCursor(screen, 13, 1);
  selectColour(screen, 7);
  writeText(screen, cursorMarker);
}

void countHit(Game& game, std::string_view key, char expected) {
  Screen& screen = *game.screen;
  GameState& state = game.state;
  moveCursor(screen, 13, state.cursorPosition);
  selectColour(screen, 7);
  // A special key can only hit where a space is expected; it is echoed as that space rather than
  // as its two bytes, which would push the marker off the expected character.
  writeText(screen, key == kSpecialKey ? std::string_view(" ") : key);
  writeText(screen, cursorMarker);
  ++state.cursorPosition;
  ++state.hits;

  // The chart has rows 24 up to 1: a 25th hit within one second finds no row for its block.
  int row = 24 - state.hitsThisSecond;
  if (row >= 1) {
    moveCursor(screen, row, 70 - state.lastShownTime);
    selectColour(screen, colourAt(screen, 5, 31) | 8);
    writeText(screen, std::string_view(&expected, 1));
  }
  ++state.hitsThisSecond;
}

void countMiss(Game& game, char expected) {
  game.state.missString += expected;
  ++game.state.misses;
  terminalBeep(Beep::kKey);
}

void redrawCounts(Game& game) {
  Screen& screen = *game.screen;
  GameState& state = game.state;
  state.score = state.hits - state.misses;
  drawScoreDisplay(screen, *game.font, state.score);
  moveCursor(screen, 1, 37);
  selectColour(screen, 15);
  writeText(screen, formatPattern("####  MISS:####  ", {double(state.hits), double(state.misses)}));
  selectColour(screen, 13);
  writeText(screen, state.missString);
}

}  // namespace

bool keyMatches(std::string_view typed, std::string_view expected) {
  if (typed.empty() || expected.empty()) return false;
  return (static_cast<unsigned char>(typed[0]) | 32) ==
         (static_cast<unsigned char>(expected[0]) | 32);
}

void buildLine(Game& game) {
  GameState& state = game.state;
  std::string text;
  text.reserve(kLineRoom + 1);
  std::string item;
  for (;;) {
    text += item;
    text += ' ';
    item = drawItem(*game.pool, *game.random, state.poolSize);
    if (text.size() + item.size() > kLineRoom) break;  // the item that does not fit is dropped
  }
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos)
    state.typingLine.clear();
  else
    state.typingLine.assign(text, first, last - first + 1);
  state.cursorPosition = 1;
  state.lineLength = static_cast<int>(state.typingLine.size());
  ++state.stageNumber;
}

void redrawLineArea(Game& game) {
  Screen& screen = *game.screen;
  selectColour(screen, 7);
  moveCursor(screen, 12, 1);
  writeText(screen, blankLine);
  selectColour(screen, game.state.bonusSeconds > 0 ? 14 : 7);
  moveCursor(screen, 13, 1);
  writeText(screen, game.state.bonusLine);
}

void startTypingPhase(Game& game) {
  game.state.cursorPosition = 1;
  game.state.lineLength = 0;
  game.state.hitsThisSecond = 0;
}

bool typingPass(Game& game) {
  GameState& state = game.state;
  if (state.cursorPosition > state.lineLength) {
    buildLine(game);
    showNewLine(game);
  }

  // Returns at once when a key is waiting or the time shown is already out of date, else when
  // the remaining time can next change: the same as polling, without spinning.
  std::string key = readKeyUntil(*game.screen, nextTimeChange(state));
  if (!key.empty()) {
    char expected = state.typingLine[state.cursorPosition - 1];
    if (keyMatches(key, std::string_view(&expected, 1)))
      countHit(game, key, expected);
    else if (key == escapeKey)
      return false;  // nothing more of this pass: no miss, no redraw, no clock step
    else
      countMiss(game, expected);
    redrawCounts(game);
  }

  clockStep(game);
  bonusCheck(game);
  return state.remainingTime > 0 && state.missString.size() < kMissLimit;
}

void typingPhase(Game& game) {
  startTypingPhase(game);
  while (typingPass(game)) {
  }
}
