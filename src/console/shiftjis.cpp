/*
 * Each function walks from the front by characterLength, since a byte such as 0x82 can be a lead
 * byte or a second byte, depending on what precedes it.
 */
#include "console/shiftjis.h"

namespace {

// The full-width letters a-z and A-Z: 0x82 then 0x81-0x9A and 0x60-0x79.
constexpr unsigned char kFullWidthLead = 0x82;
constexpr unsigned char kFullWidthSmallA = 0x81;
constexpr unsigned char kFullWidthSmallZ = 0x9A;
// 0x81 - 0x21 = 0x60 and 0x9A - 0x21 = 0x79, so one subtraction serves the whole range.
constexpr unsigned char kFullWidthCaseStep = 0x21;

}  // namespace

std::size_t lastCharacterStart(std::string_view text) {
  std::size_t last = 0;
  for (std::size_t at = 0; at < text.size(); at += characterLength(text, at)) last = at;
  return last;
}

std::string upperCased(std::string_view text, bool fullWidthLetters) {
  std::string upper(text);
  // Changing letters in place keeps the walk in step, as no change alters a character's length.
  for (std::size_t at = 0; at < upper.size(); at += characterLength(upper, at)) {
    unsigned char c = static_cast<unsigned char>(upper[at]);
    if (characterLength(upper, at) == 2) {
      unsigned char second = static_cast<unsigned char>(upper[at + 1]);
      if (fullWidthLetters && c == kFullWidthLead && second >= kFullWidthSmallA &&
          second <= kFullWidthSmallZ)
        upper[at + 1] = static_cast<char>(second - kFullWidthCaseStep);
    } else if (c >= 'a' && c <= 'z') {
      upper[at] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

std::string_view withoutTrailingBlanks(std::string_view text, bool fullWidthSpaces) {
  std::size_t end = 0;  // just after the last character that is no blank
  for (std::size_t at = 0; at < text.size(); at += characterLength(text, at)) {
    bool blank = text[at] == ' ' || (fullWidthSpaces && isFullWidthSpace(text, at));
    // Inner blanks survive because a later character moves end past them: "A B " gives 1, then 3.
    // All blanks leave 0.
    if (!blank) end = at + characterLength(text, at);
  }
  return text.substr(0, end);
}
