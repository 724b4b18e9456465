#include "console/curses_present.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "console/curses_colour.h"
#include "console/curses_text.h"

namespace {

struct Look {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool filled = false;  // reverse video
  bool operator==(const Look&) const = default;
};

bool looksBlank(const Cell& cell, const Glyph& glyph) {
  return glyph.ch == L' ' && !(cell.colour & 8);
}

// The look of each glyph of a row. A blank that is not reversed shows alike in every colour:
// between two glyphs of one unfilled look it takes theirs, so the terminal needs no colour change
// for it; anywhere else it is plain, so the terminal can clear to the end of the line.
void rowLooks(const Cell* row, const Glyph* glyphs, bool hasColours, Look* looks) {
  Look plain;
  cellAttributes(7, hasColours, &plain.attrs, &plain.pair);
  int left = -1;  // the last glyph that is not a blank
  for (int x = 0; x <= kScreenColumns; ++x) {
    bool rowEnd = x == kScreenColumns;
    if (!rowEnd && (glyphs[x].cells == 0 || looksBlank(row[x], glyphs[x]))) continue;
    if (!rowEnd) {
      cellAttributes(row[x].colour, hasColours, &looks[x].attrs, &looks[x].pair);
      looks[x].filled = (row[x].colour & 8) != 0;
    }
    bool between = left >= 0 && !rowEnd && looks[left] == looks[x] && !looks[x].filled;
    for (int blank = left + 1; blank < x; ++blank) looks[blank] = between ? looks[x] : plain;
    left = x;
  }
}

void putGlyph(WINDOW* window, int y, int x, wchar_t ch, const Look& look) {
  wchar_t text[2] = {ch, L'\0'};
  cchar_t cc;
  setcchar(&cc, text, look.attrs, look.pair, nullptr);
  mvwadd_wch(window, y, x, &cc);
}

// Rows are compared as bytes.
static_assert(sizeof(Cell) == 2, "a cell is its character and its colour, without padding");

// A character the locale cannot show becomes "?".
wchar_t shownChar(const Glyph& glyph) { return wcwidth(glyph.ch) < 1 ? L'?' : glyph.ch; }

// A double-byte character that is drawn one column wide still covers its two cells.
bool needsPadding(const Glyph& glyph) {
  return glyph.cells == 2 && wcwidth(shownChar(glyph)) < 2;
}

}  // namespace

void settleCursesOutput() {
  endwin();
  wrefresh(stdscr);
}

void presentCells(Presenter& presenter, const Screen& screen, WINDOW* window) {
  for (int y = 0; y < kScreenRows; ++y) {
    const Cell* now = screen.cells[y];
    // Most rows are as they were: the look of a glyph depends on its own row only, so a row
    // that did not change has nothing to hand over, and decoding it is most of a present's work.
    if (!presenter.repaint && std::memcmp(now, presenter.shown[y], sizeof presenter.shown[y]) == 0)
      continue;
    Glyph glyphs[kScreenColumns], previous[kScreenColumns];
    Look looks[kScreenColumns], previousLooks[kScreenColumns];
    decodeRow(now, kScreenColumns, glyphs);
    rowLooks(now, glyphs, presenter.hasColours, looks);
    decodeRow(presenter.shown[y], kScreenColumns, previous);
    rowLooks(presenter.shown[y], previous, presenter.hasColours, previousLooks);
    for (int x = 0; x < kScreenColumns; ++x) {
      const Glyph& glyph = glyphs[x];
      if (glyph.cells == 0) continue;
      if (!presenter.repaint && previous[x].ch == glyph.ch && previous[x].cells == glyph.cells &&
          previousLooks[x] == looks[x])
        continue;
      putGlyph(window, y, x, shownChar(glyph), looks[x]);
      if (needsPadding(glyph)) putGlyph(window, y, x + 1, L' ', looks[x]);
    }
    std::copy(now, now + kScreenColumns, presenter.shown[y]);
  }
  presenter.repaint = false;
  int column = screen.column > kScreenColumns ? kScreenColumns : screen.column;
  wmove(window, screen.row - 1, column - 1);
}

int visibleRows(const Cell cells[][kScreenColumns]) {
  int rows = 0;
  for (int y = 0; y < kScreenRows; ++y) {
    Glyph glyphs[kScreenColumns];
    decodeRow(cells[y], kScreenColumns, glyphs);
    for (int x = 0; x < kScreenColumns; ++x)
      if (glyphs[x].cells > 0 && !looksBlank(cells[y][x], glyphs[x])) rows = y + 1;
  }
  return rows;
}

void printScreenLines(const Cell cells[][kScreenColumns], bool hasColours) {
  int rows = visibleRows(cells);
  for (int y = 0; y < rows; ++y) {
    Glyph glyphs[kScreenColumns];
    Look looks[kScreenColumns];
    decodeRow(cells[y], kScreenColumns, glyphs);
    rowLooks(cells[y], glyphs, hasColours, looks);
    int end = kScreenColumns;  // trailing blanks would only make the terminal wrap
    while (end > 0 && glyphs[end - 1].cells == 1 && looksBlank(cells[y][end - 1], glyphs[end - 1]))
      --end;
    Look current;  // the terminal's state after endwin()
    for (int x = 0; x < end; ++x) {
      const Glyph& glyph = glyphs[x];
      if (glyph.cells == 0) continue;
      if (!(looks[x] == current)) {
        vid_attr(looks[x].attrs, looks[x].pair, nullptr);  // through putchar: in order with the text
        current = looks[x];
      }
      std::fputs(utf8Of(shownChar(glyph)).c_str(), stdout);
      if (needsPadding(glyph)) std::fputc(' ', stdout);
    }
    if (!(current == Look())) vid_attr(A_NORMAL, 0, nullptr);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}
