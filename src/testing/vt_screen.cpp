/*
 * Builds the escape strings of two test terminals and plays a byte stream back onto a grid of
 * cells, so that a test can compare what a writer sent with what a terminal would show. feedVt
 * splits its input into escapes, control bytes and decoded characters; escapes go on to
 * controlSequence and its helpers, characters to put. They share the VtScreen, whose pen, cursor,
 * pending wrap and scrolling region decide where and how the next cell is written. startVtScreen
 * must run before feedVt, since it sizes the cells and sets the encoding. Input that makes no
 * sense is noted in faults rather than thrown.
 */
#include "testing/vt_screen.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "console/encoding.h"
#include "console/termstrings.h"

namespace {

// Red and blue trade places between the two numberings, which swaps bits 0 and 2: PC colour 1
// becomes ANSI 4, and 3 becomes 6.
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
    // Up to three backspaces are shorter than the four bytes of a sequence such as ESC [ 3 D.
    s->left[n] = n <= 3 ? std::string(n, '\b') : csi(n, 'D');
  }
  for (int n = 1; n < 25; ++n) {
    // lineFeed keeps the column, so a newline serves as one row down; on the region's bottom row
    // it scrolls, where the B sequence would stop.
    s->down[n] = n == 1 ? "\n" : csi(n, 'B');
    s->up[n] = n == 1 ? "\x1b[A" : csi(n, 'A');
  }
  s->carriageReturn = "\r";
  s->newLine = "\n";
  s->clearToLineEnd = "\x1b[K";
  s->blink = "\x1b[5m";
  s->reverse = "\x1b[7m";
}

// Keeps the first 20 faults and drops later ones, so one early mistake in a long stream doesn't
// flood the list.
void fault(VtScreen& vt, const std::string& what) {
  if (vt.faults.size() < 20) vt.faults.push_back(what);
}

// What an xterm reads but the test terminals never send: a fault unless the whole is asked for.
void beyondTestTerminals(VtScreen& vt, const std::string& what) {
  if (!vt.wholeXterm) fault(vt, what);
}

// There is no bounds check: callers must pass a 0-based row and column that lie on the screen.
VtCell& at(VtScreen& vt, int row, int column) {
  return vt.cells[row * vt.columns + column];
}

VtCell blankCell(const VtScreen& vt) {
  VtCell cell;
  cell.background = vt.pen.background;  // erasing fills with the background, as xterm's bce
  return cell;
}

// Rows first to last move up by one (down when up is false) and a blank row comes in.
void scrollRows(VtScreen& vt, int first, int last, bool up) {
  // Works out the iterator afresh at each call, because the erase below invalidates the earlier
  // ones.
  auto row = [&](int y) { return vt.cells.begin() + y * vt.columns; };
  if (up) {
    // Erasing first pulls the later rows up by one, so row(last) is then the gap at the region's
    // end. With rows 1 to 2 of 8 columns, cells 8 to 15 go and eight blanks come in at 16; the
    // rows below end up where they were.
    vt.cells.erase(row(first), row(first + 1));
    vt.cells.insert(row(last), vt.columns, blankCell(vt));
  } else {
    vt.cells.erase(row(last), row(last + 1));
    vt.cells.insert(row(first), vt.columns, blankCell(vt));
  }
  ++vt.scrolls;
}

// The column stays. A cursor below the scrolling region stops at the screen's last row without
// scrolling anything.
void lineFeed(VtScreen& vt) {
  vt.wrapPending = false;
  if (vt.row == vt.bottom)
    scrollRows(vt, vt.top, vt.bottom, true);
  else if (vt.row < vt.rows - 1)
    ++vt.row;
}

void reverseIndex(VtScreen& vt) {
  vt.wrapPending = false;
  if (vt.row == vt.top)
    scrollRows(vt, vt.top, vt.bottom, false);
  else if (vt.row > 0)
    --vt.row;
}

// Writing over either half of a wide character leaves the other half blank.
void breakWide(VtScreen& vt, int column) {
  // A 0 here means this column is a right half, so its left neighbour is blanked; a 0 in the next
  // column means this one is a left half. The cell itself is left for the caller to overwrite.
  VtCell& cell = at(vt, vt.row, column);
  if (cell.ch == 0 && column > 0) at(vt, vt.row, column - 1).ch = U' ';
  if (column + 1 < vt.columns && at(vt, vt.row, column + 1).ch == 0)
    at(vt, vt.row, column + 1).ch = U' ';
}

