// Numbers as text: the plain form of the player list and the "#" field patterns of the screens
// and the ranking file, both rounding halves away from zero from the exact value.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// " 42 ", "-7 ".
std::string plainInt(long value);
// Seven significant digits: " 3.5 ", " .25 ", " 1.234568E+07 ".
std::string plainSingle(float value);

// Fills the fields of pattern with the values in order. A value is an integer or the exact value
// of a single, so double carries either without loss.
std::string formatPattern(std::string_view pattern, std::initializer_list<double> values);
