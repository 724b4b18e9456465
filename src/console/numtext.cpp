#include "console/numtext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Both forms round halves away from zero from the exact binary value, where printf and to_chars
// round exact ties to even. A double is m * 2^e, so every rounding here is done on exact
// integers: 64 or 128 bits wide for every value the program meets, and a long integer of our own
// for the rest (huge values, tiny ones, many decimals).

namespace {

using u128 = unsigned __int128;

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kPowersOfTen[20] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull,
                                       100000000000000000ull,
                                       1000000000000000000ull,
                                       10000000000000000000ull};

// 5^0 to 5^55, the powers of five below 2^128.
constexpr int kLargestPowerOfFive = 55;
struct PowersOfFive {
  u128 value[kLargestPowerOfFive + 1];
  constexpr PowersOfFive() : value() {
    value[0] = 1;
    for (int i = 1; i <= kLargestPowerOfFive; ++i) value[i] = value[i - 1] * 5;
  }
};
constexpr PowersOfFive kPowersOfFive;

constexpr int kSignificantDigits = 7;
constexpr uint64_t kSevenDigitsLow = 1000000, kSevenDigitsHigh = 10000000;

int bitLength(uint64_t value) {
  return 64 - std::countl_zero(value);
}

int bitLength(u128 value) {
  uint64_t high = static_cast<uint64_t>(value >> 64);
  return high != 0 ? 64 + bitLength(high) : bitLength(static_cast<uint64_t>(value));
}

// Decimal digits of value, at least one.
int decimalLength(uint64_t value) {
  if (value < 10) return 1;
  int guess = bitLength(value | 1) * 1233 >> 12;  // floor(log10(2^bits)), one short at most
  return guess + (value >= kPowersOfTen[guess] ? 1 : 0);
}

// Exactly count digits of value at out, with zeros in front.
void putFixedDigits(char* out, uint64_t value, int count) {
  char* at = out + count;
  for (; count >= 2; count -= 2) {
    at -= 2;
    std::memcpy(at, kDigitPairs + value % 100 * 2, 2);
    value /= 100;
  }
  if (count == 1) *--at = static_cast<char>('0' + value % 10);
}

// Text is copied and filled 16 bytes at a time, for the short pieces of a number text: a copy
// reads up to 15 bytes past its source and writes up to 15 past its end, so sources have that
// much room after them and the room an output needs counts it.
constexpr int kAhead = 16;
const char kBlanks[kAhead + 1] = "                ";
const char kZeros[kAhead + 1] = "0000000000000000";

// One 16-byte move for the short pieces, which are nearly all; the compiler makes a call of the
// loop for the rest.
char* copyAhead(char* out, const char* text, int size) {
  if (size <= kAhead) {
    std::memcpy(out, text, kAhead);
  } else {
    for (int i = 0; i < size; i += kAhead) std::memcpy(out + i, text + i, kAhead);
  }
  return out + std::max(size, 0);
}

char* fillAhead(char* out, int count, const char* sixteen = kBlanks) {
  if (count <= kAhead) {
    std::memcpy(out, sixteen, kAhead);
  } else {
    for (int i = 0; i < count; i += kAhead) std::memcpy(out + i, sixteen, kAhead);
  }
  return out + std::max(count, 0);
}

// The decimal digits of a 128-bit value at out, no leading zeros (none for zero); returns how
// many, at most 39.
int putWideDigits(char* out, u128 value) {
  if (value >> 64 == 0) {
    uint64_t small = static_cast<uint64_t>(value);
    int length = small == 0 ? 0 : decimalLength(small);
    putFixedDigits(out, small, length);
    return length;
  }
  // The high part, then 19 digits padded with zeros.
  int length = putWideDigits(out, value / kPowersOfTen[19]);
  putFixedDigits(out + length, static_cast<uint64_t>(value % kPowersOfTen[19]), 19);
  return length + 19;
}

// magnitude = mantissa * 2^exponent exactly, mantissa below 2^53. Read from the bits: frexp and
// ldexp took a sixth of the time of a ranking line.
void splitDouble(double magnitude, uint64_t* mantissa, int* exponent) {
  uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  int biased = static_cast<int>(bits >> 52 & 0x7ff);
  *mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) *mantissa |= uint64_t{1} << 52;  // a subnormal has no hidden bit
  *exponent = (biased != 0 ? biased : 1) - 1075;
}

