// The console's mutable state, in one place: the keys typed ahead of the program's reads. The
// keyboard alone changes it; a fresh one is a console with nothing typed.
#pragma once

#include <deque>
#include <string>
#include <vector>

struct ConsoleState {
  std::deque<std::string> typedAhead;  // arrived, not yet read, in order
  std::vector<std::string> arrived;    // what the last wait brought; kept, so a key costs no
                                       // allocation for the list
};

extern ConsoleState consoleState;
