#include "console/frame.h"

#include <cstring>

#include "console/termstrings.h"

// Rows are compared as bytes.
static_assert(sizeof(Cell) == 2, "a cell is its character and its colour, without padding");

namespace {

// A cell whose glyph the writer does not know: it matches none.
constexpr GlyphId kUnknownGlyph = 0xFFFE;

// A move is up to three of the terminal's strings: a row move, then a column move that may
// start with a carriage return.
struct Move {
  const std::string* part[3] = {nullptr, nullptr, nullptr};
  size_t size = 0;
  bool possible = false;
};

Move moveOf(const std::string* a, const std::string* b = nullptr, const std::string* c = nullptr) {
  Move move;
  move.part[0] = a;
  move.part[1] = b;
  move.part[2] = c;
  move.possible = true;
  for (const std::string* s : move.part) {
    if (s == nullptr) continue;
    if (s->empty()) move.possible = false;
    move.size += s->size();
  }
  return move;
}

void keepShorter(Move* best, const Move& candidate) {
  if (candidate.possible && (!best->possible || candidate.size < best->size)) *best = candidate;
}

// Along the row the cursor is on, from column `from` to column `to`.
Move columnMove(const TermStrings& s, int from, int to) {
  Move best;
  if (from == to) return moveOf(nullptr);
  keepShorter(&best, moveOf(&s.columnAddress[to]));
  keepShorter(&best, to > from ? moveOf(&s.right[to - from]) : moveOf(&s.left[from - to]));
  keepShorter(&best, to == 0 ? moveOf(&s.carriageReturn) : moveOf(&s.carriageReturn, &s.right[to]));
  return best;
}

Move rowMove(const TermStrings& s, int from, int to) {
  Move best;
  if (from == to) return moveOf(nullptr);
  keepShorter(&best, moveOf(&s.rowAddress[to]));
  keepShorter(&best, to > from ? moveOf(&s.down[to - from]) : moveOf(&s.up[from - to]));
  return best;
}

Move bestMove(const FrameWriter& w, int row, int column) {
  const TermStrings& s = *w.strings;
  Move best = moveOf(&s.cursorAddress[row][column]);
  if (row == 0 && column == 0) keepShorter(&best, moveOf(&s.home));
  if (w.row < 0) return best;
  if (w.row == row && w.column == column) return moveOf(nullptr);
  Move vertical = rowMove(s, w.row, row), horizontal = columnMove(s, w.column, column);
  if (vertical.possible && horizontal.possible)
    keepShorter(&best, moveOf(vertical.part[0], horizontal.part[0], horizontal.part[1]));
  return best;
}

void append(const Move& move, std::string* out) {
  for (const std::string* s : move.part)
    if (s != nullptr) *out += *s;
}

void moveTo(FrameWriter& w, int row, int column, std::string* out) {
  append(bestMove(w, row, column), out);
  w.row = row;
  w.column = column;
}

// The fewest bytes from one look to another: the codes' pieces added to what is set, where
// nothing needs taking away, else plain and the whole look.
std::string lookChange(const TermStrings& s, int from, int to) {
  LookParts a = lookParts(s, from), b = lookParts(s, to);
  std::string whole = s.plain + s.look[to];
  if ((a.blink && !b.blink) || (a.reverse && !b.reverse)) return whole;
  std::string added;
  if ((b.foreground == kDefaultColour && a.foreground != kDefaultColour) ||
      (b.background == kDefaultColour && a.background != kDefaultColour)) {
    if (s.defaultColours.empty()) return whole;
    added += s.defaultColours;
    a.foreground = a.background = kDefaultColour;
  }
  if (b.foreground != a.foreground) added += s.foreground[b.foreground];
  if (b.background != a.background) added += s.background[b.background];
  if (b.reverse && !a.reverse) added += s.reverse;
  if (b.blink && !a.blink) added += s.blink;
  return added.size() <= whole.size() ? added : whole;
}

bool sameParts(const LookParts& a, const LookParts& b) {
  return a.foreground == b.foreground && a.background == b.background && a.blink == b.blink &&
         a.reverse == b.reverse;
}

// The look a glyph is drawn in: a blank that is not filled keeps the terminal's look when that
// is not filled either, and otherwise takes the next glyph's, so that it costs no change.
int drawnLook(const FrameWriter& w, const uint8_t* looks, int x) {
  if (looks[x] != kAnyLook) return looks[x];
  if (w.look == kPlainLook || (w.look < kLooks && !w.filled[w.look])) return w.look;
  for (int next = x + 1; next < kScreenColumns; ++next) {
    if (looks[next] == kAnyLook) continue;
    if (!w.filled[looks[next]]) return looks[next];
    break;
  }
  return w.shownLook[7];
}

size_t lookCost(const FrameWriter& w, int from, int to) {
  return from == to ? 0 : w.change[from][to].size();
}

void setLook(FrameWriter& w, int look, std::string* out) {
  if (w.look == look) return;
  *out += w.change[w.look][look];
  w.look = look;
}

// Writes the glyph that starts at x in its look; the cursor moves past it.
void drawGlyph(FrameWriter& w, int y, int x, const GlyphId* glyphs, const uint8_t* looks,
               std::string* out) {
  setLook(w, drawnLook(w, looks, x), out);
  const GlyphForm& form = glyphForm(w.glyphs, glyphs[x]);
  out->append(form.bytes, form.size);
  int cells = glyphCells(glyphs[x]);
  w.shown[y][x] = {glyphs[x], looks[x]};
  if (cells == 2) w.shown[y][x + 1] = {kRightHalf, looks[x]};
  w.column += cells;
  // In the last column the terminal may wrap, or wait to: the cursor is anywhere.
  if (w.column >= kScreenColumns) w.row = w.column = -1;
}

// Bytes that rewriting the unchanged glyphs from the cursor up to x costs, at most limit.
size_t rewriteCost(FrameWriter& w, const GlyphId* glyphs, const uint8_t* looks, int x,
                   size_t limit) {
  size_t cost = 0;
  int look = w.look;
  for (int c = w.column; c < x && cost < limit; c += glyphCells(glyphs[c])) {
    int wanted = looks[c];
    if (wanted == kAnyLook) {
      if (!(look == kPlainLook || (look < kLooks && !w.filled[look])))
        wanted = w.shownLook[7];
      else
        wanted = look;
    }
    if (wanted != look) {
      cost += w.change[look][wanted].size();
      look = wanted;
    }
    cost += glyphForm(w.glyphs, glyphs[c]).size;
  }
  return cost;
}

// From the cursor to column x of row y: rewriting a few unchanged glyphs on the way when that is
// shorter than any move.
void reach(FrameWriter& w, int y, int x, const GlyphId* glyphs, const uint8_t* looks,
           std::string* out) {
  constexpr int kLongestRewrite = 8;
  Move move = bestMove(w, y, x);
  if (w.row == y && w.column < x && x - w.column <= kLongestRewrite &&
      glyphs[w.column] != kRightHalf && w.look != kUnknownLook &&
      rewriteCost(w, glyphs, looks, x, move.size) < move.size) {
    while (w.column < x) drawGlyph(w, y, w.column, glyphs, looks, out);
    return;
  }
  append(move, out);
  w.row = y;
  w.column = x;
}

// From x, where the row holds only blanks that show nothing, clears to the row's end when that
// is shorter than drawing its changed cells; false when it is not.
bool clearTail(FrameWriter& w, int y, int x, const GlyphId* glyphs, const uint8_t* looks,
               const bool* changed, std::string* out) {
  const TermStrings& s = *w.strings;
  if (s.clearToLineEnd.empty()) return false;
  int count = 0;
  for (int c = x; c < kScreenColumns; ++c) count += changed[c];
  bool unfilled = w.look == kPlainLook || (w.look < kLooks && !w.filled[w.look]);
  int look = unfilled ? w.look : w.shownLook[7];
  if (s.clearToLineEnd.size() + lookCost(w, w.look, look) >= static_cast<size_t>(count))
    return false;
  reach(w, y, x, glyphs, looks, out);
  setLook(w, look, out);
  *out += s.clearToLineEnd;
  for (int c = x; c < kScreenColumns; ++c) w.shown[y][c] = {kBlankGlyph, kAnyLook};
  return true;
}

void composeRow(FrameWriter& w, int y, const Cell* row, std::string* out) {
  GlyphId glyphs[kScreenColumns];
  uint8_t looks[kScreenColumns];
  bool changed[kScreenColumns];
  decodeGlyphs(w.glyphs, row, glyphs);
  // A terminal that wraps at once scrolls for a glyph in its bottom-right cell: that cell stays
  // blank, and a pair that would end there shows as "?".
  bool lastCellHidden = w.strings->lastCellScrolls && y == kScreenRows - 1;
  if (lastCellHidden) {
    if (glyphs[kScreenColumns - 1] == kRightHalf) glyphs[kScreenColumns - 2] = '?';
    glyphs[kScreenColumns - 1] = kBlankGlyph;
  }
  // Both cells of a pair carry its glyph and look, here and in shown, so they change together: a
  // run never starts or ends inside a pair, nor cuts into one on the terminal.
  for (int x = 0; x < kScreenColumns; ++x) {
    if (glyphs[x] == kRightHalf) {
      looks[x] = looks[x - 1];
    } else {
      int code = row[x].colour & 31;
      bool blank = glyphs[x] == kBlankGlyph &&
                   (!w.filled[code] || (lastCellHidden && x == kScreenColumns - 1));
      looks[x] = blank ? kAnyLook : w.shownLook[code];
    }
    changed[x] = glyphs[x] != w.shown[y][x].glyph || looks[x] != w.shown[y][x].look;
  }
  int blankTail = kScreenColumns;  // from here on the row is blanks that show nothing
  while (blankTail > 0 && glyphs[blankTail - 1] == kBlankGlyph && looks[blankTail - 1] == kAnyLook)
    --blankTail;
  int end = lastCellHidden ? kScreenColumns - 1 : kScreenColumns;
  for (int x = 0; x < end;) {
    if (!changed[x]) {
      ++x;
      continue;
    }
    if (x >= blankTail && clearTail(w, y, x, glyphs, looks, changed, out)) return;
    reach(w, y, x, glyphs, looks, out);
    for (; x < end && changed[x]; x += glyphCells(glyphs[x]))
      drawGlyph(w, y, x, glyphs, looks, out);
  }
}

void composeCells(FrameWriter& w, const Screen& screen, bool everyRow, std::string* out) {
  const TermStrings& s = *w.strings;
  bool hide = !screen.cursorVisible && !s.hideCursor.empty();
  if (hide && w.cursor != CursorState::hidden) {
    *out += s.hideCursor;
    w.cursor = CursorState::hidden;
  }
  for (int y = 0; y < kScreenRows; ++y) {
    // Most rows are as they were, and decoding a row is most of a frame's work.
    if (!everyRow && std::memcmp(screen.cells[y], w.sent[y], sizeof w.sent[y]) == 0) continue;
    composeRow(w, y, screen.cells[y], out);
    std::memcpy(w.sent[y], screen.cells[y], sizeof w.sent[y]);
  }
  if (hide) return;
  int column = screen.column > kScreenColumns ? kScreenColumns : screen.column;
  moveTo(w, screen.row - 1, column - 1, out);
  if (w.cursor != CursorState::shown) {
    *out += s.showCursor;
    w.cursor = CursorState::shown;
  }
}

void resetLookAndClear(FrameWriter& w, std::string* out) {
  const TermStrings& s = *w.strings;
  *out += s.plain;
  *out += s.clearScreen;
  w.look = kPlainLook;
  bool cleared = !s.clearScreen.empty();
  w.row = w.column = cleared ? 0 : -1;
  // Without a way to clear, every cell is drawn.
  ShownCell blank = cleared ? ShownCell{kBlankGlyph, kAnyLook} : ShownCell{kUnknownGlyph, 0};
  for (auto& shownRow : w.shown)
    for (ShownCell& cell : shownRow) cell = blank;
}

}  // namespace

