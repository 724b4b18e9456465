// The console's line input for the name prompt, and the rules that turn the typed line into a
// name text.
#pragma once

#include <string>
#include <string_view>

struct Screen;

constexpr int kLineInputLimit = 255;  // bytes

// Echoes keys at the cursor, Backspace corrects, Tab types a blank; a key that would take the line
// past kLineInputLimit bytes, or a character with no Shift-JIS form, beeps and is refused; other
// keys that type nothing are dropped. Enter ends, the cursor at the start of the next line.
// Returns the bytes typed.
std::string readLine(Screen& screen);

// The name text of a typed line: leading blanks (space, tab, full-width space) skipped, a quoted
// text up to the closing quote, else up to the end without trailing spaces. False when the line
// is invalid: a comma outside quotes, or anything but blanks after the closing quote.
bool parseNameLine(std::string_view line, std::string* nameText);
