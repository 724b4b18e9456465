/*
 * Turns CP932 bytes into one glyph per screen column, and single wide characters into CP932 or
 * UTF-8. decodeRow and utf8OfShiftJis share decodeBytes, so a text and a screen row get the same
 * pairs, lamps and question marks. Conversions that need iconv pass through convert, whose false
 * leaves the fallback to its caller.
 */
#include "console/curses_text.h"

#include <iconv.h>

#include <vector>

#include "console/screen.h"
#include "console/shiftjis.h"

namespace {

// A blank, 0x20, lies below the range, so a lamp code followed by a blank stays a lamp.
bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// One conversion descriptor each way for the whole run; CP932 is stateless, so a failed
// conversion leaves nothing to reset.
iconv_t toWide() {
  static iconv_t cd = iconv_open("WCHAR_T", "CP932");
  return cd;
}

iconv_t toShiftJis() {
  static iconv_t cd = iconv_open("CP932", "WCHAR_T");
  return cd;
}

// outSize holds the room in out on entry and the bytes written after success; a failure leaves it
// unchanged.
bool convert(iconv_t cd, const char* in, size_t inSize, char* out, size_t* outSize) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  size_t outLeft = *outSize;
  size_t result = iconv(cd, &inPtr, &inSize, &outPtr, &outLeft);
  if (result == static_cast<size_t>(-1) || inSize != 0) return false;
  *outSize -= outLeft;
  return true;
}

// The wide character of a double-byte pair, or 0 when the pair names none.
wchar_t pairCharacter(unsigned char lead, unsigned char trail) {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t out[2];
  size_t outSize = sizeof out;
  if (!convert(toWide(), in, 2, reinterpret_cast<char*>(out), &outSize)) return 0;
  return outSize == sizeof(wchar_t) ? out[0] : 0;
}

wchar_t singleCharacter(unsigned char b) {
  if (b >= 0x20 && b <= 0x7E) return b;
  // 0xB1 gives 0xFF61 + 0x10 = 0xFF71.
  if (b >= 0xA1 && b <= 0xDF) return static_cast<wchar_t>(0xFF61 + (b - 0xA1));  // half-width kana
  if (b == kLitLamp) return kLitLampGlyph;
  if (b == kUnlitLamp) return kUnlitLampGlyph;
  return L'?';
}

void decodeBytes(const unsigned char* bytes, int count, Glyph* glyphs) {
  for (int i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    // The bound is tested first, so the last byte never reads past the row.
    if (isLeadByte(b) && i + 1 < count && isTrailByte(bytes[i + 1])) {
      // When the pair names nothing, only the lead byte is used up: EB 40 becomes "?" and then
      // "@".
      if (wchar_t ch = pairCharacter(b, bytes[i + 1])) {
        glyphs[i] = {ch, 2};
        // Fills the right half and steps over the trail byte, keeping glyphs and bytes at the same
        // index.
        glyphs[++i] = {L' ', 0};
        continue;
      }
    }
    glyphs[i] = {singleCharacter(b), 1};
  }
}

}  // namespace

void decodeRow(const Cell* row, int count, Glyph* glyphs) {
  unsigned char bytes[kScreenColumns];
  if (count > kScreenColumns) count = kScreenColumns;
  for (int i = 0; i < count; ++i) bytes[i] = row[i].ch;
  decodeBytes(bytes, count, glyphs);
}

std::string shiftJisOf(wchar_t ch) {
  // The test for >= 0 matters where wchar_t is signed.
  if (ch >= 0 && ch < 0x80) return std::string(1, static_cast<char>(ch));
  char out[8];
  size_t outSize = sizeof out;
  if (!convert(toShiftJis(), reinterpret_cast<const char*>(&ch), sizeof ch, out, &outSize))
    return std::string();
  return std::string(out, outSize);
}

std::string utf8Of(wchar_t ch) {
  auto c = static_cast<unsigned long>(ch);
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+25C9 splits into 2, 0x17 and 9, giving E2 97 89.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string utf8OfShiftJis(std::string_view bytes) {
  std::vector<Glyph> glyphs(bytes.size());
  decodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
              glyphs.data());
  std::string out;
  // Right halves have 0 cells; writing them would put a blank after every double-byte character.
  for (const Glyph& glyph : glyphs)
    if (glyph.cells > 0) out += utf8Of(glyph.ch);
  return out;
}
