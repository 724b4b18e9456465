// Shift-JIS read byte by byte: which bytes open a double-byte character, so that the byte after
// one is never taken for a character of its own.
#pragma once

inline bool isLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
