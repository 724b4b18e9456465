#include "game/board.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "console/numtext.h"
#include "console/screen.h"
#include "data/font.h"
#include "game/controls.h"
#include "game/game.h"

void drawGameScreen(Game& game, std::string_view playerLine) {
  Screen& screen = *game.screen;
  clearScreen(screen);
  // The underscore under the next character is the game's cursor; the terminal's would blink
  // wherever the last drawing left it.
  screen.cursorVisible = false;
  selectColour(screen, 11);
  writeLine(screen, " KLAVOR-STADIA 1.40 ");
  moveCursor(screen, 1, 21);
  selectColour(screen, 15);
  writeText(screen, "  STAGE: 1  HIT:   0  MISS:   0  ");
  selectColour(screen, 10);
  writeLine(screen, playerLine);

  moveCursor(screen, 5, 11);
  selectColour(screen, 7);
  writeText(screen, "TIME: ");
  // The drawing always starts from a full minute; the clock step redraws when the time leaves it.
  drawTimeDisplay(screen, *game.font, kGameSeconds);

  moveCursor(screen, 5, 41);
  selectColour(screen, 7);
  writeText(screen, "SCORE: ");
  drawScoreDisplay(screen, *game.font, game.state.score);

  selectColour(screen, 1);
  drawAxisLine(screen, 1);
  drawAxisLine(screen, 5);
  drawAxisLine(screen, 10);
}

void drawTimeDisplay(Screen& screen, const DigitFont& font, float remaining) {
  moveCursor(screen, 5, 31);
  selectTimeColour(screen, remaining);
  drawBigNumber(screen, font, remaining);
}

void drawScoreDisplay(Screen& screen, const DigitFont& font, int score) {
  moveCursor(screen, 5, 62);
  selectScoreColour(screen, score);
  // A negative score shows by its colour alone: the digits are its magnitude.
  drawBigNumber(screen, font, static_cast<float>(score));
}

void drawBigNumber(Screen& screen, const DigitFont& font, float n) {
  // Halves go to the even neighbour (the default rounding mode). A value below zero, a negative
  // score, is drawn by its magnitude.
  long long m = std::llabs(std::llrint(n));
  for (int i = 0; i < 3; ++i) {
    drawBigDigit(screen, font, static_cast<int>(m % 10));
    writeText(screen, digitStep);
    m /= 10;
  }
}

void drawBigDigit(Screen& screen, const DigitFont& font, int digit) {
  for (int row = 1; row <= 5; ++row) {
    writeText(screen, fontRow(font, digit, row));
    writeText(screen, digitRowStep);
  }
}

void drawAxisLine(Screen& screen, int label) {
  moveCursor(screen, 25 - label, 7);
  writeText(screen, formatPattern("##:", {double(label)}));
  writeLine(screen, std::string(60, '-'));
}

void selectScoreColour(Screen& screen, int score) {
  int colour = 1;
  if (score < 0)
    colour = 20;
  else if (score >= 300)
    colour = 7;
  else if (score >= 250)
    colour = 4;
  else if (score >= 200)
    colour = 5;
  else if (score >= 150)
    colour = 6;
  else if (score >= 100)
    colour = 2;
  else if (score >= 50)
    colour = 3;
  selectColour(screen, colour);
}

void selectTimeColour(Screen& screen, float remaining) {
  int colour = 3;
  if (remaining <= 5)
    colour = 20;
  else if (remaining <= 10)
    colour = 4;
  else if (remaining <= 30)
    colour = 6;
  selectColour(screen, colour);
}
