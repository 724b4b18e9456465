#include "testing/vt_screen.h"

#include <cstdio>
#include <cwchar>

#include "console/encoding.h"
#include "console/termstrings.h"

namespace {

constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // by the PC's colour numbers

std::string csi(int n, char final) {
  return "\x1b[" + std::to_string(n) + final;
}

// The moves both test terminals share.
void commonStrings(TermStrings* s) {
  *s = TermStrings();
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column)
      s->cursorAddress[row][column] =
          "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  s->home = "\x1b[H";
  for (int n = 1; n < 80; ++n) {
    s->right[n] = n == 1 ? "\x1b[C" : csi(n, 'C');
    s->left[n] = n <= 3 ? std::string(n, '\b') : csi(n, 'D');
  }
  for (int n = 1; n < 25; ++n) {
    s->down[n] = n == 1 ? "\n" : csi(n, 'B');
    s->up[n] = n == 1 ? "\x1b[A" : csi(n, 'A');
  }
  s->carriageReturn = "\r";
  s->newLine = "\n";
  s->clearToLineEnd = "\x1b[K";
  s->blink = "\x1b[5m";
  s->reverse = "\x1b[7m";
}

void fault(VtScreen& vt, const std::string& what) {
  if (vt.faults.size() < 20) vt.faults.push_back(what);
}

VtCell& at(VtScreen& vt, int row, int column) {
  return vt.cells[row * vt.columns + column];
}

VtCell blankCell(const VtScreen& vt) {
  VtCell cell;
  cell.background = vt.pen.background;  // erasing fills with the background, as xterm's bce
  return cell;
}

void scrollUp(VtScreen& vt) {
  vt.cells.erase(vt.cells.begin(), vt.cells.begin() + vt.columns);
  vt.cells.insert(vt.cells.end(), vt.columns, VtCell());
  ++vt.scrolls;
}

void lineFeed(VtScreen& vt) {
  vt.wrapPending = false;
  if (vt.row == vt.rows - 1)
    scrollUp(vt);
  else
    ++vt.row;
}

// Writing over either half of a wide character leaves the other half blank.
void breakWide(VtScreen& vt, int column) {
  VtCell& cell = at(vt, vt.row, column);
  if (cell.ch == 0 && column > 0) at(vt, vt.row, column - 1).ch = U' ';
  if (column + 1 < vt.columns && at(vt, vt.row, column + 1).ch == 0)
    at(vt, vt.row, column + 1).ch = U' ';
}

void put(VtScreen& vt, char32_t ch) {
  int width = wcwidth(static_cast<wchar_t>(ch));
  if (width < 1 || width > 2) {
    fault(vt, "a character without width: U+" + std::to_string(static_cast<unsigned>(ch)));
    width = 1;
  }
  if (vt.wrapPending || vt.column + width > vt.columns) {
    vt.column = 0;
    lineFeed(vt);
  }
  for (int k = 0; k < width; ++k) breakWide(vt, vt.column + k);
  VtCell cell = vt.pen;
  cell.ch = ch;
  at(vt, vt.row, vt.column) = cell;
  if (width == 2) {
    cell.ch = 0;
    at(vt, vt.row, vt.column + 1) = cell;
  }
  ++vt.charactersWritten;
  vt.column += width;
  if (vt.column >= vt.columns) {
    vt.column = vt.columns - 1;
    vt.wrapPending = true;
    if (!vt.waitsToWrap) {
      vt.column = 0;
      lineFeed(vt);
    }
  }
}

void selectGraphics(VtScreen& vt, const std::vector<int>& numbers) {
  for (int n : numbers) {
    if (n == 0) {
      vt.pen = VtCell();
    } else if (n == 5) {
      vt.pen.blink = true;
    } else if (n == 7) {
      vt.pen.reverse = true;
    } else if (n >= 30 && n <= 37) {
      vt.pen.foreground = n - 30;
    } else if (n >= 40 && n <= 47) {
      vt.pen.background = n - 40;
    } else if (n == 39) {
      vt.pen.foreground = kVtDefault;
    } else if (n == 49) {
      vt.pen.background = kVtDefault;
    } else {
      fault(vt, "graphics rendition " + std::to_string(n));
    }
  }
}

int clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

void controlSequence(VtScreen& vt, const std::string& parameters, char final) {
  if (parameters == "?25" && (final == 'l' || final == 'h')) {
    vt.cursorVisible = final == 'h';
    return;
  }
  if (parameters == "?12" && final == 'l') return;  // the cursor stops blinking
  std::vector<int> numbers;
  std::string number;
  for (size_t i = 0; i <= parameters.size(); ++i) {
    if (i == parameters.size() || parameters[i] == ';') {
      numbers.push_back(number.empty() ? 0 : std::stoi(number));
      number.clear();
    } else if (parameters[i] >= '0' && parameters[i] <= '9') {
      number += parameters[i];
    } else {
      fault(vt, "sequence CSI " + parameters + final);
      return;
    }
  }
  if (final == 'm') {
    selectGraphics(vt, numbers);
    return;
  }
  int first = numbers[0], count = first < 1 ? 1 : first;
  vt.wrapPending = false;
  switch (final) {
    case 'H':
      vt.row = clamp(count, 1, vt.rows) - 1;
      vt.column = clamp(numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1, 1, vt.columns) - 1;
      break;
    case 'G':
      vt.column = clamp(count, 1, vt.columns) - 1;
      break;
    case 'd':
      vt.row = clamp(count, 1, vt.rows) - 1;
      break;
    case 'A':
      vt.row = clamp(vt.row - count, 0, vt.rows - 1);
      break;
    case 'B':
      vt.row = clamp(vt.row + count, 0, vt.rows - 1);
      break;
    case 'C':
      vt.column = clamp(vt.column + count, 0, vt.columns - 1);
      break;
    case 'D':
      vt.column = clamp(vt.column - count, 0, vt.columns - 1);
      break;
    case 'K':
      if (first != 0) fault(vt, "erase in line " + std::to_string(first));
      breakWide(vt, vt.column);
      for (int x = vt.column; x < vt.columns; ++x) at(vt, vt.row, x) = blankCell(vt);
      break;
    case 'J':
      if (first != 0 && first != 2) fault(vt, "erase in display " + std::to_string(first));
      for (int i = first == 2 ? 0 : vt.row * vt.columns + vt.column; i < vt.rows * vt.columns; ++i)
        vt.cells[i] = blankCell(vt);
      break;
    default:
      fault(vt, "sequence CSI " + parameters + final);
  }
}

// Reads the escape sequence at bytes[i]; the index after it.
size_t escape(VtScreen& vt, std::string_view bytes, size_t i) {
  if (i + 1 >= bytes.size()) {
    fault(vt, "an escape at the end");
    return bytes.size();
  }
  if (bytes[i + 1] == '(' && i + 2 < bytes.size() && bytes[i + 2] == 'B') return i + 3;
  if (bytes[i + 1] != '[') {
    fault(vt, std::string("escape ") + bytes[i + 1]);
    return i + 2;
  }
  size_t j = i + 2;
  while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
  if (j >= bytes.size()) {
    fault(vt, "a control sequence cut off");
    return bytes.size();
  }
  controlSequence(vt, std::string(bytes.substr(i + 2, j - i - 2)), bytes[j]);
  return j + 1;
}

}  // namespace

