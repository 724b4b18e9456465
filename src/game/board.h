// The game screen: header, labels, the large time and score digits and the chart axes.
#pragma once

#include <string_view>

struct DigitFont;
struct Game;
struct Screen;

void drawGameScreen(Game& game, std::string_view playerLine);
// The time display in place: the remaining seconds in large digits in their colour.
void drawTimeDisplay(Screen& screen, const DigitFont& font, float remaining);
// The score display in place: the score's absolute value in large digits in its colour.
void drawScoreDisplay(Screen& screen, const DigitFont& font, int score);
// Cursor at the units digit's top-left cell; draws the three lowest digits of n's magnitude
// rounded (halves to even), leaving the cursor 21 columns left.
void drawBigNumber(Screen& screen, const DigitFont& font, float n);
void drawBigDigit(Screen& screen, const DigitFont& font, int digit);
void drawAxisLine(Screen& screen, int label);
void selectScoreColour(Screen& screen, int score);
void selectTimeColour(Screen& screen, float remaining);
