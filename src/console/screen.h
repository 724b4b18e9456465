// The program's one picture of the 80 x 25 text console: cells of PC character set bytes with
// colour codes, the cursor, the scroll window and the current colour, with the console's exact
// cursor, wrap and scroll rules. Knows nothing of terminals or UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// Cursor-control characters that write nothing.
constexpr char kCursorRight = 28;
constexpr char kCursorLeft = 29;
constexpr char kCursorUp = 30;
constexpr char kCursorDown = 31;

// The two lamp glyphs of the start signal.
constexpr unsigned char kLitLamp = 236;
constexpr unsigned char kUnlitLamp = 237;

struct Cell {
  unsigned char ch = ' ';
  uint8_t colour = 7;
};

struct Screen {
  Cell cells[kScreenRows][kScreenColumns];  // [row - 1][column - 1]
  int row = 1;                              // cursor, 1-based
  int column = 1;
  int top = 1;  // scroll window rows, inclusive
  int bottom = kScreenRows;
  uint8_t colour = 7;       // current colour code, 0-31
  bool monochrome = false;  // the -NT switch
  // The terminal's own cursor; the game hides it behind its marker.
  bool cursorVisible = true;
};

// Whether rows x columns cells hold the whole screen: the room a terminal needs to show it.
bool screenFitsIn(int rows, int columns);

// Whole screen as the window, every cell blank in colour 7, cursor home.
void resetScreen(Screen& screen);

void setScrollWindow(Screen& screen, int top, int bottom);  // cursor to (top, 1)
void resetScrollWindow(Screen& screen);                     // rows 1-25, cursor to (1, 1)
void clearScreen(Screen& screen);  // the window's rows blank in colour 7, cursor to (top, 1)
void moveCursor(Screen& screen, int row, int column);

// Applies the monochrome rule and makes the result the current colour.
void selectColour(Screen& screen, int code);
int monochromeCode(int code, bool monochrome);

// Writes bytes at the cursor in the current colour; codes 28-31 move the cursor.
void writeText(Screen& screen, std::string_view text);
// Moves to column 1 of the next row, scrolling the window on its bottom row.
void endLine(Screen& screen);
// writeText, then endLine.
void writeLine(Screen& screen, std::string_view text);

int colourAt(const Screen& screen, int row, int column);
unsigned char charAt(const Screen& screen, int row, int column);
