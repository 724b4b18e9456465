/*
 * Turns the 32 colour codes into the text sent for each: lookParts decides colours and attributes
 * from a code's bits, and setLooks joins the matching pieces, which must be filled in first.
 */
#include "terminal/termstrings.h"

namespace {

constexpr int kBlack = 0;
constexpr int kWhite = 7;

}  // namespace

LookParts lookParts(const TermStrings& strings, int code) {
  LookParts parts;
  int colour = code & 7;
  parts.blink = (code & 16) != 0 && !strings.blink.empty();
  if (!strings.hasColours) {
    parts.reverse = (code & 8) != 0 && !strings.reverse.empty();
    return parts;
  }
  // Code 12 (8 + 4) gives 0 on 4; code 4 gives 4 on the default background.
  if (code & 8) {
    parts.foreground = kBlack;
    parts.background = colour;
  } else if (colour != kWhite) {
    parts.foreground = colour;
  }
  // Fills only the sides still unset: code 7 becomes 7 on 0.
  if (strings.defaultColours.empty()) {
    if (parts.foreground == kDefaultColour) parts.foreground = kWhite;
    if (parts.background == kDefaultColour) parts.background = kBlack;
  }
  return parts;
}

void setLooks(TermStrings* strings) {
  for (int code = 0; code < 32; ++code) {
    LookParts parts = lookParts(*strings, code);
    std::string& look = strings->look[code];
    look.clear();
    if (parts.foreground != kDefaultColour) look += strings->foreground[parts.foreground];
    if (parts.background != kDefaultColour) look += strings->background[parts.background];
    if (parts.reverse) look += strings->reverse;
    if (parts.blink) look += strings->blink;
  }
}
