// The bytes a terminal sends, turned into the program's keys one at a time: characters of the
// locale's encoding become Shift-JIS bytes; escape sequences, those the terminal's terminfo entry
// names and any other well-formed one, become one special key each; a lone Escape stays Escape.
#pragma once

#include "terminal/wall.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/encoding.h"
#include "console/terminal.h"

// Keys are the texts of terminal.h: Shift-JIS bytes of a typed character, "\r" for Enter, "\x08"
// for Backspace, the single byte 27 for Escape, kSpecialKey for every key that types no character.

struct KeyString {
  std::string bytes;
  std::string key;
};

struct KeyDecoder {
  Encoding encoding;                          // the terminal's, owned here; unopened: ASCII only
  std::vector<KeyString> keyStrings;          // the terminal's own key strings, by their bytes
  std::vector<std::size_t> keyStringLengths;  // their lengths, longest first
  bool keyStringStart[256] = {};              // their first bytes
};

// The terminfo key capabilities the decoder wants, by name, for tigetstr: the cursor, editing,
// keypad and function keys with their modifiers, the keypad's Enter, and Backspace.
extern const char* const kKeyCapabilities[];
extern const std::size_t kKeyCapabilityCount;

// The terminal's strings for them (name, string) as tigetstr gave them, in place of those set
// before: those of two bytes or more that begin with a control character, and kbs. Each is the
// special key, but kbs Backspace, kent Enter, and an application keypad string its character.
void setKeyStrings(KeyDecoder* decoder,
                   const std::vector<std::pair<std::string, std::string>>& strings);

// Decodes the first key at the front of bytes into *key and returns how many bytes it took: 0
// when bytes could still be the start of a longer key and final is false (more may come), else
// at least one of non-empty bytes. A take with final false is the same whatever bytes follow.
std::size_t decodeKey(const KeyDecoder& decoder, std::string_view bytes, bool final,
                      std::string* key);
