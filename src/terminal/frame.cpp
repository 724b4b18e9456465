#include "terminal/frame.h"

#include <cstring>

#include "console/shiftjis.h"
#include "terminal/termstrings.h"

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

bool unfilled(const FrameWriter& w, int look) {
  return look == kPlainLook || (look < kLooks && !w.filled[look]);
}

// The look the glyph at x is drawn in, with current set on the terminal: a blank that is not
// filled takes current when that is not filled either, else the cheaper of plain and the look
// of the next glyph drawn before stop, so that it costs as few changes as it can.
int drawnLook(const FrameWriter& w, int current, const uint8_t* looks, int x, int stop) {
  if (looks[x] != kAnyLook) return looks[x];
  if (unfilled(w, current)) return current;
  int plain = w.shownLook[7];
  for (int next = x + 1; next < stop; ++next) {
    if (looks[next] == kAnyLook) continue;
    int look = looks[next];
    if (!w.filled[look] && w.change[current][look].size() <=
                               w.change[current][plain].size() + w.change[plain][look].size())
      return look;
    break;
  }
  return plain;
}

size_t lookCost(const FrameWriter& w, int from, int to) {
  return from == to ? 0 : w.change[from][to].size();
}

void setLook(FrameWriter& w, int look, std::string* out) {
  if (w.look == look) return;
  *out += w.change[w.look][look];
  w.look = look;
}

// A row that changed, decoded over the span [from, to) that holds every glyph differing from
// what was sent, from glyph start to glyph start.
struct Row {
  int y;
  const Cell* cells;
  int from;
  int to;
  GlyphId glyphs[kScreenColumns];
  uint8_t looks[kScreenColumns];
  bool changed[kScreenColumns];  // the terminal shows something else
};

// Writes the glyph that starts at x in its look, one of those drawn up to stop; the cursor moves
// past it.
void drawGlyph(FrameWriter& w, const Row& row, int x, int stop, std::string* out) {
  setLook(w, drawnLook(w, w.look, row.looks, x, stop), out);
  GlyphId glyph = row.glyphs[x];
  const GlyphForm& form = glyphForm(w.glyphs, glyph);
  out->append(form.bytes, form.size);
  w.shown[row.y][x] = {glyph, row.looks[x]};
  if (glyphCells(glyph) == 2) w.shown[row.y][x + 1] = {kRightHalf, row.looks[x]};
  w.column += glyphCells(glyph);
  // In the last column the terminal may wrap, or wait to: the cursor is anywhere.
  if (w.column >= kScreenColumns) w.row = w.column = -1;
}

// Bytes that rewriting the unchanged glyphs from the cursor up to x costs, at most limit.
size_t rewriteCost(FrameWriter& w, const Row& row, int x, size_t limit) {
  size_t cost = 0;
  int look = w.look;
  for (int c = w.column; c < x && cost < limit; c += glyphCells(row.glyphs[c])) {
    int wanted = drawnLook(w, look, row.looks, c, x);
    if (wanted != look) {
      cost += w.change[look][wanted].size();
      look = wanted;
    }
    cost += glyphForm(w.glyphs, row.glyphs[c]).size;
  }
  return cost;
}

// From the cursor to column x of the row: rewriting a few unchanged glyphs of the span on the way
// when that is shorter than any move.
void moveToColumn(FrameWriter& w, const Row& row, int x, std::string* out) {
  constexpr int kLongestRewrite = 8;
  Move move = bestMove(w, row.y, x);
  if (w.row == row.y && w.column >= row.from && w.column < x && x - w.column <= kLongestRewrite &&
      row.glyphs[w.column] != kRightHalf && w.look != kUnknownLook &&
      rewriteCost(w, row, x, move.size) < move.size) {
    while (w.column < x) drawGlyph(w, row, w.column, x, out);
    return;
  }
  append(move, out);
  w.row = row.y;
  w.column = x;
}

bool showsNothing(const FrameWriter& w, const Cell& cell) {
  return cell.ch == ' ' && !w.filled[cell.colour & 31];
}