// The DEC special graphics that curses draws its lines and boxes with, in place of ASCII.
char32_t lineDrawn(char32_t ch) {
  static constexpr char kFrom[] = "jklmnqtuvwx`afg~";
  // Paired with kFrom by position, so both must keep the same order and length: q is at index 5
  // and gives the horizontal line.
  static constexpr char32_t kTo[] = U"┘┐┌└┼─├┤┴┬│◆▒°±·";
  for (int i = 0; kFrom[i] != 0; ++i)
    if (ch == static_cast<char32_t>(kFrom[i])) return kTo[i];
  return ch;
}

void put(VtScreen& vt, char32_t ch) {
  if (vt.lineDrawing) ch = lineDrawn(ch);
  // wcwidth answers by the current locale, and gives 0 or -1 for combining and unprintable
  // characters; those are reported and then take one cell.
  int width = wcwidth(static_cast<wchar_t>(ch));
  if (width < 1 || width > 2) {
    fault(vt, "a character without width: U+" + std::to_string(static_cast<unsigned>(ch)));
    width = 1;
  }
  // A wide character that doesn't fit wraps early: at column 7 of 8, 7 + 2 exceeds 8, so it starts
  // the next row and column 7 keeps what it had.
  if (vt.wrapPending || vt.column + width > vt.columns) {
    vt.column = 0;
    lineFeed(vt);
  }
  // Must come before the cells are overwritten, since the halves are recognised by the 0 still
  // stored in them.
  for (int k = 0; k < width; ++k) breakWide(vt, vt.column + k);
  VtCell cell = vt.pen;
  cell.ch = ch;
  at(vt, vt.row, vt.column) = cell;
  if (width == 2) {
    cell.ch = 0;
    at(vt, vt.row, vt.column + 1) = cell;
  }
  ++vt.charactersWritten;
  // Holds the character after line drawing was applied; a repeat passes it through lineDrawn
  // again, which leaves the drawn forms unchanged.
  vt.last = ch;
  vt.column += width;
  if (vt.column >= vt.columns) {
    // The cursor rests on the last column with the wrap still owed, so a full bottom row doesn't
    // scroll until another character comes. Without waitsToWrap the move happens at once, and
    // lineFeed clears the flag.
    vt.column = vt.columns - 1;
    vt.wrapPending = true;
    if (!vt.waitsToWrap) {
      vt.column = 0;
      lineFeed(vt);
    }
  }
}

