#include "console/curses_colour.h"

#include <gtest/gtest.h>

TEST(CursesColourTest, CodesBecomeTerminalColours) {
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

TEST(CursesColourTest, BlankLooksPlainUnlessReversed) {
  attr_t plainAttrs, attrs;
  short plainPair, pair;
  cellAttributes(7, false, true, &plainAttrs, &plainPair);
  for (int code : {1, 4, 6, 20, 23}) {
    cellAttributes(code, true, true, &attrs, &pair);
    EXPECT_EQ(attrs, plainAttrs) << "code " << code;
    EXPECT_EQ(pair, plainPair) << "code " << code;
  }
  cellAttributes(12, true, true, &attrs, &pair);
  EXPECT_NE(pair, plainPair);
  cellAttributes(20, false, true, &attrs, &pair);
  EXPECT_EQ(attrs, attr_t(A_BLINK));
}

TEST(CursesColourTest, TerminalWithoutColoursKeepsReverseAndBlink) {
  attr_t attrs;
  short pair;
  cellAttributes(15, false, false, &attrs, &pair);
  EXPECT_EQ(attrs, attr_t(A_REVERSE));
  EXPECT_EQ(pair, 0);
  cellAttributes(31, true, false, &attrs, &pair);
  EXPECT_EQ(attrs, attr_t(A_REVERSE | A_BLINK));
  cellAttributes(23, false, false, &attrs, &pair);
  EXPECT_EQ(attrs, attr_t(A_BLINK));
}