// A long integer, 32 bits a limb, the least significant first.
using Limbs = std::vector<uint32_t>;

void multiplyLimbs(Limbs& limbs, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : limbs) {
    uint64_t product = uint64_t{limb} * factor + carry;
    limb = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
}

// Divides in place and returns the remainder.
uint32_t divideLimbs(Limbs& limbs, uint32_t divisor) {
  uint64_t rest = 0;
  for (size_t i = limbs.size(); i-- > 0;) {
    uint64_t part = rest << 32 | limbs[i];
    limbs[i] = static_cast<uint32_t>(part / divisor);
    rest = part % divisor;
  }
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  return static_cast<uint32_t>(rest);
}

// The exact decimal expansion of mantissa * 2^exponent (mantissa not zero): its digits without
// leading zeros, and how many of them stand after the point, which may be more than it has. A
// negative exponent makes it mantissa * 5^k / 10^k.
std::string exactExpansion(uint64_t mantissa, int exponent, int* fractionDigits) {
  Limbs limbs = {static_cast<uint32_t>(mantissa), static_cast<uint32_t>(mantissa >> 32)};
  *fractionDigits = 0;
  if (exponent >= 0) {
    for (int i = 0; i < exponent % 32; ++i) multiplyLimbs(limbs, 2);
    limbs.insert(limbs.begin(), exponent / 32, 0);
  } else {
    constexpr uint32_t kFivePow13 = 1220703125;
    for (int k = -exponent; k > 0; k -= 13)
      multiplyLimbs(limbs, k >= 13 ? kFivePow13 : static_cast<uint32_t>(kPowersOfFive.value[k]));
    *fractionDigits = -exponent;
  }
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  std::vector<uint32_t> groups;  // nine digits each, the least significant first
  while (!limbs.empty()) groups.push_back(divideLimbs(limbs, 1000000000));
  std::string digits;
  char group[9];
  for (size_t i = groups.size(); i-- > 0;) {
    putFixedDigits(group, groups[i], 9);
    digits.append(group, 9);
  }
  digits.erase(0, digits.find_first_not_of('0'));
  return digits;
}

// Keeps the first keep digits of an exact expansion (zeros added if it has fewer): a dropped first
// digit of 5 or more rounds up, which on exact digits is halves away from zero.
std::string roundDigitText(const std::string& digits, int keep) {
  int available = static_cast<int>(digits.size());
  std::string out = digits.substr(0, std::min(keep, available));
  if (static_cast<int>(out.size()) < keep) out.append(keep - out.size(), '0');
  if (keep < available && digits[keep] >= '5') {
    int i = keep - 1;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i >= 0)
      ++out[i];
    else
      out.insert(out.begin(), '1');
  }
  return out;
}

// round(magnitude * 10^decimals) in 64 bits, the case of every value the program meets; false
// when it does not fit them.
bool scaledWhole(double magnitude, int decimals, uint64_t* scaled) {
  if (decimals > 19) return false;
  uint64_t mantissa;
  int exponent;
  splitDouble(magnitude, &mantissa, &exponent);
  uint64_t scale = kPowersOfTen[decimals];
  if (exponent >= 0) {
    if (bitLength(mantissa) + exponent > 63) return false;
    u128 product = u128(mantissa << exponent) * scale;
    if (product >> 64 != 0) return false;
    *scaled = static_cast<uint64_t>(product);
    return true;
  }
  u128 product = u128(mantissa) * scale;
  if (product >> 64 != 0) return false;
  uint64_t exact = static_cast<uint64_t>(product);
  int shift = -exponent;
  if (shift >= 64) {
    *scaled = shift == 64 && exact >> 63 != 0 ? 1 : 0;
    return true;
  }
  *scaled = exact >> shift;
  uint64_t rest = exact - (*scaled << shift);
  if (rest >= uint64_t{1} << (shift - 1)) ++*scaled;
  return true;
}