void selectGraphics(VtScreen& vt, const std::vector<int>& numbers) {
  VtCell& pen = vt.pen;
  for (size_t i = 0; i < numbers.size(); ++i) {
    int n = numbers[i];
    bool test = true;  // a rendition the test terminals send
    if (n == 0) {
      pen = VtCell();
    } else if (n == 5) {
      pen.blink = true;
    } else if (n == 7) {
      pen.reverse = true;
    } else if (n >= 30 && n <= 37) {
      pen.foreground = n - 30;
    } else if (n >= 40 && n <= 47) {
      pen.background = n - 40;
    } else if (n == 39) {
      pen.foreground = kVtDefault;
    } else if (n == 49) {
      pen.background = kVtDefault;
    } else if (n == 1 || n == 22) {
      pen.bold = n == 1;
      test = false;
    } else if (n == 4 || n == 24) {
      pen.underline = n == 4;
      test = false;
    } else if (n == 25 || n == 27) {
      (n == 25 ? pen.blink : pen.reverse) = false;
      test = false;
    } else if (n >= 90 && n <= 97) {
      // Bright colours follow the eight plain ones: 91 - 82 gives 9.
      pen.foreground = n - 82;
      test = false;
    } else if (n >= 100 && n <= 107) {
      pen.background = n - 92;
      test = false;
    } else if ((n == 38 || n == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
      (n == 38 ? pen.foreground : pen.background) = numbers[i + 2];
      // Steps over the 5 and the colour number; otherwise 38;5;208 would also switch on blinking
      // and then report 208.
      i += 2;
      test = false;
    } else {
      fault(vt, "graphics rendition " + std::to_string(n));
      // Skips the check below, so an unknown rendition is reported once.
      continue;
    }
    if (!test) beyondTestTerminals(vt, "graphics rendition " + std::to_string(n));
  }
}

int clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

// Erasing in the line (K) or the display (J): from the cursor on (0), up to it (1), the whole
// (2), or xterm's scrollback (3, for the display, which keeps none here). False for another.
bool erase(VtScreen& vt, char final, int kind) {
  // The cursor as an index into cells: row 2, column 1 of an 8-column screen is 17, and erasing up
  // to it covers cells 0 to 17.
  int cursor = vt.row * vt.columns + vt.column;
  int from = 0, to = vt.rows * vt.columns;
  if (final == 'K') {
    // The edge of the erased part may cut through a wide character at the cursor, so the half
    // outside it has to be blanked too.
    breakWide(vt, vt.column);
    from = vt.row * vt.columns;
    to = from + vt.columns;
  }
  if (kind > (final == 'K' ? 2 : 3)) return false;
  if (kind == 3) return true;
  if (kind == 0) from = cursor;
  if (kind == 1) to = cursor + 1;
  // Kind 0 keeps the end set above and kind 2 keeps both ends. The cursor doesn't move.
  for (int i = from; i < to; ++i) vt.cells[i] = blankCell(vt);
  return true;
}

// The modes an xterm has beyond the cursor's showing (the other screen, the keypad, wrapping),
// window reports and the like: nothing that changes a cell.
void privateSequence(VtScreen& vt, const std::string& parameters, char final) {
  if (parameters == "?25" && (final == 'l' || final == 'h')) {
    vt.cursorVisible = final == 'h';
    return;
  }
  if (parameters == "?12" && final == 'l') return;  // the cursor stops blinking
  beyondTestTerminals(vt, "sequence CSI " + parameters + final);
  // The first character exists, because controlSequence comes here after finding a private marker
  // in it.
  if (parameters[0] == '?' && (final == 'l' || final == 'h')) {
    // Several modes may share one sequence: for ?12;25h the loop compares 12, then 25, and the
    // second shows the cursor.
    size_t start = 1;
    while (start < parameters.size()) {
      size_t end = parameters.find(';', start);
      if (end == std::string::npos) end = parameters.size();
      if (parameters.compare(start, end - start, "25") == 0) vt.cursorVisible = final == 'h';
      start = end + 1;
    }
  }
}

// The rest of what curses sends an xterm: erased characters, repeats, inserted and deleted
// characters and lines, the scrolling region; true when final names one of them.
bool wholeXtermSequence(VtScreen& vt, const std::vector<int>& numbers, char final) {
  // A missing count and a count of 0 both mean 1. numbers holds at least one entry, since
  // controlSequence pushes a 0 for empty parameters.
  int first = numbers[0], count = first < 1 ? 1 : first;
  // Good until the first erase or insert; the cases below therefore compute their insertion point
  // from begin() again.
  auto row = vt.cells.begin() + vt.row * vt.columns;
  switch (final) {
    case 'X':
      for (int x = vt.column; x < std::min(vt.columns, vt.column + count); ++x)
        at(vt, vt.row, x) = blankCell(vt);
      break;
    case 'b':
      for (int k = 0; k < count; ++k) put(vt, vt.last);
      break;
    case 'P':
      count = std::min(count, vt.columns - vt.column);
      vt.cells.erase(row + vt.column, row + vt.column + count);
      // The row is short by count after the erase, so its end now lies at the next row's start
      // less count; filling there puts the following rows back in place.
      vt.cells.insert(vt.cells.begin() + (vt.row + 1) * vt.columns - count, count, blankCell(vt));
      break;
    case '@':
      count = std::min(count, vt.columns - vt.column);
      // Drops the cells pushed off the right edge first, which keeps the shift inside this row.
      vt.cells.erase(row + vt.columns - count, row + vt.columns);
      vt.cells.insert(vt.cells.begin() + vt.row * vt.columns + vt.column, count, blankCell(vt));
      break;
    case 'r':
      vt.top = clamp(count, 1, vt.rows) - 1;
      vt.bottom =
          clamp(numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : vt.rows, 1, vt.rows) - 1;
      // A region needs at least two rows; anything smaller falls back to the whole screen.
      if (vt.bottom <= vt.top) vt.top = 0, vt.bottom = vt.rows - 1;
      vt.row = vt.column = 0;
      break;
    case 'L':
    case 'M':
      // Inserting and deleting lines is a scroll of the part from the cursor's row to the region's
      // bottom, so it also adds to vt.scrolls. Outside the region no row moves.
      if (vt.row >= vt.top && vt.row <= vt.bottom)
        for (int k = 0; k < count; ++k) scrollRows(vt, vt.row, vt.bottom, final == 'M');
      vt.column = 0;  // as a VT102 does
      break;
    case 'S':
    case 'T':
      for (int k = 0; k < count; ++k) scrollRows(vt, vt.top, vt.bottom, final == 'S');
      break;
    case 'h':  // modes and reports that change no cell
    case 'l':
    case 't':
    case 'n':
      break;
    default:
      return false;
  }
  return true;
}

void controlSequence(VtScreen& vt, const std::string& parameters, char final) {
  if (!parameters.empty() && std::string_view("?><=").find(parameters[0]) != std::string::npos) {
    privateSequence(vt, parameters, final);
    return;
  }
  std::vector<int> numbers;
  std::string number;
  // Runs one step past the end so that the last number is pushed as well: an empty string gives
  // one 0, and "2;" gives 2 and 0.
  for (size_t i = 0; i <= parameters.size(); ++i) {
    if (i == parameters.size() || parameters[i] == ';') {
      // Six digits at most reach stoi, which would throw on a number too large for an int.
      numbers.push_back(number.empty() ? 0 : std::stoi(number.substr(0, 6)));
      number.clear();
    } else if (parameters[i] >= '0' && parameters[i] <= '9') {
      number += parameters[i];
    } else {
      fault(vt, "sequence CSI " + parameters + final);
      return;
    }
  }
  if (final == 'm') {
    // Returns before wrapPending is cleared: a colour change after the last column must not cancel
    // the wrap that is due.
    selectGraphics(vt, numbers);
    return;
  }
  int first = numbers[0], count = first < 1 ? 1 : first;
  vt.wrapPending = false;
  // A move up or down stops at the scrolling region's edge when it starts inside it.
  int highest = vt.row >= vt.top ? vt.top : 0;
  int lowest = vt.row <= vt.bottom ? vt.bottom : vt.rows - 1;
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
      // With the region on rows 1 to 3 and the cursor on row 2, five up gives -3, which is held at
      // 1.
      vt.row = clamp(vt.row - count, highest, vt.rows - 1);
      break;
    case 'B':
      vt.row = clamp(vt.row + count, 0, lowest);
      break;
    case 'C':
      vt.column = clamp(vt.column + count, 0, vt.columns - 1);
      break;
    case 'D':
      vt.column = clamp(vt.column - count, 0, vt.columns - 1);
      break;
    case 'K':
    case 'J': {
      std::string what =
          (final == 'K' ? "erase in line " : "erase in display ") + std::to_string(first);
      // The kinds that pass without a report are 0 for both, and 2 for the display, as the test
      // terminals' strings use them.
      if (!erase(vt, final, first))
        fault(vt, what);
      else if (first == 1 || first == 3 || (final == 'K' && first == 2))
        beyondTestTerminals(vt, what);
      break;
    }
    default:
      // wholeXtermSequence runs just when the whole xterm is asked for; otherwise the sequence is
      // reported and changes nothing.
      if (!vt.wholeXterm || !wholeXtermSequence(vt, numbers, final))
        fault(vt, "sequence CSI " + parameters + final);
  }
}