void xtermLikeStrings(TermStrings* s, bool defaultColours) {
  commonStrings(s);
  for (int n = 0; n < 80; ++n) s->columnAddress[n] = csi(n + 1, 'G');
  for (int n = 0; n < 25; ++n) s->rowAddress[n] = csi(n + 1, 'd');
  s->clearScreen = "\x1b[H\x1b[2J";
  s->plain = "\x1b(B\x1b[m";
  s->hasColours = true;
  for (int colour = 0; colour < 8; ++colour) {
    s->foreground[colour] = csi(30 + kAnsiColour[colour], 'm');
    s->background[colour] = csi(40 + kAnsiColour[colour], 'm');
  }
  if (defaultColours) s->defaultColours = "\x1b[39;49m";
  s->hideCursor = "\x1b[?25l";
  s->showCursor = "\x1b[?12l\x1b[?25h";
  setLooks(s);
}

void vt100LikeStrings(TermStrings* s) {
  commonStrings(s);
  s->clearScreen = "\x1b[H\x1b[J";
  s->plain = "\x1b[m";
  setLooks(s);
}

void startVtScreen(VtScreen* vt, const Encoding* encoding, int rows, int columns) {
  *vt = VtScreen();
  vt->encoding = encoding;
  vt->rows = rows;
  vt->columns = columns;
  vt->cells.assign(rows * columns, VtCell());
}

void feedVt(VtScreen& vt, std::string_view input) {
  std::string bytes = vt.partial + std::string(input);
  vt.partial.clear();
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      i = escape(vt, bytes, i);
    } else if (b == '\r') {
      vt.column = 0;
      vt.wrapPending = false;
      ++i;
    } else if (b == '\n') {
      lineFeed(vt);
      ++i;
    } else if (b == '\b') {
      if (vt.column > 0 && !vt.wrapPending) --vt.column;
      vt.wrapPending = false;
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      fault(vt, "control byte " + std::to_string(b));
      ++i;
    } else {
      char32_t ch = 0;
      size_t length = 0;
      Decoded decoded =
          decodeCharacter(*vt.encoding, std::string_view(bytes).substr(i), &ch, &length);
      if (decoded == Decoded::incomplete) {
        vt.partial = bytes.substr(i);
        return;
      }
      if (decoded == Decoded::invalid) {
        fault(vt, "a byte that starts no character: " + std::to_string(b));
        ++i;
        continue;
      }
      put(vt, ch);
      i += length;
    }
  }
}

const VtCell& vtCell(const VtScreen& vt, int row, int column) {
  return vt.cells[(row - 1) * vt.columns + column - 1];
}

VtSight vtSight(const VtScreen& vt, const VtCell& cell) {
  int foreground = cell.foreground == kVtDefault ? vt.ownForeground : cell.foreground;
  int background = cell.background == kVtDefault ? vt.ownBackground : cell.background;
  if (cell.reverse) std::swap(foreground, background);
  if (cell.ch == U' ') return {U' ', 0, background, false};
  return {cell.ch, foreground, background, cell.blink};
}

std::string describe(const VtSight& sight) {
  char text[96];
  std::snprintf(text, sizeof text, "U+%04X fg %d bg %d%s", static_cast<unsigned>(sight.ch),
                sight.foreground, sight.background, sight.blink ? " blink" : "");
  return text;
}
