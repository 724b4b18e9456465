// The bytes a terminal has sent and not yet handed up as keys: a whole key is taken at once, an
// unfinished escape sequence once nothing has completed it for the escape delay, when it is a
// key of its own (a lone Escape, most often).
#pragma once

#include "terminal/wall.h"

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/keydecode.h"

// Long enough for an escape sequence to arrive whole, short enough for Escape to feel instant.
inline constexpr double kEscapeDelay = 0.025;

struct KeyInput {
  KeyDecoder decoder;
  std::string bytes;  // arrived, not yet taken
  double since = 0;   // the steady instant since which the first of them waits
};

void addInput(KeyInput* input, const char* bytes, std::size_t size, double now);
// Takes the first key off the bytes and appends it to keys when it is whole, or unfinished and
// its escape delay over at now; false when it is neither.
bool popKey(KeyInput* input, double now, std::vector<std::string>* keys);
// Appends every key popKey would take, in order.
void popKeys(KeyInput* input, double now, std::vector<std::string>* keys);
// The instant at which the unfinished rest becomes a key of its own; kForever when nothing waits.
double unfinishedUntil(const KeyInput& input);
