/*
 * Checks the decoding of screen rows into glyphs and the conversion of typed characters to
 * Shift-JIS and on to UTF-8. Row cases go through glyphsOf, which decodes a full row and keeps one
 * glyph per given byte, so each expected list also needs an entry for the right half of a pair.
 */
#include "console/curses_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"

namespace {

// The glyphs of a row whose first cells hold bytes, as far as bytes reach.
std::vector<Glyph> glyphsOf(const std::string& bytes) {
  // Both arrays are one row long, so bytes may hold at most kScreenColumns characters.
  Cell row[kScreenColumns];
  for (size_t i = 0; i < bytes.size(); ++i) row[i].ch = static_cast<unsigned char>(bytes[i]);
  Glyph glyphs[kScreenColumns];
  decodeRow(row, kScreenColumns, glyphs);
  return std::vector<Glyph>(glyphs, glyphs + bytes.size());
}

struct RowCase {
  const char* what;
  std::string bytes;
  std::vector<Glyph> glyphs;
};

}  // namespace

// The lamp codes are lead bytes too, and the byte after them decides: ED before a blank is a lamp,
// ED 40 is a real pair.
TEST(CursesTextTest, RowBytesBecomeGlyphs) {
  const RowCase cases[] = {
      {"ASCII", "Ab~", {{L'A', 1}, {L'b', 1}, {L'~', 1}}},
      {"double-byte character over two cells", "\x82\xa0x", {{L'あ', 2}, {L' ', 0}, {L'x', 1}}},
      {"half-width katakana", "\xb1\xde", {{L'ｱ', 1}, {L'ﾞ', 1}}},
      {"lamps followed by blanks", "\xed \xec ",
       {{kUnlitLampGlyph, 1}, {L' ', 1}, {kLitLampGlyph, 1}, {L' ', 1}}},
      {"lead byte before a byte that is no trail", "\x82 ", {{L'?', 1}, {L' ', 1}}},
      {"pair that names no character", "\xeb\x40", {{L'?', 1}, {L'@', 1}}},
      {"bytes that are no character", "\x80\xa0\xfd\x09\x7f",
       {{L'?', 1}, {L'?', 1}, {L'?', 1}, {L'?', 1}, {L'?', 1}}},
      {"lamp code as lead byte of a real pair", "\xed\x40", {{L'纊', 2}, {L' ', 0}}},
  };
  for (const RowCase& c : cases) {
    std::vector<Glyph> glyphs = glyphsOf(c.bytes);
    // Stops the test on a wrong count, before the loop below could index past the expected glyphs.
    ASSERT_EQ(glyphs.size(), c.glyphs.size()) << c.what;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      EXPECT_EQ(glyphs[i].ch, c.glyphs[i].ch) << c.what << ", cell " << i;
      EXPECT_EQ(glyphs[i].cells, c.glyphs[i].cells) << c.what << ", cell " << i;
    }
  }
}

TEST(CursesTextTest, PairNeverSpansTwoRows) {
  // Fills every column but the last, so 0x82 lands there and has no following byte to pair with.
  std::string bytes(kScreenColumns - 1, 'a');
  bytes += '\x82';  // its trail byte would stand in the next row
  std::vector<Glyph> glyphs = glyphsOf(bytes);
  EXPECT_EQ(glyphs.back().ch, L'?');
  EXPECT_EQ(glyphs.back().cells, 1);
}

TEST(CursesTextTest, TypedCharactersRoundTripThroughShiftJis) {
  const struct {
    const wchar_t* typed;
    std::string shiftJis;
    std::string utf8;
  } cases[] = {
      {L"Taro", "Taro", "Taro"},
      {L"再入力してください", "\x8d\xc4\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2",
       "再入力してください"},
      {L"ＡＢＣａｂｃ", "\x82\x60\x82\x61\x82\x62\x82\x81\x82\x82\x82\x83", "ＡＢＣａｂｃ"},
      {L"ｱｲｳﾞ", "\xb1\xb2\xb3\xde", "ｱｲｳﾞ"},
      {L"　①", "\x81\x40\x87\x40", "　①"},
  };
  for (const auto& c : cases) {
    std::string shiftJis;
    // A character without a Shift-JIS form adds nothing, so a loss shows up as a shorter string.
    for (const wchar_t* p = c.typed; *p; ++p) shiftJis += shiftJisOf(*p);
    EXPECT_EQ(shiftJis, c.shiftJis) << c.utf8;
    EXPECT_EQ(utf8OfShiftJis(shiftJis), c.utf8);
  }
}

TEST(CursesTextTest, CharacterWithoutShiftJisFormIsDropped) {
  EXPECT_EQ(shiftJisOf(L'é'), "");
  EXPECT_EQ(shiftJisOf(L'\U0001F600'), "");
}

TEST(CursesTextTest, LampsAreNarrowUnambiguousGlyphs) {
  // Neither BLACK CIRCLE nor WHITE CIRCLE: terminals set to draw ambiguous characters wide would
  // give each lamp two columns and shift the rest of the row.
  EXPECT_EQ(utf8OfShiftJis("\xec \xed "), "\u25C9 \u25CC ");
}
