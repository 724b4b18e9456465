// The terminal's own strings for everything the frame writer sends, already expanded for every
// cell, column, row, count and colour code: looked up once, so that a frame formats nothing.
#pragma once

#include "terminal/wall.h"

#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"

struct TermStrings {
  std::string cursorAddress[kScreenRows][kScreenColumns];  // cup, [row - 1][column - 1]
  std::string home;                                        // to row 1, column 1
  std::string columnAddress[kScreenColumns];               // hpa, [column - 1]; empty without one
  std::string rowAddress[kScreenRows];                     // vpa, [row - 1]; empty without one
  // [n]: n cells that way, the shorter of the counted move and the one-cell move repeated;
  // [0] and any the terminal cannot do are empty.
  std::string right[kScreenColumns];
  std::string left[kScreenColumns];
  std::string down[kScreenRows];
  std::string up[kScreenRows];
  std::string carriageReturn;  // to column 1 of the same row
  std::string newLine;         // one row down from column 1, scrolling on the bottom row
  std::string clearScreen;     // every cell blank, cursor to row 1, column 1
  std::string clearToLineEnd;  // from the cursor to the end of its row, in its background
  std::string plain;           // no attributes, the terminal's own colours

  // The pieces of the colour codes' looks, by the PC's colour numbers (code MOD 8); empty on a
  // terminal without colours.
  std::string foreground[8];
  std::string background[8];
  std::string defaultColours;  // back to the terminal's own colours; empty when it cannot
  std::string blink;
  std::string reverse;
  std::string look[32];  // after plain: the look of each colour code (setLooks)

  std::string hideCursor;  // empty when the cursor cannot be hidden
  std::string showCursor;
  bool hasColours = false;
  // Writing the last column leaves the cursor somewhere the writer does not count on; on a
  // terminal that wraps at once (no pending wrap), the bottom-right cell scrolls the screen.
  bool lastCellScrolls = false;

  std::string audibleBell;  // the console's beep; empty when the terminal has none
  int lines = 0;  // the size the description gives, for a terminal that cannot tell its own
  int columns = 0;
  // The terminal's key strings (name, string), for the key decoder.
  std::vector<std::pair<std::string, std::string>> keyStrings;
};

constexpr int kDefaultColour = -1;

// How a colour code is shown: colours by the PC's numbers or kDefaultColour, and the
// attributes. Reverse video is a cell filled with the colour and a black character where the
// terminal has colours, its reverse attribute where it has none. Colour 7 is the terminal's
// own colours where it can return to them, white on black where it cannot.
struct LookParts {
  int foreground = kDefaultColour;
  int background = kDefaultColour;
  bool blink = false;
  bool reverse = false;
};
LookParts lookParts(const TermStrings& strings, int code);

// Fills look[] from the pieces.
void setLooks(TermStrings* strings);