// round(magnitude * 10^decimals) as digits without leading zeros, for the values beyond 64 bits:
// 128 bits where they do, else the exact expansion.
std::string scaledDigitText(double magnitude, int decimals) {
  uint64_t mantissa;
  int exponent;
  splitDouble(magnitude, &mantissa, &exponent);
  if (magnitude < 9.2e18 && decimals <= 19) {
    u128 scale = kPowersOfTen[decimals];
    u128 scaled;
    if (exponent >= 0) {
      scaled = (u128(mantissa) << exponent) * scale;
    } else {
      u128 exact = u128(mantissa) * scale;  // below 2^117
      int shift = -exponent;
      if (shift >= 128) {
        scaled = 0;
      } else {
        scaled = exact >> shift;
        u128 rest = exact - (scaled << shift);
        if (rest >= u128(1) << (shift - 1)) ++scaled;
      }
    }
    char digits[40];
    return std::string(digits, putWideDigits(digits, scaled));
  }
  if (mantissa == 0) return "";
  int fraction;
  std::string exact = exactExpansion(mantissa, exponent, &fraction);
  int length = static_cast<int>(exact.size());
  std::string rounded;
  if (decimals >= fraction)
    rounded = exact + std::string(decimals - fraction, '0');
  else if (int keep = length - (fraction - decimals); keep >= 0)
    rounded = roundDigitText(exact, keep);
  rounded.erase(0, rounded.find_first_not_of('0'));
  return rounded;
}

// floor(mantissa * 2^exponent * 10^power) in *whole, and whether the part cut off is a half or
// more; false when the exact arithmetic needs more than 128 bits.
bool scaledFloor(uint64_t mantissa, int exponent, int power, uint64_t* whole, bool* up) {
  u128 numerator = mantissa, denominator = 1;
  int twos = exponent + power;
  if (power >= 0) {
    if (power > kLargestPowerOfFive ||
        bitLength(numerator) + bitLength(kPowersOfFive.value[power]) > 128)
      return false;
    numerator *= kPowersOfFive.value[power];
  } else {
    if (-power > kLargestPowerOfFive) return false;
    denominator = kPowersOfFive.value[-power];
  }
  if (twos >= 0) {
    if (bitLength(numerator) + twos > 127) return false;
    numerator <<= twos;
  } else if (bitLength(denominator) - twos > 127) {
    return false;
  }
  u128 quotient, rest;
  if (power >= 0 && twos < 0) {  // a power of two: a shift
    quotient = numerator >> -twos;
    rest = numerator - (quotient << -twos);
    denominator = u128(1) << -twos;
  } else {
    if (twos < 0) denominator <<= -twos;
    quotient = numerator / denominator;
    rest = numerator - quotient * denominator;
  }
  if (quotient >> 64 != 0) return false;
  *whole = static_cast<uint64_t>(quotient);
  *up = rest >= denominator - rest;
  return true;
}

// The first seven significant digits of mantissa * 2^exponent (mantissa odd), truncated, with the
// rounding still to do; false when it needs more than 128 bits.
bool sevenDigitsScaled(uint64_t mantissa, int exponent, uint64_t* digits, bool* up,
                       int* decimalExponent) {
  int binary = bitLength(mantissa) - 1 + exponent;  // 2^binary <= value < 2^(binary + 1)
  int decimal = binary * 78913 >> 18;               // floor(binary * log10(2)), or one less
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint64_t whole;
    if (!scaledFloor(mantissa, exponent, kSignificantDigits - 1 - decimal, &whole, up))
      return false;
    if (whole < kSevenDigitsLow) {
      --decimal;
      continue;
    }
    if (whole >= kSevenDigitsHigh * 10) {
      ++decimal;
      continue;
    }
    if (whole >= kSevenDigitsHigh) {  // one digit more: the exponent was one short
      *up = whole % 10 >= 5;          // the fraction below it cannot reach the next half
      whole /= 10;
      ++decimal;
    }
    *digits = whole;
    *decimalExponent = decimal;
    return true;
  }
  return false;
}

