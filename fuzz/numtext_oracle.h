// A second, independent reading of the number texts, for the fuzzer and the sweep: the exact
// decimal value from printf, rounded half away from zero by hand, and the program's text parsed
// back and compared digit for digit.
#pragma once

#include <string>

// An empty text when plainSingle(value) is right, otherwise what is wrong with it.
std::string checkPlainSingle(float value);
// The same for formatPattern of one field of integerPositions "#", and when point is set a "."
// and decimals "#" more.
std::string checkPatternField(int integerPositions, bool point, int decimals, double value);
