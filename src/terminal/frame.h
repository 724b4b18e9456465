// The frame writer: what the terminal shows, cell by cell as it was last sent, and the bytes
// that turn it into the screen model, each changed run once with the shortest move and the
// fewest changes of look, from the terminal's own strings only. A frame is one write's worth.
#pragma once

#include "terminal/wall.h"

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/glyphs.h"
#include "console/screen.h"

struct Encoding;
struct TermStrings;

constexpr int kLooks = 32;
constexpr uint8_t kAnyLook = 0xFF;  // a blank that is not filled shows alike in every look

struct ShownCell {
  GlyphId glyph;
  uint8_t look;  // the colour code as the terminal shows it, or kAnyLook
};

// The terminal's current look besides the codes' own.
constexpr int kPlainLook = kLooks;        // just after plain
constexpr int kUnknownLook = kLooks + 1;  // anything may be set

enum class CursorState : uint8_t { unknown, shown, hidden };

struct FrameWriter {
  const TermStrings* strings = nullptr;  // must outlive the writer
  GlyphCache glyphs;
  std::string change[kLooks + 2][kLooks];  // [from][to]: the fewest bytes to change looks
  uint8_t shownLook[kLooks] = {};          // each code as the terminal shows it: one code per look
  bool filled[kLooks] = {};                // its blank shows: a background set, reverse video
  Cell sent[kScreenRows][kScreenColumns];
  GlyphId decoded[kScreenRows][kScreenColumns];  // the glyphs of sent
  ShownCell shown[kScreenRows][kScreenColumns] = {};
  bool drawn = false;  // shown is what the terminal has; until then a frame repaints
  int row = -1;        // the terminal's cursor, 0-based; -1 when not known
  int column = -1;
  int look = kUnknownLook;
  CursorState cursor = CursorState::unknown;
};

// The terminal is taken to show anything at all: the first frame repaints. Its output
// processing is off, as raw mode leaves it: a line feed moves straight down.
void startFrameWriter(FrameWriter* writer, const TermStrings* strings, const Encoding* encoding);

// Appends what turns the terminal into screen: nothing for rows that did not change. The
// terminal's cursor is hidden while screen.cursorVisible is false, else it goes to the
// model's cursor (the last column while a wrap is pending).
void composeFrame(FrameWriter& writer, const Screen& screen, std::string* out);

// Appends a cleared terminal and every cell of screen: after a resize or when the terminal has
// been away (SIGCONT), or anything else may have drawn on it.
void composeRepaint(FrameWriter& writer, const Screen& screen, std::string* out);

// Appends a cleared terminal with lines (each within the terminal's width) from row 1; the next
// frame repaints. For the terminal too small to show the screen.
void composeNotice(FrameWriter& writer, const std::vector<std::string>& lines, std::string* out);

// Appends the terminal's return to the shell: plain looks, the cursor shown at column 1 of the
// row below the last one that shows anything, the last screen standing; the next frame repaints.
// Every move is absolute and every look said again: it counts on nothing the frames before left.
void composeEnd(FrameWriter& writer, std::string* out);