// The first seven significant digits of magnitude (not zero), rounded: a number from 1000000 to
// 9999999, and in *exponent the decimal exponent of the first: magnitude ~ d.dddddd * 10^exponent.
uint64_t sevenDigits(double magnitude, int* decimalExponent) {
  uint64_t mantissa;
  int exponent;
  splitDouble(magnitude, &mantissa, &exponent);
  int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
  uint64_t digits;
  bool up = false;
  if (exponent >= 0 && bitLength(mantissa) + exponent <= 64) {  // a whole number
    uint64_t value = mantissa << exponent;
    int length = decimalLength(value);
    *decimalExponent = length - 1;
    if (length <= kSignificantDigits) {
      digits = value * kPowersOfTen[kSignificantDigits - length];
    } else {
      uint64_t unit = kPowersOfTen[length - kSignificantDigits];
      digits = value / unit;
      uint64_t rest = value - digits * unit;
      up = rest >= unit - rest;
    }
  } else if (!sevenDigitsScaled(mantissa, exponent, &digits, &up, decimalExponent)) {
    int fraction;
    std::string exact = exactExpansion(mantissa, exponent, &fraction);
    *decimalExponent = static_cast<int>(exact.size()) - 1 - fraction;
    std::string rounded = roundDigitText(exact, kSignificantDigits);
    if (static_cast<int>(rounded.size()) > kSignificantDigits) {  // 9.9999995 became 10.000000
      rounded.pop_back();
      ++*decimalExponent;
    }
    digits = 0;
    for (char c : rounded) digits = digits * 10 + (c - '0');
  }
  if (up && ++digits == kSevenDigitsHigh) {
    digits = kSevenDigitsLow;
    ++*decimalExponent;
  }
  return digits;
}

// Seven significant digits without their trailing zeros; *count gets how many are left.
uint64_t withoutTrailingZeros(uint64_t digits, int* count) {
  *count = kSignificantDigits;
  while (*count > 1 && digits % 10 == 0) {
    digits /= 10;
    --*count;
  }
  return digits;
}

// The last count digits of value, written from end backwards one at a time; returns what is left
// of value. (Written in place, so that no digit is read back from memory just written.)
uint64_t putLastDigits(char* end, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return value;
}

// "1.234568E+07": the count significant digits of digits, then the exponent.
char* putExponential(char* out, uint64_t digits, int count, int exponent) {
  uint64_t first = putLastDigits(out + count + 1, digits, count - 1);
  *out = static_cast<char>('0' + first);
  if (count > 1) {
    out[1] = '.';
    out += count + 1;
  } else {
    out += 1;
  }
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  int magnitude = std::abs(exponent);
  int length = magnitude >= 100 ? 3 : 2;
  putFixedDigits(out, magnitude, length);
  return out + length;
}

char* putSignificant(char* out, double magnitude) {
  int exponent, count;
  uint64_t digits = withoutTrailingZeros(sevenDigits(magnitude, &exponent), &count);
  return putExponential(out, digits, count, exponent);
}

// Only a damaged file can hold these.
const char* nonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

char* putNonFinite(char* out, double value) {
  const char* text = nonFiniteText(value);
  size_t size = std::strlen(text);
  std::memcpy(out, text, size);
  return out + size;
}

size_t longestFieldText(const NumberField& field) {
  return std::max<size_t>(16, field.integerPositions + 6 + field.decimals) + kAhead;
}

// How many characters the integer digits and the sign take beyond the field's integer positions.
int fieldExcess(const NumberField& field, bool negative, int integerDigits) {
  return integerDigits + (negative ? 1 : 0) - field.integerPositions;
}

// What comes before the integer digits when they fit or exceed the field by 1 to 4 characters:
// "%" and the sign, or the free positions as blanks, the sign, and a "0" for a value below 1
// where a position is left for it.
char* putFieldStart(char* out, bool negative, int integerDigits, int excess) {
  if (excess > 0) {
    *out++ = '%';
    if (negative) *out++ = '-';
    return out;
  }
  bool zero = integerDigits == 0 && excess < 0;
  out = fillAhead(out, -excess - (zero ? 1 : 0));
  if (negative) *out++ = '-';
  if (zero) *out++ = '0';
  return out;
}

// More than four characters too wide for the field: the significant digits in exponential form.
char* putFarTooWide(char* out, bool negative, double magnitude) {
  *out++ = '%';
  if (negative) *out++ = '-';
  return putSignificant(out, magnitude);
}

