#include "game/clockstep.h"

#include <string_view>

#include "console/clock.h"
#include "console/numtext.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "data/items.h"
#include "game/board.h"
#include "game/game.h"

namespace {
constexpr std::string_view kBonusText = "B O N U S  T I M E ! !";
constexpr int kBonusColumn = 29;
}  // namespace

void clockStep(Game& game) {
  GameState& state = game.state;
  Screen& screen = *game.screen;
  state.remainingTime = remainingTimeAt(state, gameClockNow(state));
  if (state.remainingTime != state.lastShownTime) {
    state.hitsThisSecond = 0;  // the next hit starts a new chart column at its bottom
    drawTimeDisplay(screen, *game.font, static_cast<float>(state.remainingTime));

    moveCursor(screen, 2, 63);
    selectColour(screen, 7);
    // The remaining time only falls below the minute, and in bonus time it is at most 10, so the
    // divisor is always at least 1.
    float rate = static_cast<float>(state.score * 60) /
                 static_cast<float>(kGameSeconds - state.remainingTime);
    if (rate > state.bestRate) state.bestRate = rate;
    writeText(screen, formatPattern("#####.#(###.#)/min", {double(rate), double(state.bestRate)}));
  }
  state.lastShownTime = state.remainingTime;
}

float gameClockNow(const GameState& state) {
  return anchoredReading(state.startTime, state.startSteady, steadyNow());
}

int remainingTimeAt(const GameState& state, float reading) {
  long played = roundSeconds(reading) - roundSeconds(state.startTime);
  return static_cast<int>(kGameSeconds + state.bonusSeconds - played);
}

double nextTimeChange(const GameState& state) {
  float now = gameClockNow(state);
  // Whatever made the time move on already (a grant of bonus time, a late wake) is shown at once.
  if (remainingTimeAt(state, now) != state.lastShownTime) return kNoWait;
  return steadyInstantOf(nextSecondBoundary(now), state.startTime, state.startSteady);
}

void bonusCheck(Game& game) {
  GameState& state = game.state;
  if (state.remainingTime > 0 || state.bonusSeconds != 0 || state.score < 100) return;
  std::string date = dateText();
  if (date.empty()) return;
  int dayDigit = date.back() - '0';
  if (state.score % 10 != dayDigit) return;

  terminalBeep(Beep::kGame);
  terminalBeep(Beep::kGame);
  state.lineLength = 0;  // the next pass builds a line of digit strings
  state.bonusSeconds = bonusSecondsFor(state.score);
  state.remainingTime = state.bonusSeconds;
  state.poolSize = game.pool->digitCount;
  state.bonusLine.replace(kBonusColumn - 1, kBonusText.size(), kBonusText);
}

int bonusSecondsFor(int score) {
  if (score >= 250) return 10;
  if (score >= 200) return 5;
  return 3;
}
