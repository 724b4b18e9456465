/*
 * Works out the text a number ought to give and compares it with what plainSingle and
 * formatPattern return, answering with an empty string or a description of the mismatch. Both
 * checks settle NaN and the infinities first, then exactDecimal spreads the finite magnitude into
 * its full decimal digits. Rounding is done on those characters: significant cuts to seven digits
 * for the plain and exponential forms, scaledRounded to a field's decimals. These helpers see only
 * magnitudes, so the checks put the sign back themselves.
 */
#include "numtext_oracle.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/numtext.h"

namespace {

// The exact value of a magnitude: integer digits without leading zeros, fraction digits without
// trailing zeros. A double needs at most 1074 fraction digits, a single at most 149.
struct Exact {
  std::string integer;
  std::string fraction;
};

Exact exactDecimal(double magnitude) {
  // The range test must come first, since converting a double beyond float's range is undefined.
  bool single =
      magnitude <= FLT_MAX && static_cast<double>(static_cast<float>(magnitude)) == magnitude;
  // One digit more than the longest expansion needs, so printf never has to round here.
  int digits = single ? 150 : 1075;
  // The 400 spare characters hold the up to 309 integer digits of a double, the point and the
  // terminator.
  std::string text(digits + 400, '\0');
  int length = std::snprintf(text.data(), text.size(), "%.*f", digits, magnitude);
  text.resize(length);
  size_t point = text.find('.');
  Exact exact{text.substr(0, point), text.substr(point + 1)};
  exact.integer.erase(0, exact.integer.find_first_not_of('0'));
  if (exact.integer.find_first_not_of('0') == std::string::npos) exact.integer.clear();
  // With nothing but zeros find_last_not_of gives npos, and npos + 1 is 0, so the whole text goes:
  // 3.0 leaves an empty fraction.
  exact.fraction.erase(exact.fraction.find_last_not_of('0') + 1);
  return exact;
}

// Adds one to a digit text, growing it on a carry out of the first digit.
void increment(std::string& digits) {
  // Signed, so that the loop can run past the first digit to -1: "999" becomes "000" and then
  // "1000", and an empty text becomes "1".
  int i = static_cast<int>(digits.size()) - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0)
    ++digits[i];
  else
    digits.insert(digits.begin(), '1');
}

