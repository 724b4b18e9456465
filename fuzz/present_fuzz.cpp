// The frame writer: any screen of Shift-JIS bytes and colour codes, drawn over any screen before
// it, must leave the test terminal showing what drawing it afresh shows, with nothing the
// terminal cannot read, on every test terminal and in every encoding; and no byte outside ASCII
// may reach an ASCII terminal.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/encoding.h"
#include "terminal/frame.h"
#include "console/screen.h"
#include "terminal/termstrings.h"
#include "testing/vt_screen.h"

namespace {

void require(bool ok, const char* what, int y, int x) {
  if (ok) return;
  std::fprintf(stderr, "present: %s at row %d, column %d\n", what, y, x);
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

const char* const kCodesets[] = {"UTF-8", "EUC-JP", "ISO-8859-1", "ANSI_X3.4-1968"};

struct Terminals {
  TermStrings strings[3];  // xterm, xterm without default colours, vt100
  Encoding encodings[4];
};

Terminals* terminals = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::abort();
  terminals = new Terminals;
  xtermLikeStrings(&terminals->strings[0], true);
  xtermLikeStrings(&terminals->strings[1], false);
  vt100LikeStrings(&terminals->strings[2]);
  std::string err;
  for (int i = 0; i < 4; ++i)
    if (!openEncoding(kCodesets[i], &terminals->encodings[i], &err)) std::abort();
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
  after.column = 1 + size % (kScreenColumns + 1);
  after.cursorVisible = size % 2 == 0;
  const TermStrings& strings = terminals->strings[size % 3];
  int codeset = (size / 3) % 4;
  const Encoding& encoding = terminals->encodings[codeset];

  static auto incremental = std::make_unique<FrameWriter>();
  static auto whole = std::make_unique<FrameWriter>();
  startFrameWriter(incremental.get(), &strings, &encoding);
  startFrameWriter(whole.get(), &strings, &encoding);
  static VtScreen updated, fresh;
  startVtScreen(&updated, &encoding);
  startVtScreen(&fresh, &encoding);
  std::string out;
  composeFrame(*incremental, before, &out);
  composeFrame(*incremental, after, &out);
  feedVt(updated, out);
  if (codeset == 3)
    for (char c : out) require(static_cast<unsigned char>(c) < 0x80, "a byte beyond ASCII", 0, 0);
  out.clear();
  composeFrame(*whole, after, &out);
  feedVt(fresh, out);
  require(updated.faults.empty() && fresh.faults.empty(), "the terminal cannot read a frame", 0, 0);
  require(updated.scrolls == 0, "the terminal scrolled", 0, 0);
  for (int y = 1; y <= kScreenRows; ++y)
    for (int x = 1; x <= kScreenColumns; ++x)
      require(vtSight(updated, vtCell(updated, y, x)) == vtSight(fresh, vtCell(fresh, y, x)),
              "drawing over a screen shows another cell", y, x);
  if (after.cursorVisible || strings.hideCursor.empty())
    require(updated.row + 1 == after.row && updated.column + 1 == std::min(after.column, 80),
            "the cursor is elsewhere", updated.row + 1, updated.column + 1);
  return 0;
}
