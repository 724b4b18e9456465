#include "terminal/glyphs.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "console/encoding.h"
#include "console/screen.h"
#include "console/shiftjis.h"

namespace {

// Narrow in every common terminal, also where East Asian ambiguous characters are drawn wide.
constexpr char32_t kLitLampGlyph = U'\u25C9';    // FISHEYE
constexpr char32_t kUnlitLampGlyph = U'\u25CC';  // DOTTED CIRCLE

bool isTrailByte(unsigned char b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

int leadIndex(unsigned char lead) {
  return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

GlyphId pairId(unsigned char lead, unsigned char trail) {
  return static_cast<GlyphId>(256 + leadIndex(lead) * 256 + trail);
}

// The character of a single byte; 0 for a byte that is none.
char32_t singleCharacter(unsigned char b) {
  if (b >= 0x20 && b <= 0x7E) return b;
  if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + (b - 0xA1);  // half-width katakana
  if (b == kLitLamp) return kLitLampGlyph;
  if (b == kUnlitLamp) return kUnlitLampGlyph;
  return 0;
}

void setForm(GlyphForm* form, const std::string& bytes) {
  std::memcpy(form->bytes, bytes.data(), bytes.size());
  form->size = static_cast<uint8_t>(bytes.size());
}

// The terminal's bytes for ch over cells columns, when the encoding has ch and the terminal
// draws it in one or two columns; no control byte may come out, whatever the encoding.
bool shownForm(const Encoding& encoding, char32_t ch, int cells, std::string* bytes) {
  int width = wcwidth(static_cast<wchar_t>(ch));
  if (width < 1 || width > cells || !encodeCharacter(encoding, ch, bytes)) return false;
  for (char c : *bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  if (width < cells) *bytes += ' ';
  return bytes->size() <= sizeof(GlyphForm::bytes);
}

void lookUpSingle(GlyphCache& cache, unsigned char b) {
  std::string bytes;
  char32_t ch = singleCharacter(b);
  if (ch == 0 || !shownForm(*cache.encoding, ch, 1, &bytes))
    bytes = b == kLitLamp ? "*" : b == kUnlitLamp ? "o" : "?";
  setForm(&cache.forms[b], bytes);
}

// Whether the pair names a character; looks its form up the first time.
bool pairIsCharacter(GlyphCache& cache, unsigned char lead, unsigned char trail) {
  GlyphId id = pairId(lead, trail);
  uint8_t& known = cache.pairKnown[id - 256];
  if (known == 0) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char32_t ch = 0;
    known = characterOfShiftJis(std::string_view(pair, 2), &ch) ? 1 : 2;
    if (known == 1) {
      std::string bytes;
      if (!shownForm(*cache.encoding, ch, 2, &bytes)) bytes = "? ";
      setForm(&cache.forms[id], bytes);
    }
  }
  return known == 1;
}

}  // namespace

void startGlyphCache(GlyphCache* cache, const Encoding* encoding) {
  cache->encoding = encoding;
  std::memset(cache->forms, 0, sizeof cache->forms);
  std::memset(cache->pairKnown, 0, sizeof cache->pairKnown);
}

int decodeGlyph(GlyphCache& cache, const Cell* row, int x, GlyphId* glyphs) {
  unsigned char b = row[x].ch;
  if (isLeadByte(b) && x + 1 < kScreenColumns && isTrailByte(row[x + 1].ch) &&
      pairIsCharacter(cache, b, row[x + 1].ch)) {
    glyphs[x] = pairId(b, row[x + 1].ch);
    glyphs[x + 1] = kRightHalf;
    return 2;
  }
  glyphs[x] = b;
  return 1;
}

const GlyphForm& glyphForm(GlyphCache& cache, GlyphId glyph) {
  GlyphForm& form = cache.forms[glyph];
  if (form.size == 0 && glyph < 256) lookUpSingle(cache, static_cast<unsigned char>(glyph));
  return form;
}
