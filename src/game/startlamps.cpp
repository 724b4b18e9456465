#include "game/startlamps.h"

#include <string>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "game/game.h"

namespace {
// Each lamp fills two columns: its glyph and a blank.
const std::string kUnlitLampText = {static_cast<char>(kUnlitLamp), ' '};
const std::string kLitLampText = {static_cast<char>(kLitLamp), ' '};
}  // namespace

void startSignal(Game& game) {
  Screen& screen = *game.screen;
  moveCursor(screen, 12, 42);
  selectColour(screen, 23);
  writeText(screen, "READY !");
  moveCursor(screen, 12, 33);
  selectColour(screen, 4);
  writeText(screen, kUnlitLampText);
  writeText(screen, kUnlitLampText);
  selectColour(screen, 2);
  writeText(screen, kUnlitLampText);

  // The first wait ends when the time text next changes, so it may be short; the others are
  // whole seconds.
  waitNextSecond(screen);
  moveCursor(screen, 12, 33);
  selectColour(screen, 4);
  writeText(screen, kLitLampText);
  terminalBeep(Beep::kGame);
  waitNextSecond(screen);
  writeText(screen, kLitLampText);
  terminalBeep(Beep::kGame);
  waitNextSecond(screen);
  selectColour(screen, 2);
  writeText(screen, kLitLampText);
  selectColour(screen, 7);
  writeText(screen, "   GO !!!!");
  for (int i = 0; i < 3; ++i) terminalBeep(Beep::kGame);

  // Keys pressed before "GO" do not count; those pressed during the last second do.
  flushKeys(screen);
  waitNextSecond(screen);
  game.state.startTime = clockNow();
  game.state.startSteady = steadyNow();
}
