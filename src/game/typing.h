// The typing phase: lines of items, hits and misses, the score, counts and chart, until the time
// is up, 27 misses or Escape.
#pragma once

#include <string_view>

struct Game;

// The first characters agree once each has its bit of value 32 set: letters in either case, and
// a digit or space also matches the control character 32 below it (a special key for a space).
bool keyMatches(std::string_view typed, std::string_view expected);
void buildLine(Game& game);
void redrawLineArea(Game& game);

// Phase start: no line yet, the cursor on its first character, no hit in this second.
void startTypingPhase(Game& game);
// One pass: a new line when due, at most one key, the clock step and the bonus check. False once
// the phase has ended (time up, 27 misses or Escape).
bool typingPass(Game& game);
// Phase start, then passes until the phase ends.
void typingPhase(Game& game);
