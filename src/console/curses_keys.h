// Keys as the program reads them: what curses decodes from the terminal becomes the PC's key
// texts, Shift-JIS bytes for typed characters and code 0 with the PC's scan code for cursor,
// function and editing keys.
#pragma once

#include <string>

// The key text of a typed character; empty when it has no Shift-JIS form.
std::string characterKeyText(wchar_t ch);

// The key text of a key curses decoded (KEY_UP, KEY_F(1), ...); name is curses' keyname of it,
// which tells the extended keys (a cursor key with Ctrl or Alt) apart. Empty for a key the PC
// keyboard does not have.
std::string decodedKeyText(int code, const char* name);

// The key text of what wget_wch returned (status OK or KEY_CODE_YES, and the value).
std::string keyTextOf(int status, unsigned value);

// Decodes the cursor keys also in the terminal's normal cursor mode, for terminals that ignore
// the keypad switch: otherwise their arrows would arrive as Escape and two letters.
void defineFallbackKeys();
