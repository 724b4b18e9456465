/*
 * Checks the loaded digit font against a second drawing of the same shapes, grouped by digit where
 * the font's own table is grouped by row, so a mix-up of the two indexes while loading shows as a
 * mismatch.
 */
#include "data/font.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each digit as it looks on screen, top row first.
const char* const kDigitPictures[10][5] = {
    {"#####", "#   #", "#   #", "#   #", "#####"},  // 0
    {"    #", "    #", "    #", "    #", "    #"},  // 1
    {"#####", "    #", "#####", "#    ", "#####"},  // 2
    {"#####", "    #", "#####", "    #", "#####"},  // 3
    {"#   #", "#   #", "#####", "    #", "    #"},  // 4
    {"#####", "#    ", "#####", "    #", "#####"},  // 5
    {"#####", "#    ", "#####", "#   #", "#####"},  // 6
    {"#####", "    #", "    #", "    #", "    #"},  // 7
    {"#####", "#   #", "#####", "#   #", "#####"},  // 8
    {"#####", "#   #", "#####", "    #", "    #"},  // 9
};

TEST(DigitFont, EveryRowOfEveryDigitMatchesItsPicture) {
  DigitFont font;
  loadDigitFont(font);
  for (int digit = 0; digit < 10; ++digit) {
    for (int row = 1; row <= 5; ++row) {
      SCOPED_TRACE("digit " + std::to_string(digit) + " row " + std::to_string(row));
      // fontRow counts rows from 1 and the pictures count from 0, so row 5 is compared with index
      // 4.
      EXPECT_EQ(fontRow(font, digit, row), kDigitPictures[digit][row - 1]);
    }
  }
}

}  // namespace
