#include "least_output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "testing/vt_screen.h"

namespace {

int digits(int n) {
  return static_cast<int>(std::to_string(n).size());
}

// CSI C for one, CSI n C for more.
int right(int n) {
  return n == 0 ? 0 : n == 1 ? 3 : 3 + digits(n);
}

// A column address (hpa), relative (CSI C, CSI n C; backspaces, CSI n D), or a return first.
int columnMove(int from, int to) {
  if (from == to) return 0;
  int relative = to > from ? right(to - from) : std::min(from - to, 3 + digits(from - to));
  return std::min({3 + digits(to + 1), relative, 1 + right(to)});
}

// A row address (vpa), or relative: line feeds or CSI n B down, CSI A or CSI n A up.
int rowMove(int from, int to) {
  if (from == to) return 0;
  int address = 3 + digits(to + 1);
  if (to > from) return std::min({address, to - from, 3 + digits(to - from)});
  return std::min(address, from - to == 1 ? 3 : 3 + digits(from - to));
}

int utf8Length(char32_t ch) {
  return ch == 0 ? 0 : ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

bool sameLook(const VtCell& a, const VtCell& b) {
  return a.foreground == b.foreground && a.background == b.background && a.bold == b.bold &&
         a.underline == b.underline && a.blink == b.blink && a.reverse == b.reverse;
}

// ECMA-48's parameters that turn each attribute on and off, and each colour's.
struct Attribute {
  bool VtCell::*set;
  const char* on;
  const char* off;
};
constexpr Attribute kAttributes[] = {{&VtCell::bold, "1", "22"},
                                     {&VtCell::underline, "4", "24"},
                                     {&VtCell::blink, "5", "25"},
                                     {&VtCell::reverse, "7", "27"}};
struct Colour {
  int VtCell::*set;
  int base;
  const char* own;
};
constexpr Colour kColours[] = {{&VtCell::foreground, 30, "39"}, {&VtCell::background, 40, "49"}};

// The SGR parameters that turn against into look, none taken away.
void parametersOf(const VtCell& look, const VtCell& against, std::vector<std::string>* out) {
  for (const Attribute& a : kAttributes)
    if (look.*a.set && !(against.*a.set)) out->push_back(a.on);
  for (const Colour& c : kColours) {
    int colour = look.*c.set;
    if (colour == against.*c.set || colour == kVtDefault) continue;
    out->push_back(colour < 8    ? std::to_string(c.base + colour)
                   : colour < 16 ? std::to_string(c.base + 60 + colour - 8)
                                 : std::to_string(c.base + 8) + ";5;" + std::to_string(colour));
  }
}

int sgrLength(const std::vector<std::string>& parameters) {
  int length = 3;  // CSI and m
  for (size_t i = 0; i < parameters.size(); ++i)
    length += static_cast<int>(parameters[i].size()) + (i > 0 ? 1 : 0);
  return length;
}

// The shortest SGR that turns current into look: from a reset, or by what changes.
int lookCost(const VtCell& current, const VtCell& look) {
  if (sameLook(current, look)) return 0;
  std::vector<std::string> whole;
  parametersOf(look, VtCell(), &whole);
  if (!whole.empty()) whole.insert(whole.begin(), "0");
  std::vector<std::string> changes;
  for (const Attribute& a : kAttributes)
    if (current.*a.set && !(look.*a.set)) changes.push_back(a.off);
  for (const Colour& c : kColours)
    if (look.*c.set == kVtDefault && current.*c.set != kVtDefault) changes.push_back(c.own);
  parametersOf(look, current, &changes);
  return std::min(sgrLength(whole), sgrLength(changes));
}

// A look in which a blank shows as cell does.
bool blankFits(const VtScreen& vt, const VtCell& look, const VtCell& cell) {
  VtCell blank = look;
  blank.ch = U' ';
  return vtSight(vt, blank) == vtSight(vt, cell);
}

VtPlace cursorOf(const VtScreen& vt) {
  return {vt.row, vt.wrapPending ? vt.columns : vt.column};
}

}  // namespace

int moveCost(VtPlace from, VtPlace to, int columns) {
  int absolute = to == VtPlace{0, 0} ? 3 : 4 + digits(to.row + 1) + digits(to.column + 1);
  if (from == to) return 0;
  if (from.column == columns) {
    if (to == VtPlace{from.row + 1, 0}) return 0;  // the next character wraps there by itself
    from.column = columns - 1;
    if (from == to) return 0;
  }
  return std::min(absolute, rowMove(from.row, to.row) + columnMove(from.column, to.column));
}

int leastOutput(const VtScreen& before, const VtScreen& after) {
  int total = after.cursorVisible != before.cursorVisible ? 6 : 0;  // CSI ? 25 h or l
  VtPlace place = cursorOf(before);
  VtCell pen = before.pen;
  int columns = after.columns;
  std::vector<bool> changed(columns);
  for (int y = 0; y < after.rows; ++y) {
    const VtCell* old = &before.cells[y * columns];
    const VtCell* now = &after.cells[y * columns];
    for (int x = 0; x < columns; ++x)
      changed[x] = !(vtSight(before, old[x]) == vtSight(after, now[x])) ||
                   (old[x].ch == 0) != (now[x].ch == 0);
    for (int x = 1; x < columns; ++x)  // a wide character is written whole
      if (changed[x] && now[x].ch == 0) changed[x - 1] = true;
    int x = 0;
    while (x < columns) {
      if (!changed[x]) {
        ++x;
        continue;
      }
      int move = moveCost(place, {y, x}, columns);
      if (place.row == y && place.column < x) {
        bool writable = true;
        int bytes = 0;
        for (int k = place.column; k < x && writable; ++k) {
          writable = now[k].ch == U' ' ? blankFits(after, pen, now[k]) : sameLook(now[k], pen);
          bytes += utf8Length(now[k].ch);
        }
        if (writable) move = std::min(move, bytes);
      }
      total += move;
      for (; x < columns && (changed[x] || now[x].ch == 0); ++x) {
        const VtCell& cell = now[x];
        if (cell.ch != U' ') {
          total += lookCost(pen, cell);
          pen = cell;
        } else if (!blankFits(after, pen, cell)) {
          // A blank needs only its fill: the cheapest of its own look, its colour alone, plain.
          VtCell fill;
          fill.background = cell.background;
          fill.reverse = cell.reverse;
          VtCell best = cell;
          int cost = -1;
          for (const VtCell& candidate : {cell, fill, VtCell()}) {
            if (!blankFits(after, candidate, cell)) continue;
            int c = lookCost(pen, candidate);
            if (cost < 0 || c < cost) best = candidate, cost = c;
          }
          total += cost < 0 ? lookCost(pen, cell) : cost;
          pen = best;
        }
        total += utf8Length(cell.ch);
      }
      place = {y, x};  // past the last column: a wrap is pending
    }
  }
  if (after.cursorVisible) total += moveCost(place, cursorOf(after), columns);
  return total;
}
