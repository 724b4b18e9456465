// The escape sequences terminals send for keys, read by their grammar alone: CSI (Escape [,
// parameters, intermediates, a final byte), SS3 (Escape O, a final byte), the mouse and focus
// reports and paste markers, control strings (OSC, DCS, APC, PM) up to their terminator, and
// Escape before a character (Alt) or before a sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/encoding.h"

// The first key of bytes, which begin with Escape, as decodeKey reads it (keydecode.h): 0 when
// bytes could still grow into a longer key and final is false. A sequence without its final byte
// within its first 32 bytes, or cut by a byte that cannot belong to it, is one key of its own.
std::size_t decodeEscapeSequence(const Encoding& encoding, std::string_view bytes, bool final,
                                 std::string* key);

// The key of an application keypad string (Escape, O and a keypad key's letter): the digit or
// sign printed on the key, or Enter. Empty for any other bytes.
std::string keypadKeyText(std::string_view bytes);