// A field whose value does not fit 64 bits, from its digits as text.
char* putWideField(char* out, const NumberField& field, double value) {
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  std::string digits = scaledDigitText(magnitude, field.decimals);
  int length = static_cast<int>(digits.size());
  int integerDigits = std::max(0, length - field.decimals);
  int excess = fieldExcess(field, negative, integerDigits);
  if (excess > 4) return putFarTooWide(out, negative, magnitude);
  out = putFieldStart(out, negative, integerDigits, excess);
  digits.append(kAhead, '0');
  out = copyAhead(out, digits.data(), integerDigits);
  if (!field.point) return out;
  *out++ = '.';
  // The fraction is the last digits, with zeros in front where the value has fewer.
  int fractionDigits = length - integerDigits;
  out = fillAhead(out, field.decimals - fractionDigits, kZeros);
  return copyAhead(out, digits.data() + integerDigits, fractionDigits);
}

// The common case: a value whose digits fit the field, written from the field's end backwards,
// so that where the field ends is known before its digits are. Nullptr, with nothing written
// before out, when they do not fit.
char* putFittingField(char* out, const NumberField& field, bool negative, uint64_t scaled) {
  int room = field.integerPositions - (negative ? 1 : 0);  // for the integer digits
  int decimals = field.decimals;
  if (room < 0 || field.integerPositions + 1 + decimals > kAhead) return nullptr;
  // The integer and the fraction apart, by constant divisors where the field is one of the
  // program's, so that their digits are two short chains of work rather than one long one.
  uint64_t integer = scaled, fraction = 0;
  switch (decimals) {
    case 0:
      break;
    case 1:
      integer = scaled / 10, fraction = scaled % 10;
      break;
    case 2:
      integer = scaled / 100, fraction = scaled % 100;
      break;
    default:
      integer = scaled / kPowersOfTen[decimals], fraction = scaled % kPowersOfTen[decimals];
      break;
  }
  if (room < 20 && integer >= kPowersOfTen[room]) return nullptr;
  std::memcpy(out, kBlanks, kAhead);
  char* at = out + field.integerPositions;
  char* end = at;
  if (field.point) {
    *at = '.';
    putFixedDigits(at + 1, fraction, decimals);
    end = at + 1 + decimals;
  }
  if (integer == 0) {
    if (room > 0) *--at = '0';  // a value below 1 shows a zero where there is room for it
  } else {
    for (; integer >= 100; integer /= 100) {
      at -= 2;
      std::memcpy(at, kDigitPairs + integer % 100 * 2, 2);
    }
    if (integer >= 10) {
      at -= 2;
      std::memcpy(at, kDigitPairs + integer * 2, 2);
    } else {
      *--at = static_cast<char>('0' + integer);
    }
  }
  if (negative) *--at = '-';
  return end;
}

char* putField(char* out, const NumberField& field, double value) {
  if (!std::isfinite(value)) {
    *out++ = '%';
    return putNonFinite(out, value);
  }
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  uint64_t scaled;
  if (!scaledWhole(magnitude, field.decimals, &scaled)) return putWideField(out, field, value);
  if (char* end = putFittingField(out, field, negative, scaled)) return end;
  int length = scaled == 0 ? 0 : decimalLength(scaled);
  int integerDigits = std::max(0, length - field.decimals);
  int excess = fieldExcess(field, negative, integerDigits);
  if (excess > 4) return putFarTooWide(out, negative, magnitude);
  out = putFieldStart(out, negative, integerDigits, excess);
  // The decimals from the end, then the point, then the integer digits.
  char* end = out + integerDigits + (field.point ? 1 + field.decimals : 0);
  scaled = putLastDigits(end, scaled, field.decimals);
  if (field.point) out[integerDigits] = '.';
  putFixedDigits(out, scaled, integerDigits);
  return end;
}

// A field starts at a "#": a run of them, then optionally "." and a further run.
size_t readField(std::string_view pattern, size_t at, NumberField* field) {
  *field = NumberField();
  while (at < pattern.size() && pattern[at] == '#') ++field->integerPositions, ++at;
  if (at + 1 < pattern.size() && pattern[at] == '.' && pattern[at + 1] == '#') {
    field->point = true;
    ++at;
    while (at < pattern.size() && pattern[at] == '#') ++field->decimals, ++at;
  }
  return at;
}

// Shows literal text from at up to the next field or the end; "_" makes the next character
// literal and is never shown itself.
size_t showLiterals(std::string_view pattern, size_t at, std::string& out) {
  while (at < pattern.size() && pattern[at] != '#') {
    if (pattern[at] == '_') {
      ++at;
      if (at == pattern.size()) break;
    }
    out += pattern[at++];
  }
  return at;
}

