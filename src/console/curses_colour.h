// The colour codes as the terminal shows them: the PC's colour numbers against curses' own,
// reverse video as a cell filled with the colour and a black character, blinking as blink.
#pragma once

#include "console/curses_api.h"

constexpr short kDefaultColour = -1;  // the terminal's own foreground or background

struct CellLook {
  short foreground;
  short background;
  bool blink;
};

// Colour 7 is the console's ordinary text: the terminal's default colours.
CellLook lookOf(int code);

// Defines the colour pairs once colours have started; defaultColours says whether the terminal
// accepted its default colours (else they are white on black).
void setupColourPairs(bool defaultColours);

// The curses attributes and pair of a cell in colour code.
void cellAttributes(int code, bool hasColours, attr_t* attrs, short* pair);
