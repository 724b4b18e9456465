/*
 * Drives the screen model through its free functions and reads back cells, colours and the cursor.
 * The fixture's screen starts from the struct's own defaults, and gtest builds a new fixture for
 * each test, so nothing carries over. Scroll tests first give every row its own letter, so a row
 * that moved shows up as its neighbour's letter. Several table tests build a fresh Screen per case
 * instead, which keeps one case's cursor and window out of the next.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/screen_text.h"

namespace {

// A screen with every row filled with its own letter (row 1 "a...", row 2 "b..."), in colour 5.
struct ScreenTest : testing::Test {
  Screen screen;
  // Filling row 25 to its last cell does not scroll, because the wrap after column 80 waits for
  // the next character; otherwise row 1 would already hold "b". The cursor is left past the end of
  // row 25, so a test that writes afterwards moves it first.
  void fillRows() {
    selectColour(screen, 5);
    for (int row = 1; row <= kScreenRows; ++row) {
      moveCursor(screen, row, 1);
      writeText(screen, std::string(kScreenColumns, static_cast<char>('a' + row - 1)));
    }
    selectColour(screen, 7);
  }
  std::string filled(int row) const { return std::string(kScreenColumns, static_cast<char>('a' + row - 1)); }
  // Rows are compared at their full 80 columns, so this also proves that nothing stands to the
  // right of the text.
  std::string padded(std::string text) const {
    text.resize(kScreenColumns, ' ');
    return text;
  }
  void expectCursor(int row, int column) const {
    EXPECT_EQ(screen.row, row);
    EXPECT_EQ(screen.column, column);
  }
};

TEST_F(ScreenTest, WritesAtTheCursorInTheCurrentColour) {
  moveCursor(screen, 3, 10);
  selectColour(screen, 6);
  writeText(screen, "Hi");
  EXPECT_EQ(rowText(screen, 3), padded(std::string(9, ' ') + "Hi"));
  EXPECT_EQ(colourAt(screen, 3, 10), 6);
  EXPECT_EQ(colourAt(screen, 3, 11), 6);
  EXPECT_EQ(colourAt(screen, 3, 12), 7);  // untouched cells read 7
  expectCursor(3, 12);
}

TEST_F(ScreenTest, TextWrapsAfterColumn80) {
  moveCursor(screen, 3, 78);
  writeText(screen, "ABCDE");
  // substr counts from 0, so 77 is column 78: A, B and C take columns 78 to 80, D and E start row
  // 4, and the cursor ends at column 3.
  EXPECT_EQ(rowText(screen, 3).substr(77), "ABC");
  EXPECT_EQ(rowText(screen, 4), padded("DE"));
  expectCursor(4, 3);
}

TEST_F(ScreenTest, ALineEndRightAfterColumn80AdvancesOneRow) {
  // The 80th character leaves its wrap pending, and the line end uses it up: the cursor goes to
  // row 2, not 3, so no blank row appears between full lines.
  writeLine(screen, std::string(80, 'x'));
  expectCursor(2, 1);
  writeLine(screen, "next");
  EXPECT_EQ(rowText(screen, 2), padded("next"));
  EXPECT_EQ(rowText(screen, 3), padded(""));
}

TEST_F(ScreenTest, TheLastCellScrollsOnlyWhenMoreFollows) {
  fillRows();
  moveCursor(screen, 25, 80);
  writeText(screen, "Z");
  EXPECT_EQ(rowText(screen, 1), filled(1));
  EXPECT_EQ(rowText(screen, 25), filled(25).substr(0, 79) + "Z");
  // The pending wrap happens now: the window scrolls, the row ending in Z moves from 25 to 24, and
  // "!" lands at (25, 1).
  writeText(screen, "!");
  EXPECT_EQ(rowText(screen, 1), filled(2));
  EXPECT_EQ(rowText(screen, 24), filled(25).substr(0, 79) + "Z");
  EXPECT_EQ(rowText(screen, 25), padded("!"));
  expectCursor(25, 2);
}

TEST_F(ScreenTest, CursorCodesMoveWithinTheWindow) {
  struct Case {
    int top, bottom;  // window
    int row, column;  // from
    char code;
    int toRow, toColumn;
  } cases[] = {
      {1, 25, 10, 5, kCursorUp, 9, 5},
      {1, 25, 10, 5, kCursorDown, 11, 5},
      {1, 25, 10, 5, kCursorLeft, 10, 4},
      {1, 25, 10, 5, kCursorRight, 10, 6},
      {1, 25, 1, 5, kCursorUp, 1, 5},          // up stops at the top row
      {1, 25, 25, 5, kCursorDown, 25, 5},      // down stops at the bottom row
      {1, 25, 10, 1, kCursorLeft, 9, 80},      // left wraps to the row above
      {1, 25, 10, 80, kCursorRight, 11, 1},    // right wraps to the row below
      {1, 25, 1, 1, kCursorLeft, 1, 1},        // but not above the top row
      {1, 25, 25, 80, kCursorRight, 25, 80},   // nor below the bottom row
      {1, 25, 1, 80, kCursorRight, 2, 1},
      {1, 25, 25, 1, kCursorLeft, 24, 80},
      {5, 10, 5, 7, kCursorUp, 5, 7},
      {5, 10, 10, 7, kCursorDown, 10, 7},
      {5, 10, 5, 1, kCursorLeft, 5, 1},
      {5, 10, 10, 80, kCursorRight, 10, 80},
      {5, 10, 6, 1, kCursorLeft, 5, 80},
      {5, 10, 9, 80, kCursorRight, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.top << "-" << c.bottom << " from " << c.row
                                    << "," << c.column << " code " << int(c.code));
    Screen moved;
    setScrollWindow(moved, c.top, c.bottom);
    // Must follow setScrollWindow, which homes the cursor to (top, 1) and would discard the
    // starting position.
    moveCursor(moved, c.row, c.column);
    writeText(moved, std::string(1, c.code));
    EXPECT_EQ(moved.row, c.toRow);
    EXPECT_EQ(moved.column, c.toColumn);
    for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(rowText(moved, row), padded(""));
  }
}

TEST_F(ScreenTest, CursorCodesRightAfterColumn80) {
  struct Case {
    char code;
    int toRow, toColumn;
  } cases[] = {
      {kCursorLeft, 10, 80},  // back onto the character just written
      {kCursorRight, 11, 1},
      {kCursorUp, 9, 80},
      {kCursorDown, 11, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    Screen moved;
    moveCursor(moved, 10, 80);
    // The underscore fills (10, 80) and leaves the wrap pending. Left then gives column 80, not
    // 79, while up and down change the row and keep column 80.
    writeText(moved, std::string("_") + c.code);
    EXPECT_EQ(moved.row, c.toRow);
    EXPECT_EQ(moved.column, c.toColumn);
  }
}

TEST_F(ScreenTest, LineEndsScrollOnlyTheWindow) {
  fillRows();
  setScrollWindow(screen, 3, 5);
  moveCursor(screen, 5, 10);
  selectColour(screen, 2);
  writeLine(screen, "new");
  EXPECT_EQ(rowText(screen, 2), filled(2));
  EXPECT_EQ(rowText(screen, 3), filled(4));
  // "new" covers columns 10 to 12 of row 5, hence 9 letters before it and the rest from index 12;
  // the scroll then lifts that row to 4.
  EXPECT_EQ(rowText(screen, 4), filled(5).substr(0, 9) + "new" + filled(5).substr(12));
  EXPECT_EQ(rowText(screen, 5), padded(""));
  // The row scrolled in is blank in colour 7, although the current colour is 2.
  EXPECT_EQ(colourAt(screen, 5, 1), 7);
  EXPECT_EQ(rowText(screen, 6), filled(6));
  expectCursor(5, 1);
  endLine(screen);
  EXPECT_EQ(rowText(screen, 3), filled(5).substr(0, 9) + "new" + filled(5).substr(12));
  EXPECT_EQ(rowText(screen, 4), padded(""));
  EXPECT_EQ(rowText(screen, 6), filled(6));
  expectCursor(5, 1);
}

TEST_F(ScreenTest, LineEndAboveTheBottomJustMovesDown) {
  fillRows();
  setScrollWindow(screen, 3, 5);
  moveCursor(screen, 4, 30);
  endLine(screen);
  expectCursor(5, 1);
  EXPECT_EQ(rowText(screen, 3), filled(3));
}

TEST_F(ScreenTest, ClearBlanksTheWindowInColour7) {
  fillRows();
  setScrollWindow(screen, 10, 12);
  // Colour 20 differs from both the fill's 5 and the blank's 7, so a clear that used the current
  // colour would be noticed.
  selectColour(screen, 20);
  clearScreen(screen);
  for (int row = 1; row <= kScreenRows; ++row) {
    SCOPED_TRACE(row);
    bool inside = row >= 10 && row <= 12;
    EXPECT_EQ(rowText(screen, row), inside ? padded("") : filled(row));
    EXPECT_EQ(colourAt(screen, row, 40), inside ? 7 : 5);
  }
  expectCursor(10, 1);
  EXPECT_EQ(screen.colour, 20);  // the current colour itself stays
}

TEST_F(ScreenTest, SettingAndResettingTheWindowHomesTheCursor) {
  moveCursor(screen, 20, 30);
  setScrollWindow(screen, 5, 20);
  EXPECT_EQ(screen.top, 5);
  EXPECT_EQ(screen.bottom, 20);
  expectCursor(5, 1);
  // Moved away from home again, so that the reset has a cursor to bring back.
  moveCursor(screen, 20, 30);
  resetScrollWindow(screen);
  EXPECT_EQ(screen.top, 1);
  EXPECT_EQ(screen.bottom, 25);
  expectCursor(1, 1);
}

TEST_F(ScreenTest, MonochromeKeepsReverseAndBlinkOnly) {
  struct Case {
    // In monochrome a code whose low three bits are not 0 gets 7 there, and its 8 and 16 bits
    // stay: 10 = 8 + 2 becomes 15, 20 = 16 + 4 becomes 23, and 24 = 16 + 8 stays 24.
    int code, colour, monochrome;
  } cases[] = {
      {0, 0, 0},    {8, 8, 8},    {16, 16, 16}, {24, 24, 24}, {1, 1, 7},    {2, 2, 7},
      {3, 3, 7},    {4, 4, 7},    {5, 5, 7},    {6, 6, 7},    {7, 7, 7},    {10, 10, 15},
      {11, 11, 15}, {12, 12, 15}, {13, 13, 15}, {14, 14, 15}, {15, 15, 15}, {18, 18, 23},
      {20, 20, 23}, {23, 23, 23}, {28, 28, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (bool monochrome : {false, true}) {
      Screen painted;
      painted.monochrome = monochrome;
      // The flag has to be set before this call, since the rule is applied when a colour is
      // selected, not when a cell is written.
      selectColour(painted, c.code);
      writeText(painted, "x");
      EXPECT_EQ(colourAt(painted, 1, 1), monochrome ? c.monochrome : c.colour);
      EXPECT_EQ(monochromeCode(c.code, monochrome), monochrome ? c.monochrome : c.colour);
    }
  }
}

TEST_F(ScreenTest, ResetKeepsTheMonochromeFlag) {
  screen.monochrome = true;
  fillRows();
  resetScreen(screen);
  EXPECT_TRUE(screen.monochrome);
  EXPECT_EQ(rowText(screen, 1), padded(""));
  EXPECT_EQ(colourAt(screen, 1, 1), 7);
}

TEST_F(ScreenTest, DoubleByteCharactersTakeTwoCells) {
  selectColour(screen, 3);
  // The literal is split before "A" because A is a hex digit and would otherwise be read as part
  // of the \x9f escape.
  writeText(screen, "\x82\xa0\x88\x9f" "A");  // two kanji, then a letter
  EXPECT_EQ(charAt(screen, 1, 1), 0x82);
  EXPECT_EQ(charAt(screen, 1, 2), 0xa0);
  EXPECT_EQ(charAt(screen, 1, 3), 0x88);
  EXPECT_EQ(charAt(screen, 1, 4), 0x9f);
  EXPECT_EQ(charAt(screen, 1, 5), 'A');
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(colourAt(screen, 1, column), 3);
  expectCursor(1, 6);
  // Across the edge the bytes still go cell by cell.
  moveCursor(screen, 7, 80);
  // The lead byte stays at (7, 80) and its second byte wraps to (8, 1), so the lamps written below
  // start at (8, 2).
  writeText(screen, "\x81\x40");
  EXPECT_EQ(charAt(screen, 7, 80), 0x81);
  EXPECT_EQ(charAt(screen, 8, 1), 0x40);
  EXPECT_EQ(charAt(screen, kScreenRows, kScreenColumns), ' ');
  EXPECT_EQ(std::string(1, kLitLamp), "\xec");
  // The casts are needed: 236 and 237 do not fit a signed char, and a braced list refuses such a
  // narrowing.
  writeText(screen, std::string{char(kLitLamp), char(kUnlitLamp)});
  EXPECT_EQ(charAt(screen, 8, 2), kLitLamp);
  EXPECT_EQ(charAt(screen, 8, 3), kUnlitLamp);
}

}  // namespace