void appendField(std::string& out, const NumberField& field, double value) {
  size_t at = out.size();
  out.resize(at + longestFieldText(field));
  char* end = putField(out.data() + at, field, value);
  out.resize(end - out.data());
}

}  // namespace

char* putPlainInt(char* out, long value) {
  *out++ = value < 0 ? '-' : ' ';
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int length = decimalLength(magnitude);
  putFixedDigits(out, magnitude, length);
  out += length;
  *out++ = ' ';
  return out;
}

char* putPlainSingle(char* out, float value) {
  if (!std::isfinite(value)) {
    if (!(value < 0)) *out++ = ' ';
    out = putNonFinite(out, value);
    *out++ = ' ';
    return out;
  }
  if (value == 0) {
    std::memcpy(out, " 0 ", 3);
    return out + 3;
  }
  *out++ = value < 0 ? '-' : ' ';
  int exponent, count;
  uint64_t digits = withoutTrailingZeros(sevenDigits(std::fabs(double(value)), &exponent), &count);
  int placesAfterPoint = count - 1 - exponent;
  if (exponent >= kSignificantDigits || placesAfterPoint > kSignificantDigits) {
    out = putExponential(out, digits, count, exponent);
  } else if (exponent < 0) {
    *out++ = '.';
    out = fillAhead(out, -exponent - 1, kZeros);
    putFixedDigits(out, digits, count);
    out += count;
  } else if (int integerDigits = exponent + 1; count <= integerDigits) {
    putFixedDigits(out, digits, count);
    out = fillAhead(out + count, integerDigits - count, kZeros);
  } else {
    char* end = out + count + 1;
    digits = putLastDigits(end, digits, count - integerDigits);
    out[integerDigits] = '.';
    putFixedDigits(out, digits, integerDigits);
    out = end;
  }
  *out++ = ' ';
  return out;
}

std::string plainInt(long value) {
  char text[kLongestPlainText];
  return std::string(text, putPlainInt(text, value));
}

std::string plainSingle(float value) {
  char text[kLongestPlainText];
  return std::string(text, putPlainSingle(text, value));
}

std::string formatPattern(std::string_view pattern, std::initializer_list<double> values) {
  std::string out;
  out.reserve(pattern.size() + 16);
  size_t at = showLiterals(pattern, 0, out);
  if (at == pattern.size()) return out;  // no field at all: nothing to fill
  for (double value : values) {
    if (at == pattern.size()) at = showLiterals(pattern, 0, out);
    NumberField field;
    at = readField(pattern, at, &field);
    appendField(out, field, value);
    at = showLiterals(pattern, at, out);
  }
  return out;
}

NumberPattern readPattern(std::string_view pattern) {
  NumberPattern read;
  size_t at = showLiterals(pattern, 0, read.literals);
  read.literalEnds.push_back(read.literals.size());
  while (at < pattern.size()) {
    read.fields.emplace_back();
    at = readField(pattern, at, &read.fields.back());
    at = showLiterals(pattern, at, read.literals);
    read.literalEnds.push_back(read.literals.size());
  }
  read.literals.append(kAhead, ' ');
  return read;
}

char* putPattern(char* out, const NumberPattern& pattern, std::initializer_list<double> values) {
  const char* literals = pattern.literals.data();
  const size_t* ends = pattern.literalEnds.data();
  out = copyAhead(out, literals, static_cast<int>(ends[0]));
  if (pattern.fields.empty()) return out;
  size_t next = 0;
  for (double value : values) {
    if (next == pattern.fields.size()) {
      out = copyAhead(out, literals, static_cast<int>(ends[0]));
      next = 0;
    }
    out = putField(out, pattern.fields[next], value);
    out = copyAhead(out, literals + ends[next], static_cast<int>(ends[next + 1] - ends[next]));
    ++next;
  }
  return out;
}

size_t longestPatternText(const NumberPattern& pattern, size_t valueCount) {
  size_t field = 0;
  for (const NumberField& each : pattern.fields) field = std::max(field, longestFieldText(each));
  size_t literals = pattern.literalEnds.back();
  return literals + kAhead + valueCount * (literals + kAhead + field);
}
