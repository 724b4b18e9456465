// A terminal for the tests and the benchmarks: the strings of two test terminals, one like xterm
// and one like a colour-less vt100, and a reader of those strings that keeps the cells a player
// would see, the cursor, and every byte it could not make sense of; on request, of the rest of
// what curses programs send an xterm as well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Encoding;
struct TermStrings;

// xterm's strings for the cells of an 80 x 25 screen, its eight colours in ANSI order; without
// defaultColours it cannot return to its own colours.
void xtermLikeStrings(TermStrings* strings, bool defaultColours = true);
// No colours, no column or row address, no way to hide the cursor.
void vt100LikeStrings(TermStrings* strings);

constexpr int kVtDefault = -1;

struct VtCell {
  char32_t ch = U' ';           // 0 in the right half of a wide character
  int foreground = kVtDefault;  // xterm's colour numbers: 0-7 ANSI, 8-15 bright, up to 255
  int background = kVtDefault;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
};

struct VtScreen {
  const Encoding* encoding = nullptr;
  int rows = 25;
  int columns = 80;
  std::vector<VtCell> cells;
  int row = 0;  // 0-based
  int column = 0;
  bool wrapPending = false;  // a character went into the last column
  bool waitsToWrap = true;   // else a character in the last column moves on to the next row
  bool cursorVisible = true;
  // Also reads the rest of what curses sends an xterm (scrolling regions, inserted and deleted
  // lines and characters, line drawing, bold, 256 colours, modes it may ignore); else each of
  // those is a fault, for tests that hold a writer to the test terminals' strings.
  bool wholeXterm = false;
  VtCell pen;   // the look the next character gets
  int top = 0;  // the scrolling region, rows top to bottom, 0-based
  int bottom = 24;
  bool lineDrawing = false;  // the DEC special graphics in place of ASCII
  char32_t last = U' ';      // the character a repeat writes again
  int savedRow = 0;
  int savedColumn = 0;
  // The colours the terminal shows as its own; its own foreground and background apart.
  int ownForeground = -2;
  int ownBackground = -3;
  std::string partial;  // the start of a character cut at the end of what was read
  std::vector<std::string> faults;
  int charactersWritten = 0;
  int scrolls = 0;
};

void startVtScreen(VtScreen* vt, const Encoding* encoding, int rows = 25, int columns = 80);
void feedVt(VtScreen& vt, std::string_view bytes);

// 1-based.
const VtCell& vtCell(const VtScreen& vt, int row, int column);

// What a player sees in a cell: its character, and for a blank only the colour it fills with.
struct VtSight {
  char32_t ch;
  int foreground;  // the colour the character shows in; for a blank, none
  int background;
  bool bold;       // for a blank, none, nor blink
  bool underline;  // a blank that is underlined shows as a character
  bool blink;
  bool operator==(const VtSight&) const = default;
};
VtSight vtSight(const VtScreen& vt, const VtCell& cell);
std::string describe(const VtSight& sight);