// Reads the escape sequence at bytes[i]; the index after it, or npos when bytes end inside it.
size_t escape(VtScreen& vt, std::string_view bytes, size_t i) {
  if (i + 1 >= bytes.size()) return std::string_view::npos;
  char kind = bytes[i + 1];
  if (kind == '[') {
    size_t j = i + 2;
    while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
    // Nothing has been applied yet, so the caller can keep the bytes and read the sequence again
    // from its start.
    if (j >= bytes.size()) return std::string_view::npos;
    controlSequence(vt, std::string(bytes.substr(i + 2, j - i - 2)), bytes[j]);
    return j + 1;
  }
  if (kind == '(' || kind == ')' || kind == '*' || kind == '+' || kind == '#') {
    if (i + 2 >= bytes.size()) return std::string_view::npos;
    // Part of the xterm-like plain string, hence no fault.
    if (kind == '(' && bytes[i + 2] == 'B') {
      vt.lineDrawing = false;
      return i + 3;
    }
    beyondTestTerminals(vt, std::string("escape ") + kind + bytes[i + 2]);
    if (kind == '(') vt.lineDrawing = bytes[i + 2] == '0';
    return i + 3;
  }
  if (kind == ']') {  // an operating system command (a window title), up to BEL or ST
    size_t j = i + 2;
    while (j < bytes.size() && bytes[j] != '\a' && bytes.substr(j, 2) != "\x1b\\") ++j;
    // Also reached when the input ends between the two bytes of ST, as a lone ESC doesn't match;
    // the command is then read again whole.
    if (j >= bytes.size()) return std::string_view::npos;
    beyondTestTerminals(vt, "an operating system command");
    return j + (bytes[j] == '\a' ? 1 : 2);
  }
  beyondTestTerminals(vt, std::string("escape ") + kind);
  if (kind == 'M') {
    reverseIndex(vt);
  } else if (kind == 'D') {
    lineFeed(vt);
  } else if (kind == 'E') {
    vt.column = 0;
    lineFeed(vt);
  } else if (kind == '7') {
    vt.savedRow = vt.row;
    vt.savedColumn = vt.column;
  } else if (kind == '8') {
    vt.row = vt.savedRow;
    vt.column = vt.savedColumn;
    vt.wrapPending = false;
  } else if (kind != '=' && kind != '>') {  // the keypad's modes change no cell
    // Without wholeXterm the call above has already reported it, and a second fault would count it
    // twice.
    if (vt.wholeXterm) fault(vt, std::string("escape ") + kind);
  }
  return i + 2;
}