void startFrameWriter(FrameWriter* writer, const TermStrings* strings, const Encoding* encoding) {
  FrameWriter& w = *writer;
  w.strings = strings;
  startGlyphCache(&w.glyphs, encoding);
  for (int code = 0; code < kLooks; ++code) {
    LookParts parts = lookParts(*strings, code);
    int same = 0;
    while (!sameParts(lookParts(*strings, same), parts)) ++same;
    w.shownLook[code] = static_cast<uint8_t>(same);
    w.filled[code] = strings->hasColours ? (code & 8) != 0 : parts.reverse;
  }
  for (int to = 0; to < kLooks; ++to) {
    for (int from = 0; from < kLooks; ++from)
      w.change[from][to] = from == to ? std::string() : lookChange(*strings, from, to);
    w.change[kPlainLook][to] = strings->look[to];
    w.change[kUnknownLook][to] = strings->plain + strings->look[to];
  }
  w.drawn = false;
  w.row = w.column = -1;
  w.look = kUnknownLook;
  w.cursor = CursorState::unknown;
}

void composeFrame(FrameWriter& writer, const Screen& screen, std::string* out) {
  if (!writer.drawn) {
    composeRepaint(writer, screen, out);
    return;
  }
  composeCells(writer, screen, false, out);
}

void composeRepaint(FrameWriter& writer, const Screen& screen, std::string* out) {
  resetLookAndClear(writer, out);
  // The terminal may have been anyone's meanwhile, its cursor too.
  writer.cursor = CursorState::unknown;
  writer.drawn = true;
  composeCells(writer, screen, true, out);
}

