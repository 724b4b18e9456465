#include "driver/rankingcommand.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/glyphs.h"
#include "testing/encoding_fixture.h"

namespace {

// A ranking's text as the terminal shows it: ASCII as it stands, a Shift-JIS pair as the
// locale's character, or "?" and a blank in its two columns; a pair across the 80th byte of a
// long line (a rank or a number too wide for its field pushes the name right) stays one.
using ShownTextTest = EncodingTest;

TEST_F(ShownTextTest, AsTheTerminalShowsItWhateverTheLineLength) {
  struct Case {
    const char* codeset;
    std::string line, shown;
  } cases[] = {
      {"UTF-8", "  1   TARO         7.00", "  1   TARO         7.00"},
      {"UTF-8", "  1   \x8e\x52\x93\x63    9.00", "  1   \xe5\xb1\xb1\xe7\x94\xb0    9.00"},
      {"UTF-8", "\xc0\xdb\xb3", "\xef\xbe\x80\xef\xbe\x9b\xef\xbd\xb3"},
      {"ANSI_X3.4-1968", "  1   \x8e\x52\x93\x63    9.00", "  1   ? ?     9.00"},
      {"ANSI_X3.4-1968", "\xc0\xdb\xb3 \xff", "??? ?"},
      {"UTF-8", "\x8e", "?"},       // a lead byte at the end stands alone
      {"UTF-8", "\x8e\x20", "? "},  // and before a byte that makes no pair with it
      {"UTF-8", std::string(79, '-') + "\x8e\x52" + "x",
       std::string(79, '-') + "\xe5\xb1\xb1" + "x"},
      {"UTF-8", std::string(80, '-') + "\x8e\x52", std::string(80, '-') + "\xe5\xb1\xb1"},
      {"UTF-8", std::string(158, '-') + "\x93\x63\x8e", std::string(158, '-') + "\xe7\x94\xb0?"},
      {"UTF-8", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    static GlyphCache cache;
    startGlyphCache(&cache, &encoding(c.codeset));
    std::string shown;
    appendShownText(cache, c.line, shown);
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
