// Numbers as text: the plain form of the player list and the "#" field patterns of the screens
// and the ranking file, both rounding halves away from zero from the exact value, by integer
// arithmetic of our own.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// " 42 ", "-7 ".
std::string plainInt(long value);
// Seven significant digits: " 3.5 ", " .25 ", " 1.234568E+07 ".
std::string plainSingle(float value);

// Fills the fields of pattern with the values in order. A value is an integer or the exact value
// of a single, so double carries either without loss.
std::string formatPattern(std::string_view pattern, std::initializer_list<double> values);

// The same forms written at out, for text made many times over: each returns the end of what it
// wrote, and needs kLongestPlainText bytes of room at out.
constexpr size_t kLongestPlainText = 40;
char* putPlainInt(char* out, long value);
char* putPlainSingle(char* out, float value);

// One numeric field: integerPositions "#", and where point is set a "." and decimals "#" more.
struct NumberField {
  int integerPositions = 0;
  int decimals = 0;
  bool point = false;
};

// A pattern read once: its literal pieces, one before each field and one after the last, and its
// fields.
struct NumberPattern {
  std::string literals;             // the pieces one after another, then room to read ahead
  std::vector<size_t> literalEnds;  // fields.size() + 1 of them
  std::vector<NumberField> fields;
};
NumberPattern readPattern(std::string_view pattern);
// What formatPattern makes of the pattern and values, written at out; returns its end. It may
// write ahead of the end, within the room it needs: longestPatternText(pattern, values.size())
// bytes at out.
char* putPattern(char* out, const NumberPattern& pattern, std::initializer_list<double> values);
size_t longestPatternText(const NumberPattern& pattern, size_t valueCount);
