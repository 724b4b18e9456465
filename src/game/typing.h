// The typing phase: lines of items, hits and misses, the score, counts and chart, until the time
// is up, 27 misses or Escape.
#pragma once

#include <string_view>

struct Game;

bool keyMatches(std::string_view typed, std::string_view expected);
void buildLine(Game& game);
void redrawLineArea(Game& game);
void typingPhase(Game& game);
