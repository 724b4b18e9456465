// Shift-JIS bytes of the screen and the keyboard against the terminal's wide characters: a
// double-byte character is one character over two cells, the lamps are narrow glyphs.
#pragma once

#include <string>
#include <string_view>

struct Cell;

// Narrow in every common terminal, also where East Asian ambiguous characters are drawn wide.
constexpr wchar_t kLitLampGlyph = L'\u25C9';    // FISHEYE
constexpr wchar_t kUnlitLampGlyph = L'\u25CC';  // DOTTED CIRCLE

// How one screen cell is shown: a glyph starting here over `cells` columns (1 or 2), or
// cells == 0 for the right half of a double-byte character.
struct Glyph {
  wchar_t ch = L' ';
  int cells = 1;
};

// Decodes a row of cells; a lead byte without a valid trail byte in the same row stands alone
// (the lamps for 236 and 237, "?" otherwise), as does every byte that is no character.
void decodeRow(const Cell* row, int count, Glyph* glyphs);

// The Shift-JIS bytes of a typed character; empty when it has none.
std::string shiftJisOf(wchar_t ch);

// A whole text as the screen would show it, lamps included; undecodable bytes become "?".
std::string utf8OfShiftJis(std::string_view bytes);
// One wide character as UTF-8.
std::string utf8Of(wchar_t ch);
