// The presenter: any screen of Shift-JIS bytes and colour codes, drawn over any screen before it,
// must leave the curses window exactly as drawing it afresh does, and every text as the screen
// would show it is valid UTF-8 of the characters the cells hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/curses_api.h"
#include "console/curses_present.h"
#include "console/curses_text.h"
#include "console/screen.h"
#include "null_curses.h"

namespace {

void require(bool ok, const char* what, int y, int x) {
  if (ok) return;
  std::fprintf(stderr, "present: %s at row %d, column %d\n", what, y + 1, x + 1);
  std::abort();
}

// The cells from the input, as bytes and colour codes, the rest blank.
void fill(Screen& screen, const uint8_t*& data, size_t& size) {
  resetScreen(screen);
  for (auto& row : screen.cells)
    for (Cell& cell : row) {
      if (size < 2) return;
      cell.ch = data[0];
      cell.colour = data[1] % 32;
      data += 2;
      size -= 2;
    }
}

bool validUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    unsigned long c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!startFuzzCurses("xterm-256color")) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Screen before, after;
  // The input is the screen before, then the screen after; a short input reuses its own bytes.
  const uint8_t* rest = data;
  size_t left = size;
  fill(before, rest, left);
  if (left < 2) rest = data, left = size;
  fill(after, rest, left);
  after.row = 1 + size % kScreenRows;
  after.column = 1 + size % kScreenColumns;

  static WINDOW* updated = newwin(kScreenRows, kScreenColumns, 0, 0);
  static WINDOW* fresh = newwin(kScreenRows, kScreenColumns, 0, 0);
  werase(updated);
  werase(fresh);
  Presenter incremental, whole;
  incremental.hasColours = whole.hasColours = has_colors();
  presentCells(incremental, before, updated);
  presentCells(incremental, after, updated);
  presentCells(whole, after, fresh);
  for (int y = 0; y < kScreenRows; ++y) {
    for (int x = 0; x < kScreenColumns; ++x) {
      cchar_t a, b;
      require(mvwin_wch(updated, y, x, &a) != ERR && mvwin_wch(fresh, y, x, &b) != ERR,
              "a cell cannot be read back", y, x);
      wchar_t textA[CCHARW_MAX + 1], textB[CCHARW_MAX + 1];
      attr_t attrsA, attrsB;
      short pairA, pairB;
      getcchar(&a, textA, &attrsA, &pairA, nullptr);
      getcchar(&b, textB, &attrsB, &pairB, nullptr);
      require(std::wcscmp(textA, textB) == 0, "drawing over a screen shows another character", y,
              x);
      require(attrsA == attrsB && pairA == pairB, "drawing over a screen shows another look", y, x);
    }
    std::string row(kScreenColumns, ' ');
    for (int x = 0; x < kScreenColumns; ++x) row[x] = static_cast<char>(after.cells[y][x].ch);
    require(validUtf8(utf8OfShiftJis(row)), "a row as text is no valid UTF-8", y, 0);
  }
  return 0;
}
