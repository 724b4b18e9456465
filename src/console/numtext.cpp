#include "console/numtext.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Both forms round halves away from zero from the exact binary value. printf and to_chars round
// exact ties to even, so the rounding here is done on exact digits: integer arithmetic for the
// values the program meets, printf's exact expansion for the rest.

namespace {

using u128 = unsigned __int128;

// A rounded magnitude as decimal digits, most significant first, no leading zeros; zero has none.
// The buffer holds any 128-bit integer; only the rare wide values need the heap.
struct Digits {
  char buffer[40];
  std::string wide;
  const char* text = buffer;
  int length = 0;
};

void appendDigits(Digits& out, uint64_t value) {
  char reversed[20];
  int count = 0;
  while (value != 0) {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  while (count > 0) out.buffer[out.length++] = reversed[--count];
}

void setDigits(Digits& out, u128 value) {
  out.length = 0;
  const uint64_t kTenPow19 = 10000000000000000000ull;
  if (value >> 64 == 0) {
    appendDigits(out, static_cast<uint64_t>(value));
    return;
  }
  // At most 39 digits: the high part, then 19 digits padded with zeros.
  u128 high = value / kTenPow19;
  uint64_t low = static_cast<uint64_t>(value % kTenPow19);
  setDigits(out, high);
  for (int i = out.length + 18; i >= out.length; --i) {
    out.buffer[i] = static_cast<char>('0' + low % 10);
    low /= 10;
  }
  out.length += 19;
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

// Keeps the first keep digits of an exact expansion (zeros added if it has fewer): a dropped first
// digit of 5 or more rounds up, which on exact digits is halves away from zero.
void roundDigitText(const char* digits, int available, int keep, std::string* out) {
  out->assign(digits, keep < available ? keep : available);
  if (static_cast<int>(out->size()) < keep) out->append(keep - out->size(), '0');
  if (keep < available && digits[keep] >= '5') {
    int i = keep - 1;
    while (i >= 0 && (*out)[i] == '9') (*out)[i--] = '0';
    if (i >= 0)
      ++(*out)[i];
    else
      out->insert(out->begin(), '1');
  }
}

// round(magnitude * 10^decimals) as digits.
void scaledDigits(double magnitude, int decimals, Digits& out) {
  uint64_t mantissa;
  int exponent;
  splitDouble(magnitude, &mantissa, &exponent);
  if (magnitude < 9.2e18 && decimals <= 19) {
    u128 scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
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
    setDigits(out, scaled);
    return;
  }
  // Rare: huge values or many decimals. With as many decimals as the value has fractional bits,
  // printf shows the exact value and rounds nothing.
  int precision = exponent < 0 ? -exponent : 0;
  if (precision < decimals + 1) precision = decimals + 1;
  std::string exact(330 + precision, '\0');
  int length = std::snprintf(exact.data(), exact.size(), "%.*f", precision, magnitude);
  exact.resize(length);
  exact.erase(exact.find('.'), 1);  // digits of magnitude * 10^precision
  std::string rounded;
  int keep = static_cast<int>(exact.size()) - (precision - decimals);
  roundDigitText(exact.data(), static_cast<int>(exact.size()), keep, &rounded);
  size_t first = rounded.find_first_not_of('0');
  out.wide = rounded.substr(first == std::string::npos ? rounded.size() : first);
  out.text = out.wide.data();
  out.length = static_cast<int>(out.wide.size());
}

// The first count significant digits of magnitude (not zero), rounded, and the decimal exponent of
// the first: magnitude ~ d.ddd * 10^exponent.
std::string significantDigits(double magnitude, int count, int* exponent) {
  uint64_t mantissa;
  int binaryExponent;
  splitDouble(magnitude, &mantissa, &binaryExponent);
  // Enough digits for the exact expansion: an integer has at most 309, m * 2^-k at most 17 + 0.7 k.
  int precision = binaryExponent >= 0 ? 310 : 19 + (-binaryExponent) * 7 / 10;
  std::string exact(precision + 16, '\0');
  int length = std::snprintf(exact.data(), exact.size(), "%.*e", precision, magnitude);
  exact.resize(length);
  size_t e = exact.find('e');
  *exponent = std::atoi(exact.c_str() + e + 1);
  exact.resize(e);
  exact.erase(1, 1);  // the point after the first digit
  std::string digits;
  roundDigitText(exact.data(), static_cast<int>(exact.size()), count, &digits);
  if (static_cast<int>(digits.size()) > count) {  // 9.9999995 became 10.000000
    digits.pop_back();
    ++*exponent;
  }
  return digits;
}

// "1.234568E+07": seven significant digits, trailing zeros dropped.
void appendExponential(std::string& out, const std::string& digits, int exponent) {
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out += tail;
}

std::string trimmedSignificant(double magnitude, int* exponent) {
  std::string digits = significantDigits(magnitude, 7, exponent);
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// Only a damaged file can hold these.
const char* nonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

struct Field {
  int integerPositions = 0;
  int decimals = 0;
  bool point = false;
};

// A field starts at a "#": a run of them, then optionally "." and a further run.
size_t readField(std::string_view pattern, size_t at, Field* field) {
  *field = Field();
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

void fillField(const Field& field, double value, std::string& out) {
  if (!std::isfinite(value)) {
    out += '%';
    out += nonFiniteText(value);
    return;
  }
  bool negative = value < 0;
  Digits digits;
  scaledDigits(std::fabs(value), field.decimals, digits);
  int integerDigits = digits.length > field.decimals ? digits.length - field.decimals : 0;
  int needed = integerDigits + (negative ? 1 : 0);
  int excess = needed - field.integerPositions;
  if (excess > 4) {
    // Far too wide for the field: the significant digits in exponential form.
    int exponent;
    std::string significant = trimmedSignificant(std::fabs(value), &exponent);
    out += '%';
    if (negative) out += '-';
    appendExponential(out, significant, exponent);
    return;
  }
  if (excess > 0) {
    out += '%';
  } else {
    int free = -excess;
    bool zero = integerDigits == 0 && free > 0;
    out.append(free - (zero ? 1 : 0), ' ');
    if (negative) out += '-';
    if (zero) out += '0';
  }
  if (excess > 0 && negative) out += '-';
  out.append(digits.text, integerDigits);
  if (!field.point) return;
  out += '.';
  // The fraction is the last digits, with zeros in front where the value has fewer.
  int fractionDigits = digits.length - integerDigits;
  out.append(field.decimals - fractionDigits, '0');
  out.append(digits.text + integerDigits, fractionDigits);
}

}  // namespace

std::string plainInt(long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%lu ", value < 0 ? '-' : ' ',
                value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value));
  return text;
}

std::string plainSingle(float value) {
  if (!std::isfinite(value)) return std::string(value < 0 ? "" : " ") + nonFiniteText(value) + " ";
  if (value == 0) return " 0 ";
  std::string out(1, value < 0 ? '-' : ' ');
  int exponent;
  std::string digits = trimmedSignificant(std::fabs(double(value)), &exponent);
  int count = static_cast<int>(digits.size());
  int placesAfterPoint = count - 1 - exponent;
  if (exponent >= 7 || placesAfterPoint > 7) {
    appendExponential(out, digits, exponent);
  } else if (exponent < 0) {
    out += '.';
    out.append(-exponent - 1, '0');
    out += digits;
  } else {
    int integerDigits = exponent + 1;
    if (count <= integerDigits) {
      out += digits;
      out.append(integerDigits - count, '0');
    } else {
      out.append(digits, 0, integerDigits);
      out += '.';
      out.append(digits, integerDigits);
    }
  }
  return out + ' ';
}

std::string formatPattern(std::string_view pattern, std::initializer_list<double> values) {
  std::string out;
  out.reserve(pattern.size() + 16);
  size_t at = showLiterals(pattern, 0, out);
  if (at == pattern.size()) return out;  // no field at all: nothing to fill
  for (double value : values) {
    if (at == pattern.size()) at = showLiterals(pattern, 0, out);
    Field field;
    at = readField(pattern, at, &field);
    fillField(field, value, out);
    at = showLiterals(pattern, at, out);
  }
  return out;
}
