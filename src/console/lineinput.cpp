#include "console/lineinput.h"

#include "console/keyboard.h"
#include "console/terminal.h"
#include "console/screen.h"
#include "console/shiftjis.h"

namespace {

// Length of the blank at at (space, tab or full-width space), or 0.
size_t blankLength(std::string_view text, size_t at) {
  if (text[at] == ' ' || text[at] == '\t') return 1;
  return isFullWidthSpace(text, at) ? 2 : 0;
}

size_t skipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && blankLength(text, at) != 0) at += blankLength(text, at);
  return at;
}

// Blanks the last cells of the echo, working back from the cursor, so that a line which wrapped
// or scrolled the window is still erased where it stands. The cursor ends on the first cell.
void eraseEcho(Screen& screen, size_t cells) {
  for (size_t i = 0; i < cells; ++i) {
    if (screen.column > 1) {
      --screen.column;
    } else if (screen.row > screen.top) {
      --screen.row;
      screen.column = kScreenColumns;
    } else {
      return;
    }
    int row = screen.row;
    int column = screen.column;
    writeText(screen, " ");
    screen.row = row;
    screen.column = column;
  }
}

bool isTypedText(const std::string& key) {
  return static_cast<unsigned char>(key[0]) >= 0x20;
}

}  // namespace

std::string readLine(Screen& screen) {
  std::string line;
  // Column 81 when the prompt filled its row: the line then starts on the next row.
  int startColumn = screen.column;
  for (;;) {
    std::string key = waitForKey(screen);
    if (key.empty()) continue;
    if (key == "\r") {
      endLine(screen);
      return line;
    }
    if (key == "\x08") {
      if (line.empty()) continue;
      size_t start = lastCharacterStart(line);
      eraseEcho(screen, line.size() - start);
      line.resize(start);
      // Back at column 1 below the text before it, the cursor is again just after column 80 of
      // the row above, so that Enter advances one row only, as it would have before.
      bool textBefore = !line.empty() || startColumn > kScreenColumns;
      if (screen.column == 1 && screen.row > screen.top && textBefore) {
        --screen.row;
        screen.column = kScreenColumns + 1;
      }
      continue;
    }
    // Tab types a blank: a tab byte in a name would show as nothing on the screen.
    if (key == "\t") key[0] = ' ';
    // The special key, Escape and other control keys have no part in a line.
    if (!isTypedText(key)) continue;
    // A character with no Shift-JIS form cannot stand in a name: refused as loudly as a long line.
    if (key == kForeignKey || line.size() + key.size() > kLineInputLimit) {
      terminalBeep(Beep::kKey);
      continue;
    }
    line += key;
    writeText(screen, key);
  }
}

bool parseNameLine(std::string_view line, std::string* nameText) {
  size_t at = skipBlanks(line, 0);
  if (at < line.size() && line[at] == '"') {
    size_t start = ++at;
    while (at < line.size() && line[at] != '"') at += characterLength(line, at);
    if (at < line.size() && skipBlanks(line, at + 1) != line.size()) return false;
    *nameText = std::string(line.substr(start, at - start));
    return true;
  }
  std::string_view rest = line.substr(at);
  for (size_t i = 0; i < rest.size(); i += characterLength(rest, i))
    if (rest[i] == ',') return false;
  *nameText = std::string(withoutTrailingBlanks(rest, true));
  return true;
}
