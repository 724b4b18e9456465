#include "console/curses_colour.h"

namespace {

// Code MOD 8 -> curses colour; the PC orders blue, red, green as bits, the terminal red, green,
// blue.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kReverse = 8;
constexpr int kBlink = 16;

// Codes 0-15 get pairs 1-16. Colour 7 does not use pair 0, although both are the terminal's
// default colours: curses follows every change to pair 0 without attributes with a full
// attribute reset, bytes for nothing.
short pairOf(int code) { return static_cast<short>((code & 15) + 1); }

}  // namespace

CellLook lookOf(int code) {
  short colour = kCursesColour[code & 7];
  bool blink = (code & kBlink) != 0;
  if (code & kReverse) return {COLOR_BLACK, colour, blink};
  if ((code & 7) == 7) return {kDefaultColour, kDefaultColour, blink};
  return {colour, kDefaultColour, blink};
}

void setupColourPairs(bool defaultColours) {
  for (int code = 0; code < 16; ++code) {
    CellLook look = lookOf(code);
    short foreground = look.foreground, background = look.background;
    if (!defaultColours) {
      if (foreground == kDefaultColour) foreground = COLOR_WHITE;
      if (background == kDefaultColour) background = COLOR_BLACK;
    }
    init_pair(pairOf(code), foreground, background);
  }
}

void cellAttributes(int code, bool hasColours, attr_t* attrs, short* pair) {
  *attrs = (code & kBlink) ? A_BLINK : A_NORMAL;
  if (hasColours) {
    *pair = pairOf(code);
  } else {
    *pair = 0;
    if (code & kReverse) *attrs |= A_REVERSE;
  }
}