// The controls beyond the moves: the bell, a tab, the vertical moves that act as a line feed,
// and the shifts into and out of line drawing.
void control(VtScreen& vt, unsigned char b) {
  if (b != '\a' && b != '\t' && b != '\v' && b != '\f' && b != 0x0E && b != 0x0F) {
    fault(vt, "control byte " + std::to_string(b));
    return;
  }
  beyondTestTerminals(vt, "control byte " + std::to_string(b));
  // A tab goes to the next multiple of eight but stays on the row: from column 1 of 8 it aims at 8
  // and is held at 7.
  if (b == '\t')
    vt.column = std::min(vt.columns - 1, (vt.column / 8 + 1) * 8);
  else if (b == '\v' || b == '\f')
    lineFeed(vt);
  else if (b == 0x0E || b == 0x0F)
    vt.lineDrawing = b == 0x0E;
}

}  // namespace

void xtermLikeStrings(TermStrings* s, bool defaultColours) {
  // Has to come first, since it resets the whole struct.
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
  // Homing must precede the erase, because J without a number clears from the cursor on.
  s->clearScreen = "\x1b[H\x1b[J";
  s->plain = "\x1b[m";
  setLooks(s);
}

// Resets every field, so options such as wholeXterm must be set afterwards. The encoding is kept
// by pointer and has to outlive the screen's use.
void startVtScreen(VtScreen* vt, const Encoding* encoding, int rows, int columns) {
  *vt = VtScreen();
  vt->encoding = encoding;
  vt->rows = rows;
  vt->columns = columns;
  vt->bottom = rows - 1;
  vt->cells.assign(rows * columns, VtCell());
}

void feedVt(VtScreen& vt, std::string_view input) {
  // Puts what the last call left unread in front of the new bytes, so a cut sequence or character
  // is read from its first byte.
  std::string bytes = vt.partial + std::string(input);
  vt.partial.clear();
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      size_t next = escape(vt, bytes, i);
      if (next == std::string_view::npos) {
        // A real terminal's reads may end anywhere; the tests' frames end after a whole one.
        if (vt.wholeXterm) {
          vt.partial = bytes.substr(i);
          return;
        }
        fault(vt, i + 1 == bytes.size() ? "an escape at the end" : "an escape sequence cut off");
        return;
      }
      i = next;
    } else if (b == '\r') {
      vt.column = 0;
      vt.wrapPending = false;
      ++i;
    } else if (b == '\n') {
      lineFeed(vt);
      ++i;
    } else if (b == '\b') {
      // With a wrap pending, a backspace just cancels it and the cursor stays on the last column.
      if (vt.column > 0 && !vt.wrapPending) --vt.column;
      vt.wrapPending = false;
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      control(vt, b);
      ++i;
    } else {
      char32_t ch = 0;
      size_t length = 0;
      Decoded decoded =
          decodeCharacter(*vt.encoding, std::string_view(bytes).substr(i), &ch, &length);
      if (decoded == Decoded::incomplete) {
        // A character cut short is kept in both modes, without a fault.
        vt.partial = bytes.substr(i);
        return;
      }
      if (decoded == Decoded::invalid) {
        fault(vt, "a byte that starts no character: " + std::to_string(b));
        // Skips a single byte, so that reading can pick up again at the next valid character.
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
  // Comes after the defaults are resolved, so a reversed cell in default colours shows the
  // terminal's own two exchanged.
  if (cell.reverse) std::swap(foreground, background);
  // The foreground of a plain blank is set to 0 whatever the pen held, so that two blanks which
  // look alike compare equal.
  if (cell.ch == U' ' && !cell.underline) return {U' ', 0, background, false, false, false};
  return {cell.ch, foreground, background, cell.bold, cell.underline, cell.blink};
}

std::string describe(const VtSight& sight) {
  char text[96];
  std::snprintf(text, sizeof text, "U+%04X fg %d bg %d%s%s%s", static_cast<unsigned>(sight.ch),
                sight.foreground, sight.background, sight.bold ? " bold" : "",
                sight.underline ? " underline" : "", sight.blink ? " blink" : "");
  return text;
}
