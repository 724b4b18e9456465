// The screen's Shift-JIS cells as the terminal's glyphs: each PC byte and each double-byte pair
// to its bytes in the locale's encoding and the columns it takes, looked up once each.
#pragma once

#include "terminal/wall.h"

#include <cstdint>

struct Cell;
struct Encoding;

// A glyph starts in a cell: a single byte (0-255), a double-byte pair over this cell and the
// next, or the right half of the pair before it.
using GlyphId = uint16_t;
constexpr GlyphId kRightHalf = 0xFFFF;
constexpr GlyphId kBlankGlyph = ' ';

constexpr int kLeadBytes = 60;  // 0x81-0x9F and 0xE0-0xFC
constexpr int kGlyphIds = 256 + kLeadBytes * 256;

// The bytes the terminal gets for a glyph, over exactly its cells: a pair that the terminal
// draws one column wide is followed by a blank.
struct GlyphForm {
  char bytes[7];
  uint8_t size;  // 0 until looked up
};

struct GlyphCache {
  const Encoding* encoding = nullptr;  // the terminal's; must outlive the cache
  GlyphForm forms[kGlyphIds] = {};
  uint8_t pairKnown[kLeadBytes * 256] = {};  // 0 not looked up, 1 a character, 2 none
};

void startGlyphCache(GlyphCache* cache, const Encoding* encoding);

// The glyph that starts at x of a row of kScreenColumns cells, when a glyph starts there; the
// cells it takes. A lead byte without a trail byte that makes a character with it, in the same
// row, stands alone.
int decodeGlyph(GlyphCache& cache, const Cell* row, int x, GlyphId* glyphs);

// A character the encoding or the terminal cannot show becomes a one-column ASCII look of
// it: "*" and "o" for the lit and unlit lamps, "?" for anything else, "? " for a pair.
const GlyphForm& glyphForm(GlyphCache& cache, GlyphId glyph);

// Cells the glyph covers: 2 for a pair, else 1.
inline int glyphCells(GlyphId glyph) {
  return glyph >= 256 ? 2 : 1;
}
