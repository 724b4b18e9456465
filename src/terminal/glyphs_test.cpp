#include "terminal/glyphs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "testing/encoding_fixture.h"

namespace {

class GlyphsTest : public EncodingTest {
 protected:
  // Each glyph of a row whose first cells hold bytes, as the terminal gets it: its bytes, and
  // "|" for the right half of a pair.
  std::vector<std::string> formsOf(const std::string& codeset, const std::string& bytes) {
    cache_ = std::make_unique<GlyphCache>();
    startGlyphCache(cache_.get(), &encoding(codeset));
    Cell row[kScreenColumns];
    for (size_t i = 0; i < bytes.size(); ++i) row[i].ch = static_cast<unsigned char>(bytes[i]);
    GlyphId glyphs[kScreenColumns];
    for (int x = 0; x < kScreenColumns;) x += decodeGlyph(*cache_, row, x, glyphs);
    std::vector<std::string> forms;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (glyphs[i] == kRightHalf) {
        forms.push_back("|");
        continue;
      }
      const GlyphForm& form = glyphForm(*cache_, glyphs[i]);
      forms.emplace_back(form.bytes, form.size);
    }
    return forms;
  }
  std::unique_ptr<GlyphCache> cache_;
};

struct FormCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> forms;
};

}  // namespace

TEST_F(GlyphsTest, RowBytesBecomeUtf8Glyphs) {
  const FormCase cases[] = {
      {"ASCII", "Ab~", {"A", "b", "~"}},
      {"double-byte character over two cells", "\x82\xa0x", {"あ", "|", "x"}},
      {"half-width katakana", "\xb1\xde", {"ｱ", "ﾞ"}},
      // Neither BLACK CIRCLE nor WHITE CIRCLE: terminals that draw ambiguous characters wide
      // would give each lamp two columns and shift the rest of the row.
      {"lamps followed by blanks", "\xed \xec ", {"\u25CC", " ", "\u25C9", " "}},
      {"lead byte before a byte that is no trail", "\x82 ", {"?", " "}},
      {"pair that names no character", "\xeb\x40", {"?", "@"}},
      {"bytes that are no character", "\x80\xa0\xfd\x09\x7f", {"?", "?", "?", "?", "?"}},
      {"lamp code as lead byte of a real pair", "\xed\x40", {"纊", "|"}},
      {"pair drawn one column wide keeps its second cell", "\x83\xbf", {"α ", "|"}},
  };
  for (const FormCase& c : cases) EXPECT_EQ(formsOf("UTF-8", c.bytes), c.forms) << c.what;
}

TEST_F(GlyphsTest, PairNeverSpansTwoRows) {
  std::string bytes(kScreenColumns - 1, 'a');
  bytes += '\x82';  // its trail byte would stand in the next row
  EXPECT_EQ(formsOf("UTF-8", bytes).back(), "?");
}

// What the locale cannot show falls back to ASCII that takes the same cells, never to bytes
// the terminal would read as something else.
TEST_F(GlyphsTest, EachEncodingGetsItsOwnBytesOrAnAsciiLook) {
  const struct {
    const char* codeset;
    std::string bytes;
    std::vector<std::string> forms;
  } cases[] = {
      // The C library draws the section sign one column wide: padded to the pair's two.
      {"EUC-JP", "\x82\xa0\xb1\x81\x98", {"\xa4\xa2", "|", "\x8e\xb1", "\xa1\xf8 ", "|"}},
      {"EUC-JP", "\xec \xed ", {"*", " ", "o", " "}},  // JIS has no such circles
      {"ISO-8859-1", "\xec \xed \xb1", {"*", " ", "o", " ", "?"}},
      {"ISO-8859-1", "\x81\x98\x82\xa0", {"\xa7 ", "|", "? ", "|"}},
      {"ANSI_X3.4-1968",
       "\xec \x81\x98\xb1"
       "A",
       {"*", " ", "? ", "|", "?", "A"}},
  };
  for (const auto& c : cases) EXPECT_EQ(formsOf(c.codeset, c.bytes), c.forms) << c.codeset;
}
