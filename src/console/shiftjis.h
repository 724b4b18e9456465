// Shift-JIS read character by character, the one way the command tail, sign-in and line input
// walk their bytes: a lead byte opens a double-byte character whose second byte is never a
// character of its own, so it is never a letter, a blank or a quote.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline bool isLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Bytes of the character at at: two for a lead byte with a byte after it, else one.
inline std::size_t characterLength(std::string_view text, std::size_t at) {
  return isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// Where the last character of text starts (0 for an empty text); the second byte of a pair is
// found only by reading from the front.
std::size_t lastCharacterStart(std::string_view text);

// A full-width space, the blank of two bytes, starts at at.
inline bool isFullWidthSpace(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0x81 &&
         static_cast<unsigned char>(text[at + 1]) == 0x40;
}

// text with a-z in upper case, and the full-width letters as well when fullWidthLetters.
std::string upperCased(std::string_view text, bool fullWidthLetters);

// text without its trailing spaces, and full-width spaces as well when fullWidthSpaces.
std::string_view withoutTrailingBlanks(std::string_view text, bool fullWidthSpaces);
