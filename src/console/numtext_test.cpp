/*
 * Checks the number texts by comparing whole strings, spaces included, so padding, sign place and
 * rounding are all pinned down. Tables of pattern cases go through expectPatterns, which calls
 * formatValues and so formatPattern. The form that reads a pattern once is instead compared with
 * formatPattern's own result, so the fixed texts in the tables are what anchors both. The plain
 * forms have tables of their own.
 */
#include "console/numtext.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// The values are doubles, so a number written with an f is rounded to a single first and then
// widened exactly: 2.675f and 2.675 are two different inputs.
struct PatternCase {
  const char* pattern;
  std::vector<double> values;  // up to two
  const char* text;
};

// An initializer_list cannot be made from a vector's run-time length, so each length has its own
// call. A case with three or more values would fall through to the last line and be formatted as
// if it had none.
std::string formatValues(const PatternCase& c) {
  if (c.values.size() == 1) return formatPattern(c.pattern, {c.values[0]});
  if (c.values.size() == 2) return formatPattern(c.pattern, {c.values[0], c.values[1]});
  return formatPattern(c.pattern, {});
}

void expectPatterns(const std::vector<PatternCase>& cases) {
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A failed row does not stop the ones after it. The first value is printed because many rows
    // share a pattern, and the test for empty keeps values[0] from being read where there is none.
    EXPECT_EQ(formatValues(c), c.text) << (c.values.empty() ? 0.0 : c.values[0]);
  }
}

// An underscore is dropped and the character after it is written as it is, so "_%" gives "%". In
// "#####.#", 66.66667 rounds to 66.7 and gets three spaces to fill seven characters.
TEST(NumTextTest, PatternsOfTheProgram) {
  expectPatterns({
      {"##", {7}, " 7"},
      {"##", {12}, "12"},
      {"##", {100}, "%100"},
      {"####  MISS:####  ", {85, 3}, "  85  MISS:   3  "},
      {"#####.#(###.#)/min", {66.66667f, 120.5}, "   66.7(120.5)/min"},
      {"GAME OVER_!  SCORE:####  MISS-RATE:###.#_%", {82, 3.409091f},
       "GAME OVER!  SCORE:  82  MISS-RATE:  3.4%"},
      {"##:", {5}, " 5:"},
      {"###   ", {2}, "  2   "},
      {"  ####.##", {123.456f}, "   123.46"},
      {"     ####.##", {98.5}, "       98.50"},
      {"      ####", {150}, "       150"},
      {"       ###.##_%", {4.5}, "         4.50%"},
  });
}

// A minus sign uses up one integer position: -123 just fits "####", while -1234 needs five
// characters and gets the "%" in front. The sign stays even where the digits round to zero.
TEST(NumTextTest, SignsZerosAndOverflow) {
  expectPatterns({
      {"####", {0}, "   0"},
      {"####", {-12}, " -12"},
      {"####", {-123}, "-123"},
      {"####", {-1234}, "%-1234"},
      {"####", {12345}, "%12345"},
      {"###.##", {0}, "  0.00"},
      {"###.##", {100}, "100.00"},
      {"###.##", {0.004f}, "  0.00"},
      {"###.#", {999.96f}, "%1000.0"},  // overflow is decided after rounding
      {"#####.#", {-10.25}, "  -10.3"},
      {"###.#", {-0.04f}, " -0.0"},
      {"###.#", {-0.06f}, " -0.1"},
      {"#.#", {-0.04f}, "-.0"},  // no position left for the zero
      {"#", {-0.4f}, "-"},
      {"#", {-1}, "%-1"},
      {"##", {99.5}, "%100"},
      {"###", {1234567}, "%1234567"},  // four over: still written out
  });
}

