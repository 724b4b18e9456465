#include "console/screen.h"

#include <algorithm>

namespace {

// Does no range check: a pending wrap must be settled before the cursor column is passed in.
Cell& cellAt(Screen& screen, int row, int column) {
  return screen.cells[row - 1][column - 1];
}

void blankRow(Screen& screen, int row) {
  std::fill(std::begin(screen.cells[row - 1]), std::end(screen.cells[row - 1]), Cell());
}

// Rows top+1..bottom move up one; the bottom row comes in blank.
void scrollWindow(Screen& screen) {
  // cells counts from 0, so cells[row] is the row below row. Working from the top down copies each
  // row before it is overwritten.
  for (int row = screen.top; row < screen.bottom; ++row)
    std::copy(std::begin(screen.cells[row]), std::end(screen.cells[row]),
              std::begin(screen.cells[row - 1]));
  blankRow(screen, screen.bottom);
}

// Scrolls on the window's bottom row alone. Below the window the cursor moves down to the last
// screen row and then stays there, so further text overwrites that row.
void nextRow(Screen& screen) {
  screen.column = 1;
  if (screen.row == screen.bottom)
    scrollWindow(screen);
  else if (screen.row < kScreenRows)
    ++screen.row;
}

// Column 81 means a character was just written in column 80: the next one wraps, but a line end
// or a cursor move up, down or right acts from column 80.
void settleWrap(Screen& screen) {
  if (screen.column > kScreenColumns) screen.column = kScreenColumns;
}

void moveControl(Screen& screen, char code) {
  // Just after column 80 a cursor-left comes back onto the character written there, so a mark
  // written with a cursor-left after it leaves the cursor on the mark even in the last column.
  if (code == kCursorLeft && screen.column > kScreenColumns) {
    screen.column = kScreenColumns;
    return;
  }
  settleWrap(screen);
  switch (code) {
    case kCursorRight:
      if (screen.column < kScreenColumns) {
        // Unlike written text, a cursor move does not scroll: at the end of the window's bottom
        // row or of the last screen row it stays put.
        ++screen.column;
      } else if (screen.row != screen.bottom && screen.row < kScreenRows) {
        screen.column = 1;
        ++screen.row;
      }
      break;
    case kCursorLeft:
      if (screen.column > 1) {
        --screen.column;
      } else if (screen.row != screen.top && screen.row > 1) {
        screen.column = kScreenColumns;
        --screen.row;
      }
      break;
    case kCursorUp:
      if (screen.row > screen.top) --screen.row;
      break;
    case kCursorDown:
      if (screen.row < screen.bottom) ++screen.row;
      break;
  }
}

}  // namespace

bool screenFitsIn(int rows, int columns) {
  return rows >= kScreenRows && columns >= kScreenColumns;
}

// The monochrome setting outlives the reset; everything else returns to its default.
void resetScreen(Screen& screen) {
  bool monochrome = screen.monochrome;
  screen = Screen();
  screen.monochrome = monochrome;
}

void setScrollWindow(Screen& screen, int top, int bottom) {
  // top is settled first because it is the lower bound for bottom; this keeps top <= bottom, which
  // clamp requires and the scrolling relies on.
  screen.top = std::clamp(top, 1, kScreenRows);
  screen.bottom = std::clamp(bottom, screen.top, kScreenRows);
  screen.row = screen.top;
  screen.column = 1;
}

void resetScrollWindow(Screen& screen) { setScrollWindow(screen, 1, kScreenRows); }

// Blanks the window's rows alone; text above and below it stays.
void clearScreen(Screen& screen) {
  for (int row = screen.top; row <= screen.bottom; ++row) blankRow(screen, row);
  screen.row = screen.top;
  screen.column = 1;
}

// Limited to the screen, not to the window, so text can be placed outside the scrolling rows. It
// also cancels a pending wrap.
void moveCursor(Screen& screen, int row, int column) {
  screen.row = std::clamp(row, 1, kScreenRows);
  screen.column = std::clamp(column, 1, kScreenColumns);
}

// Each group of eight keeps its first code and maps the other seven to its last: 6 becomes 7, 12
// becomes 15, 16 stays 16.
int monochromeCode(int code, bool monochrome) {
  if (!monochrome || code % 8 == 0) return code;
  return code / 8 * 8 + 7;
}

void selectColour(Screen& screen, int code) {
  screen.colour = static_cast<uint8_t>(monochromeCode(code, screen.monochrome) & 31);
}

void writeText(Screen& screen, std::string_view text) {
  for (char c : text) {
    // Relies on the four cursor codes being consecutive. Other control bytes are stored as
    // characters.
    if (c >= kCursorRight && c <= kCursorDown) {
      moveControl(screen, c);
      continue;
    }
    // The wrap waits for the next character, so filling the window's last row to its end does not
    // scroll it yet.
    if (screen.column > kScreenColumns) nextRow(screen);
    Cell& cell = cellAt(screen, screen.row, screen.column);
    cell.ch = static_cast<unsigned char>(c);
    cell.colour = screen.colour;
    ++screen.column;
  }
}

// Advances one row even with a wrap pending, so a line of exactly 80 characters leaves no blank
// row after it.
void endLine(Screen& screen) {
  settleWrap(screen);
  nextRow(screen);
}

void writeLine(Screen& screen, std::string_view text) {
  writeText(screen, text);
  endLine(screen);
}

int colourAt(const Screen& screen, int row, int column) {
  return screen.cells[row - 1][column - 1].colour;
}

unsigned char charAt(const Screen& screen, int row, int column) {
  return screen.cells[row - 1][column - 1].ch;
}
