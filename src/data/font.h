// The shapes of the large digits 0-9: five rows of five characters each.
#pragma once

#include <string_view>

struct DigitFont {
  char rows[10][5][5];  // [digit][row - 1][column - 1], "#" and blanks
};

void loadDigitFont(DigitFont& font);
// Row r (1-5) of digit d (0-9), always five characters.
std::string_view fontRow(const DigitFont& font, int digit, int row);