// Scaling in floating point would fail here: 2.675 * 100 comes out as exactly 267.5 and would
// round to 2.68, though the double itself lies below 2.675. The value 18446744073709551616 is
// 2^64, one more than an unsigned 64-bit integer holds.
TEST(NumTextTest, RoundingWorksFromTheExactValue) {
  expectPatterns({
      {"#.##", {0.125}, "0.13"},
      {"#.##", {2.675f}, "2.67"},  // the single lies just below 2.675
      {"#.##", {2.675}, "2.67"},
      {"#", {0.5}, "1"},
      {"#", {1.5}, "2"},
      {"#", {2.5}, "3"},
      {"#", {-2.5}, "%-3"},
      {"##", {-2.5}, "-3"},
      {"#.#", {0.25}, "0.3"},
      {"#.#", {0.35f}, "0.3"},  // 0.3499999940...
      {"#.#", {0.15}, "0.1"},   // 0.1499999999999999944...
      {"##.##", {0.005}, " 0.01"},  // 0.005000000000000000104...
      {"##.##", {0.005f}, " 0.00"},  // 0.004999999888...
      {"####.##", {1e-300}, "   0.00"},
      {"#.##", {5e-324}, "0.00"},  // a subnormal
      {"#.###################", {0.1}, "0.1000000000000000056"},
      {"#.####################", {0.1}, "0.10000000000000000555"},
      {"####################", {18446744073709551616.0}, "18446744073709551616"},
      {"#####################.#", {1e20}, "100000000000000000000.0"},
  });
}

// More than four characters too wide: the significant digits in exponential form.
TEST(NumTextTest, FarTooWideForTheFieldGoesExponential) {
  // The sign and decimals count towards the width: 123456.75 takes nine characters against the
  // four of "#.##", five too many, and its eighth digit is then a tie that rounds up. Trailing
  // zeros of the seven digits are dropped, so 99999995 becomes 1E+08.
  expectPatterns({
      {"##", {1234567}, "%1.234567E+06"},
      {"####.##", {123456789}, "%1.234568E+08"},
      {"#", {-123456}, "%-1.23456E+05"},
      {"####", {1e20}, "%1E+20"},
      {"##.#", {1e300}, "%1E+300"},
      {"##.#", {-1.7976931348623157e308}, "%-1.797693E+308"},
      // Ranks from ten million on: whole numbers, rounded at the seventh digit.
      {"###", {10000000}, "%1E+07"},
      {"###", {12345675}, "%1.234568E+07"},  // an exact tie, away from zero
      {"###", {12345674}, "%1.234567E+07"},
      {"###", {99999995}, "%1E+08"},  // the carry moves the exponent
      {"###", {4294967295.0}, "%4.294967E+09"},
      {"#.##", {123456.75f}, "%1.234568E+05"},
      {"#", {1e-300 + 123456}, "%1.23456E+05"},
  });
}