// When the row holds only blanks that show nothing from x on, clears to its end if that is
// shorter than drawing the changed ones; false when it does not.
bool clearTail(FrameWriter& w, const Row& row, int x, std::string* out) {
  const TermStrings& s = *w.strings;
  if (s.clearToLineEnd.empty()) return false;
  int count = 0;
  for (int c = x; c < kScreenColumns; ++c) {
    if (!showsNothing(w, row.cells[c]) &&
        !(s.lastCellScrolls && row.y == kScreenRows - 1 && c == kScreenColumns - 1))
      return false;
    count += c < row.to && row.changed[c];
  }
  int look = unfilled(w, w.look) ? w.look : w.shownLook[7];
  if (s.clearToLineEnd.size() + lookCost(w, w.look, look) >= static_cast<size_t>(count))
    return false;
  moveToColumn(w, row, x, out);
  setLook(w, look, out);
  *out += s.clearToLineEnd;
  for (int c = x; c < kScreenColumns; ++c) w.shown[row.y][c] = {kBlankGlyph, kAnyLook};
  return true;
}

// The span of row y whose glyphs may differ from those of the row as sent: from its first
// changed cell, or the lead byte before it, up to where both rows are at a glyph start again
// after its last one.
void decodeSpan(FrameWriter& w, Row* row, bool whole) {
  const Cell* sent = w.sent[row->y];
  GlyphId* decoded = w.decoded[row->y];
  int first = 0, last = kScreenColumns - 1;
  if (!whole) {
    auto same = [&](int x) { return std::memcmp(&row->cells[x], &sent[x], sizeof(Cell)) == 0; };
    while (same(first)) ++first;  // the caller saw the row differ
    while (same(last)) --last;
    if (first > 0 && (decoded[first] == kRightHalf ||
                      (decoded[first - 1] != kRightHalf && isLeadByte(sent[first - 1].ch))))
      --first;
  }
  row->from = first;
  int x = first;
  while (x < kScreenColumns && (x <= last || (!whole && decoded[x] == kRightHalf)))
    x += decodeGlyph(w.glyphs, row->cells, x, row->glyphs);
  row->to = x;
  std::memcpy(&decoded[first], &row->glyphs[first], (x - first) * sizeof(GlyphId));
}

void composeRow(FrameWriter& w, int y, const Cell* cells, bool whole, std::string* out) {
  Row row;
  row.y = y;
  row.cells = cells;
  decodeSpan(w, &row, whole);
  // A terminal that wraps at once scrolls for a glyph in its bottom-right cell: that cell stays
  // blank, and a pair that would end there shows as "?".
  bool lastCellHidden =
      w.strings->lastCellScrolls && y == kScreenRows - 1 && row.to == kScreenColumns;
  if (lastCellHidden) {
    if (row.glyphs[kScreenColumns - 1] == kRightHalf) row.glyphs[kScreenColumns - 2] = '?';
    row.glyphs[kScreenColumns - 1] = kBlankGlyph;
  }
  // Both cells of a pair carry its glyph and look, here and in shown, so they change together: a
  // run never starts or ends inside a pair, nor cuts into one on the terminal.
  for (int x = row.from; x < row.to; ++x) {
    if (row.glyphs[x] == kRightHalf) {
      row.looks[x] = row.looks[x - 1];
    } else {
      int code = cells[x].colour & 31;
      bool blank = row.glyphs[x] == kBlankGlyph &&
                   (!w.filled[code] || (lastCellHidden && x == kScreenColumns - 1));
      row.looks[x] = blank ? kAnyLook : w.shownLook[code];
    }
    row.changed[x] = row.glyphs[x] != w.shown[y][x].glyph || row.looks[x] != w.shown[y][x].look;
  }
  int end = lastCellHidden ? kScreenColumns - 1 : row.to;
  for (int x = row.from; x < end;) {
    if (!row.changed[x]) {
      ++x;
      continue;
    }
    if (showsNothing(w, cells[x]) && clearTail(w, row, x, out)) return;
    moveToColumn(w, row, x, out);
    int stop = x;
    while (stop < end && row.changed[stop]) ++stop;
    for (; x < stop; x += glyphCells(row.glyphs[x])) drawGlyph(w, row, x, stop, out);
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
    composeRow(w, y, screen.cells[y], everyRow, out);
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
    // A background of its own shows, black included: a terminal that cannot return to its own
    // colours shows its own background only where it was cleared in plain.
    w.filled[code] = parts.background != kDefaultColour || parts.reverse;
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
  // Every look said again and every move absolute: what the writer counts as shown may be ahead
  // of the terminal, after a frame dropped at a stop or by a terminal that went away.
  *out += s.plain;
  writer.look = kPlainLook;
  writer.row = writer.column = -1;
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
  *out += s.showCursor;
  writer.cursor = CursorState::shown;
  writer.row = writer.column = -1;
  writer.drawn = false;
}
