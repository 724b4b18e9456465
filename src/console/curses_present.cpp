#include "console/curses_present.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "console/curses_colour.h"
#include "console/curses_text.h"

namespace {

struct Look {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool operator==(const Look&) const = default;
};

Look lookAt(const Cell& cell, const Glyph& glyph, bool hasColours) {
  Look look;
  cellAttributes(cell.colour, glyph.ch == L' ', hasColours, &look.attrs, &look.pair);
  return look;
}

bool looksBlank(const Cell& cell, const Glyph& glyph) {
  return glyph.ch == L' ' && !(cell.colour & 8);
}

void putGlyph(WINDOW* window, int y, int x, wchar_t ch, const Look& look) {
  wchar_t text[2] = {ch, L'\0'};
  cchar_t cc;
  setcchar(&cc, text, look.attrs, look.pair, nullptr);
  mvwadd_wch(window, y, x, &cc);
}

// A character the locale cannot show becomes "?".
wchar_t shownChar(const Glyph& glyph) { return wcwidth(glyph.ch) < 1 ? L'?' : glyph.ch; }

// A double-byte character that is drawn one column wide still covers its two cells.
bool needsPadding(const Glyph& glyph) {
  return glyph.cells == 2 && wcwidth(shownChar(glyph)) < 2;
}

}  // namespace

void presentCells(Presenter& presenter, const Screen& screen, WINDOW* window) {
  for (int y = 0; y < kScreenRows; ++y) {
    const Cell* now = screen.cells[y];
    const Cell* before = presenter.shown[y];
    Glyph glyphs[kScreenColumns], previous[kScreenColumns];
    decodeRow(now, kScreenColumns, glyphs);
    decodeRow(before, kScreenColumns, previous);
    for (int x = 0; x < kScreenColumns; ++x) {
      const Glyph& glyph = glyphs[x];
      if (glyph.cells == 0) continue;
      Look look = lookAt(now[x], glyph, presenter.hasColours);
      if (!presenter.repaint && previous[x].ch == glyph.ch && previous[x].cells == glyph.cells &&
          lookAt(before[x], previous[x], presenter.hasColours) == look)
        continue;
      putGlyph(window, y, x, shownChar(glyph), look);
      if (needsPadding(glyph)) putGlyph(window, y, x + 1, L' ', look);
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
    decodeRow(cells[y], kScreenColumns, glyphs);
    int end = kScreenColumns;  // trailing blanks would only push the terminal to wrap
    while (end > 0 && glyphs[end - 1].cells == 1 && looksBlank(cells[y][end - 1], glyphs[end - 1]))
      --end;
    Look current;
    for (int x = 0; x < end; ++x) {
      const Glyph& glyph = glyphs[x];
      if (glyph.cells == 0) continue;
      Look look = lookAt(cells[y][x], glyph, hasColours);
      if (!(look == current)) {
        vid_attr(look.attrs, look.pair, nullptr);  // through putchar, so in order with our text
        current = look;
      }
      std::fputs(utf8Of(shownChar(glyph)).c_str(), stdout);
      if (needsPadding(glyph)) std::fputc(' ', stdout);
    }
    if (!(current == Look())) vid_attr(A_NORMAL, 0, nullptr);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}