// A pattern read once writes what formatPattern makes of it, fields, literals and the start
// again after the last field included.
TEST(NumTextTest, PatternReadOnceWritesTheSameText) {
  struct Case {
    const char* pattern;
    std::vector<double> values;
  } cases[] = {
      {"  ####.##     ####.##      ####       ###.##_%", {61.666668f, -5.5f, 70, 10.638298f}},
      {"  ####.##     ####.##      ####       ###.##_%", {1e30, 0, -32768, 100}},
      {"###   ", {4294967295.0}},
      {"##:", {5, 6, 7}},
      {"####  MISS:####  ", {85}},
      {"[##]", {}},
      {"_#__##", {7, 8}},
      {"none", {1, 2}},
      {"at_", {}},
      {"##.", {3.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    NumberPattern pattern = readPattern(c.pattern);
    // The room is exactly what longestPatternText asks for, with nothing added, so the bound
    // itself is tested. It depends on the number of values, which must match the call below.
    std::string text(longestPatternText(pattern, c.values.size()), '\0');
    char* end = text.data();
    std::string expected;
    switch (c.values.size()) {
      case 0:
        end = putPattern(end, pattern, {});
        expected = formatPattern(c.pattern, {});
        break;
      case 1:
        end = putPattern(end, pattern, {c.values[0]});
        expected = formatPattern(c.pattern, {c.values[0]});
        break;
      case 2:
        end = putPattern(end, pattern, {c.values[0], c.values[1]});
        expected = formatPattern(c.pattern, {c.values[0], c.values[1]});
        break;
      case 3:
        end = putPattern(end, pattern, {c.values[0], c.values[1], c.values[2]});
        expected = formatPattern(c.pattern, {c.values[0], c.values[1], c.values[2]});
        break;
      // Takes the rows of four values. A longer row would land here too and lose its extra values
      // without a failure.
      default:
        end = putPattern(end, pattern, {c.values[0], c.values[1], c.values[2], c.values[3]});
        expected = formatPattern(c.pattern, {c.values[0], c.values[1], c.values[2], c.values[3]});
        break;
    }
    // Being an ASSERT, this ends the whole test at the first text that runs past its room, before
    // the comparison reads it.
    ASSERT_LE(end - text.data(), static_cast<long>(text.size()));
    // Only the part up to end is compared, since the buffer may be longer than the text.
    EXPECT_EQ(std::string(text.data(), end), expected);
  }
}

// Output stops at the first field that has no value, but the literal before that field is still
// written: one value gives "  85  MISS:". A pattern without fields is written once and its values
// are ignored, rather than started again for each.
TEST(NumTextTest, ScanningThePattern) {
  expectPatterns({
      {"##:", {5, 6}, " 5: 6:"},  // a number past the last field starts the pattern again
      {"####  MISS:####  ", {85}, "  85  MISS:"},
      {"[##]", {}, "["},
      {"_#__##", {7}, "#_ 7"},
      {"##.", {3}, " 3."},  // a point without decimals after it is a literal
      {"at_", {1}, "at"},
      {"none", {1}, "none"},
  });
}

// The first character is the sign's place, a space for zero and above, and a space always follows.
// LONG_MIN is here because its magnitude does not fit in a long; the expected text takes long to
// be 64 bits wide.
TEST(NumTextTest, PlainIntegers) {
  struct Case {
    long value;
    const char* text;
  } cases[] = {
      {42, " 42 "},
      {-7, "-7 "},
      {0, " 0 "},
      {32767, " 32767 "},
      {-32768, "-32768 "},
      {LONG_MIN, "-9223372036854775808 "},
      {LONG_MAX, " 9223372036854775807 "},
      {9, " 9 "},
      {10, " 10 "},
      {99, " 99 "},
      {100, " 100 "},
      {-1000000000, "-1000000000 "},
  };
  for (const Case& c : cases) EXPECT_EQ(plainInt(c.value), c.text);
}

// Small values stay in plain form while seven decimals can hold them: .0012345 does, but
// 0.00123456 needs eight and goes exponential. Unlike in the patterns, minus zero loses its sign.
// The ties 1234568.5 and 2^-11 would end in 8 and 2 if halves went to the even digit.
TEST(NumTextTest, PlainSingles) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {3.5f, " 3.5 "},
      {0.25f, " .25 "},
      {-0.25f, "-.25 "},
      {250, " 250 "},
      {88.66666f, " 88.66666 "},
      {12345678, " 1.234568E+07 "},
      {0.00000012f, " 1.2E-07 "},
      {0, " 0 "},
      {-0.0f, " 0 "},
      {1234567, " 1234567 "},
      {1234500, " 1234500 "},
      {10000000, " 1E+07 "},
      {0.0000001f, " .0000001 "},
      {0.0012345f, " .0012345 "},
      {0.00123456f, " 1.23456E-03 "},
      {-3.5f, "-3.5 "},
      {1234568.5f, " 1234569 "},           // an exact tie, away from zero
      {0.00048828125f, " 4.882813E-04 "},  // 2^-11, a tie in the eighth digit
      {1.99999988f, " 2 "},                // rounding carries through the nines
      {1e11f, " 1E+11 "},                  // 99999997952: the carry moves the exponent
      {1e-45f, " 1.401298E-45 "},
      {3.4028235e38f, " 3.402823E+38 "},
      {1.17549435e-38f, " 1.175494E-38 "},  // the smallest normal single
      {41.666668f, " 41.66667 "},           // 41.66666793...: a third, as averages are
      {-1234567.5f, "-1234568 "},           // a tie of a negative value, away from zero
      {16777215, " 1.677722E+07 "},
  };
  for (const Case& c : cases) EXPECT_EQ(plainSingle(c.value), c.text) << c.value;
}

}  // namespace
