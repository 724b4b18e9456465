// The number texts: plainSingle of any float and formatPattern of any field and value, checked
// against the independent reading of numtext_oracle, and any pattern at all for memory faults.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/numtext.h"
#include "numtext_oracle.h"

namespace {

void require(const std::string& problem) {
  if (problem.empty()) return;
  std::fprintf(stderr, "%s\n", problem.c_str());
  std::abort();
}

template <typename T>
T take(const uint8_t*& data, size_t& size) {
  T value{};
  size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t mode = take<uint8_t>(data, size) % 3;
  if (mode == 0) {  // a float in the plain form and in the ranking's fields
    float value = take<float>(data, size);
    require(checkPlainSingle(value));
    require(checkPatternField(4, true, 2, value));
    require(checkPatternField(3, true, 2, value));
    require(checkPatternField(4, false, 0, value));
  } else if (mode == 1) {  // one field of any shape, any double
    int integerPositions = 1 + take<uint8_t>(data, size) % 60;
    uint8_t decimals = take<uint8_t>(data, size);
    double value = take<double>(data, size);
    require(checkPatternField(integerPositions, decimals >= 128, decimals % 64, value));
  } else {  // any pattern with up to four values
    int count = take<uint8_t>(data, size) % 5;
    double v[4];
    for (int i = 0; i < count; ++i) v[i] = take<double>(data, size);
    std::string_view pattern(reinterpret_cast<const char*>(data), size);
    switch (count) {
      case 0:
        formatPattern(pattern, {});
        break;
      case 1:
        formatPattern(pattern, {v[0]});
        break;
      case 2:
        formatPattern(pattern, {v[0], v[1]});
        break;
      case 3:
        formatPattern(pattern, {v[0], v[1], v[2]});
        break;
      default:
        formatPattern(pattern, {v[0], v[1], v[2], v[3]});
        break;
    }
  }
  return 0;
}
