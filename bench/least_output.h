// The least output: the fewest bytes an xterm needs to turn one screen, as the tests' terminal
// model reads it, into another. The yardstick the frames of the program and of its peers are
// measured against.
#pragma once

struct VtScreen;

// Each changed cell written once, in reading order, reached by the cheapest move (absolute, row
// or column address, relative, carriage return and line feed, or writing the unchanged cells
// between); ECMA-48's shortest attribute change for each change of look; the cursor put where
// it ends only while it shows. A blank counts only where the colour it fills with changes.
int leastOutput(const VtScreen& before, const VtScreen& after);

// A cursor place, 0-based; a column one past the last is a wrap pending there.
struct VtPlace {
  int row = 0;
  int column = 0;
  bool operator==(const VtPlace&) const = default;
};

// The bytes of xterm's cheapest move from one place to another on a screen so many columns wide.
int moveCost(VtPlace from, VtPlace to, int columns);
