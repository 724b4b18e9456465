/*
 * Checks how a colour code splits into foreground, background and blink, and which attributes and
 * pair curses gets for it. The functions only compute from the code, so no terminal is started and
 * pairs are compared as plain numbers.
 */
#include "console/curses_colour.h"

#include <gtest/gtest.h>

TEST(CursesColourTest, CodesBecomeTerminalColours) {
  // A code is a sum: the low three bits choose the colour, 8 reverses and 16 blinks. So 28 = 16 +
  // 8 + 4 is black on red, blinking.
  const struct {
    int code;
    CellLook look;
  } cases[] = {
      {1, {COLOR_BLUE, kDefaultColour, false}},
      {2, {COLOR_GREEN, kDefaultColour, false}},
      {3, {COLOR_CYAN, kDefaultColour, false}},
      {4, {COLOR_RED, kDefaultColour, false}},
      {5, {COLOR_MAGENTA, kDefaultColour, false}},
      {6, {COLOR_YELLOW, kDefaultColour, false}},
      {7, {kDefaultColour, kDefaultColour, false}},
      // Reverse video: the cell filled with the colour, the character black.
      {10, {COLOR_BLACK, COLOR_GREEN, false}},
      {11, {COLOR_BLACK, COLOR_CYAN, false}},
      {12, {COLOR_BLACK, COLOR_RED, false}},
      {15, {COLOR_BLACK, COLOR_WHITE, false}},
      {18, {COLOR_GREEN, kDefaultColour, true}},
      {23, {kDefaultColour, kDefaultColour, true}},
      {28, {COLOR_BLACK, COLOR_RED, true}},
  };
  for (const auto& c : cases) {
    CellLook look = lookOf(c.code);
    EXPECT_EQ(look.foreground, c.look.foreground) << "code " << c.code;
    EXPECT_EQ(look.background, c.look.background) << "code " << c.code;
    EXPECT_EQ(look.blink, c.look.blink) << "code " << c.code;
  }
}

TEST(CursesColourTest, ReverseVideoIsInThePairBlinkAnAttribute) {
  attr_t attrs;
  short pair, reversePair;
  cellAttributes(28, true, &attrs, &reversePair);
  EXPECT_EQ(attrs, attr_t(A_BLINK));
  cellAttributes(4, true, &attrs, &pair);
  EXPECT_EQ(attrs, attr_t(A_NORMAL));
  // Code 28 gives pair 13 and code 4 pair 5. With colours the attributes carry no reverse, so the
  // pair alone must tell them apart.
  EXPECT_NE(pair, reversePair);
}

TEST(CursesColourTest, TerminalWithoutColoursKeepsReverseAndBlink) {
  attr_t attrs;
  short pair;
  cellAttributes(15, false, &attrs, &pair);
  EXPECT_EQ(attrs, attr_t(A_REVERSE));
  EXPECT_EQ(pair, 0);
  // 31 = 16 + 8 + 7: with only pair 0 to use, both effects have to come from attributes.
  cellAttributes(31, false, &attrs, &pair);
  EXPECT_EQ(attrs, attr_t(A_REVERSE | A_BLINK));
  cellAttributes(23, false, &attrs, &pair);
  EXPECT_EQ(attrs, attr_t(A_BLINK));
}
