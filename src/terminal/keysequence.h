// The escape sequences terminals send for keys, read by their grammar alone (CSI, SS3, mouse and
// focus reports, paste markers, control strings, Alt): each is one key, the special key or the
// character that an application keypad key types.
#pragma once

#include "terminal/wall.h"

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
