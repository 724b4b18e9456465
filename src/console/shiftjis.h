// Shift-JIS read byte by byte: the bytes that open a double-byte character, whose second byte is
// never a character of its own, and the full-width space, a blank of two bytes.
#pragma once

#include <cstddef>
#include <string_view>

inline bool isLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A full-width space starts at at.
inline bool isFullWidthSpace(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0x81 &&
         static_cast<unsigned char>(text[at + 1]) == 0x40;
}