std::string stripLeadingZeros(std::string digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

std::string stripTrailingZeros(std::string digits) {
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// round(magnitude * 10^decimals), halves away from zero, as digits without leading zeros.
std::string scaledRounded(const Exact& exact, int decimals) {
  std::string fraction = exact.fraction;
  // One digit decides because the expansion is exact: 0.125 at 2 decimals has '5' at index 2, so
  // "12" becomes "13".
  bool up = static_cast<int>(fraction.size()) > decimals && fraction[decimals] >= '5';
  fraction.resize(decimals, '0');
  std::string digits = exact.integer + fraction;
  if (up) increment(digits);
  return stripLeadingZeros(digits);
}

// Seven significant digits, halves away from zero, trailing zeros dropped, with the decimal
// exponent of the first: value ~ d.dddddd * 10^exponent. Also tells whether it was an exact tie.
struct Significant {
  std::string digits;
  int exponent = 0;
  bool tie = false;
};

Significant significant(const Exact& exact) {
  Significant result;
  std::string all;
  if (!exact.integer.empty()) {
    all = exact.integer + exact.fraction;
    result.exponent = static_cast<int>(exact.integer.size()) - 1;
  } else {
    size_t first = exact.fraction.find_first_not_of('0');
    // Needs a magnitude other than zero: without a nonzero digit first would be npos and substr
    // would throw.
    all = exact.fraction.substr(first);
    // 0.05 has the fraction "05", so first is 1 and the exponent -2.
    result.exponent = -static_cast<int>(first) - 1;
  }
  std::string kept = all.substr(0, 7);
  kept.resize(7, '0');
  if (all.size() > 7 && all[7] >= '5') {
    result.tie = all[7] == '5' && all.find_first_not_of('0', 8) == std::string::npos;
    increment(kept);
    // Only a carry out of seven nines gets here: 99999995 keeps "9999999", which grows to
    // "10000000"; dropping the last zero moves the exponent from 7 to 8.
    if (kept.size() > 7) {
      kept.pop_back();
      ++result.exponent;
    }
  }
  result.digits = stripTrailingZeros(kept);
  return result;
}

// "1.234568E+07" as digits and exponent; false when the text is not of that form.
bool parseExponential(const std::string& text, Significant* out) {
  size_t e = text.find('E');
  if (e == std::string::npos || e == 0 || e + 4 > text.size()) return false;
  std::string mantissa = text.substr(0, e);
  if (mantissa.size() == 2 || (mantissa.size() > 2 && mantissa[1] != '.')) return false;
  std::string digits = mantissa.substr(0, 1) + (mantissa.size() > 2 ? mantissa.substr(2) : "");
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') return false;
  if (digits.size() > 1 && digits.back() == '0') return false;  // trailing zeros are dropped
  char sign = text[e + 1];
  std::string power = text.substr(e + 2);
  if ((sign != '+' && sign != '-') || power.size() < 2 ||
      power.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out->digits = digits;
  out->exponent = std::atoi(power.c_str()) * (sign == '-' ? -1 : 1);
  return true;
}

std::string describe(const std::string& what, double value, const std::string& text,
                     const std::string& expected) {
  char number[64];
  std::snprintf(number, sizeof number, "%.17g (%a)", value, value);
  return what + " of " + number + " gave [" + text + "], expected " + expected;
}

std::string exponentialText(const Significant& s) {
  std::string text = s.digits.substr(0, 1);
  if (s.digits.size() > 1) text += "." + s.digits.substr(1);
  char tail[16];
  // At least two exponent digits, but three where a double needs them, as in E+100.
  std::snprintf(tail, sizeof tail, "E%c%02d", s.exponent < 0 ? '-' : '+', std::abs(s.exponent));
  return text + tail;
}

}  // namespace

std::string checkPlainSingle(float value) {
  std::string text = plainSingle(value);
  if (std::isnan(value)) return text == " NaN " ? "" : describe("plainSingle", value, text, "NaN");
  if (std::isinf(value)) {
    std::string expected = value < 0 ? "-Inf " : " Inf ";
    return text == expected ? "" : describe("plainSingle", value, text, expected);
  }
  // Negative zero compares equal too and must also give " 0 "; returning here keeps zero away from
  // significant.
  if (value == 0) return text == " 0 " ? "" : describe("plainSingle", value, text, " 0 ");

  Exact exact = exactDecimal(std::fabs(double(value)));
  Significant want = significant(exact);
  int count = static_cast<int>(want.digits.size());
  // count - 1 - exponent is the number of decimals the plain form would need: seven digits from
  // 0.1234567 need 7 and stay plain, from 0.01234567 they need 8 and go exponential.
  bool exponential = want.exponent >= 7 || count - 1 - want.exponent > 7;
  std::string body;
  if (exponential) {
    body = exponentialText(want);
  } else if (want.exponent < 0) {
    body = "." + std::string(-want.exponent - 1, '0') + want.digits;
  } else if (count <= want.exponent + 1) {
    body = want.digits + std::string(want.exponent + 1 - count, '0');
  } else {
    body = want.digits.substr(0, want.exponent + 1) + "." + want.digits.substr(want.exponent + 1);
  }
  std::string expected = (value < 0 ? "-" : " ") + body + " ";
  if (text != expected) return describe("plainSingle", value, text, "[" + expected + "]");

  // printf rounds exact ties to even: apart from those it must agree on the digits.
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.6E", std::fabs(double(value)));
  Significant fromPrintf;
  std::string trimmed = printed;
  size_t e = trimmed.find('E');
  // parseExponential refuses trailing zeros and a bare point, so "1.000000" is cut to "1." and
  // then to "1".
  std::string mantissa = stripTrailingZeros(trimmed.substr(0, e));
  if (mantissa.back() == '.') mantissa.pop_back();
  if (!parseExponential(mantissa + trimmed.substr(e), &fromPrintf))
    return std::string("printf gave an unexpected form: ") + printed;
  if (!want.tie && (fromPrintf.digits != want.digits || fromPrintf.exponent != want.exponent))
    return describe("the hand rounding", value, exponentialText(want), printed);
  return "";
}

std::string checkPatternField(int integerPositions, bool point, int decimals, double value) {
  std::string pattern(integerPositions, '#');
  if (point) pattern += "." + std::string(decimals, '#');
  std::string text = formatPattern(pattern, {value});
  std::string what = "formatPattern \"" + pattern + "\"";
  // A point without a "#" after it is no part of the field but literal text after it.
  std::string literal = point && decimals == 0 ? "." : "";
  if (!literal.empty()) point = false;
  if (!point) decimals = 0;
  if (std::isnan(value))
    return text == "%NaN" + literal ? "" : describe(what, value, text, "%NaN" + literal);
  if (std::isinf(value)) {
    std::string expected = (value < 0 ? "%-Inf" : "%Inf") + literal;
    return text == expected ? "" : describe(what, value, text, expected);
  }

  // Taken from the value before rounding, so -0.001 in "##.##" keeps its sign and gives "-0.00".
  bool negative = value < 0;
  Exact exact = exactDecimal(std::fabs(value));
  std::string scaled = scaledRounded(exact, decimals);
  // Counted after rounding, so a carry widens the number: 9.999 at 2 decimals is "1000", two
  // integer digits. For 0.05 the scaled text is just "5", hence the floor at 0.
  int integerDigits = std::max(0, static_cast<int>(scaled.size()) - decimals);
  // The minus sign takes up one of the integer positions.
  int excess = integerDigits + (negative ? 1 : 0) - integerPositions;
  std::string sign = negative ? "-" : "";
  std::string expected;
  // More than four positions over switches to the exponential form: 1234567 in "##" is five over
  // and gives "%1.234567E+06".
  if (excess > 4) {
    expected = "%" + sign + exponentialText(significant(exact));
  } else {
    // Restores the zeros scaledRounded stripped, so that the split below finds all the decimals:
    // "5" at 2 decimals becomes "05".
    std::string padded =
        std::string(std::max(0, decimals - static_cast<int>(scaled.size())), '0') + scaled;
    std::string integer = padded.substr(0, padded.size() - decimals);
    std::string fraction = padded.substr(padded.size() - decimals);
    if (excess > 0) {
      expected = "%" + sign + integer;
    } else {
      int free = -excess;
      // The zero before the point appears only where a position is free: 0.05 in "##.##" gives "
      // 0.05", while -0.05 in "#.##" has its one position taken by the sign and gives "-.05".
      bool zero = integer.empty() && free > 0;
      expected = std::string(free - (zero ? 1 : 0), ' ') + sign + (zero ? "0" : "") + integer;
    }
    if (point) expected += "." + fraction;
  }
  expected += literal;
  return text == expected ? "" : describe(what, value, text, "[" + expected + "]");
}
