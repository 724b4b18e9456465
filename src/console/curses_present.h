// The presenter: hands curses the cells of the screen model that changed since the last
// present, and shows the last screen again on the terminal's normal screen after curses has
// given the terminal back.
#pragma once

#include "console/curses_api.h"
#include "console/screen.h"

struct Presenter {
  Cell shown[kScreenRows][kScreenColumns];  // what curses was last given
  bool repaint = true;                      // the next present draws every cell
  bool hasColours = false;
};

// Takes curses once through giving the terminal back and taking it again, right after newterm():
// until a screen has been through that, ncurses writes out every cursor move of a refresh on its
// own, several write() calls a frame; afterwards a frame leaves in one write.
void settleCursesOutput();

// Draws into window every glyph whose look changed and puts the cursor where the model has it;
// the caller refreshes.
void presentCells(Presenter& presenter, const Screen& screen, WINDOW* window);

// Rows up to the last one that shows anything; 0 for a blank screen.
int visibleRows(const Cell cells[][kScreenColumns]);

// Writes those rows to standard output in their colours through terminfo, each ending with a
// new line: for after endwin(), when the terminal's alternate screen took the curses screen away.
void printScreenLines(const Cell cells[][kScreenColumns], bool hasColours);