void composeNotice(FrameWriter& writer, const std::vector<std::string>& lines, std::string* out) {
  resetLookAndClear(writer, out);
  for (size_t y = 0; y < lines.size() && y < static_cast<size_t>(kScreenRows); ++y) {
    *out += writer.strings->cursorAddress[y][0];
    *out += lines[y];
  }
  writer.row = writer.column = -1;
  writer.drawn = false;
}

void composeEnd(FrameWriter& writer, std::string* out) {
  const TermStrings& s = *writer.strings;
  if (writer.look != kPlainLook) *out += s.plain;
  writer.look = kPlainLook;
  if (writer.drawn) {
    int used = 0;  // rows up to the last one that shows anything
    for (int y = 0; y < kScreenRows; ++y)
      for (const ShownCell& cell : writer.shown[y])
        if (cell.glyph != kBlankGlyph || cell.look != kAnyLook) used = y + 1;
    if (used == 0) {
      moveTo(writer, 0, 0, out);
    } else if (!s.newLine.empty()) {
      moveTo(writer, used - 1, 0, out);
      *out += s.newLine;
    } else if (used < kScreenRows) {
      moveTo(writer, used, 0, out);
    }
  }
  if (writer.cursor != CursorState::shown) *out += s.showCursor;
  writer.cursor = CursorState::shown;
  writer.row = writer.column = -1;
  writer.drawn = false;
}
