/*
 * Checks the conversions between characters, whole texts and Shift-JIS against bytes written out
 * by hand, failures included. Tests that need an Encoding open it by codeset name, so their
 * results do not depend on the locale they run under. Only the last test touches the locale, which
 * belongs to the whole process, and it goes back to the C locale after each name.
 */
#include "console/encoding.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

struct DecodeCase {
  const char* codeset;
  std::string bytes;
  Decoded result;
  // This and length are compared only when result is complete; the other rows fill them with
  // zeros.
  char32_t ch;
  std::size_t length;
};

TEST(EncodingTest, DecodesTheFirstCharacterOfEachSet) {
  // The same byte means different things by set and by what follows. In UTF-8, c3 a9 gives (0x03
  // << 6) | 0x29 = U+00E9 with length 2, and the x after it is not counted. A lone e9 opens a
  // three-byte sequence, so it is incomplete, while e9 before x can no longer become one. In
  // ISO-8859-1, e9 is already a whole character.
  const DecodeCase cases[] = {
      {"UTF-8", "a", Decoded::complete, U'a', 1},
      {"UTF-8", "\xc3\xa9x", Decoded::complete, U'\u00e9', 2},
      {"UTF-8", "\xef\xbd\x94", Decoded::complete, U'\uff54', 3},  // full-width t
      {"UTF-8", "\xef\xbd", Decoded::incomplete, 0, 0},
      {"UTF-8", "\xe9", Decoded::incomplete, 0, 0},  // could still become a character
      {"UTF-8", "\xe9x", Decoded::invalid, 0, 0},
      {"UTF-8", "\xff", Decoded::invalid, 0, 0},
      {"UTF-8", "\x80", Decoded::invalid, 0, 0},
      {"ISO-8859-1", "\xe9", Decoded::complete, U'\u00e9', 1},
      {"EUC-JP", "\xa3\xd4", Decoded::complete, U'\uff34', 2},  // full-width T
      {"EUC-JP", "\xa3", Decoded::incomplete, 0, 0},
      {"EUC-JP", "\x8e\xc0", Decoded::complete, U'\uff80', 2},  // half-width ta
      {"ANSI_X3.4-1968", "\xe9", Decoded::invalid, 0, 0},
      {"ANSI_X3.4-1968", "\x1b", Decoded::complete, U'\x1b', 1},
  };
  for (const DecodeCase& c : cases) {
    Encoding encoding;
    std::string err;
    ASSERT_TRUE(openEncoding(c.codeset, &encoding, &err)) << err;
    char32_t ch = 0;
    std::size_t length = 0;
    EXPECT_EQ(decodeCharacter(encoding, c.bytes, &ch, &length), c.result)
        << c.codeset << " " << testing::PrintToString(c.bytes);
    if (c.result == Decoded::complete) {
      EXPECT_EQ(ch, c.ch) << c.codeset;
      EXPECT_EQ(length, c.length) << c.codeset;
    }
    closeEncoding(&encoding);
  }
}

TEST(EncodingTest, EncodesOnlyWhatTheSetCanShow) {
  Encoding latin1, utf8, ascii;
  std::string err;
  ASSERT_TRUE(openEncoding("ISO-8859-1", &latin1, &err)) << err;
  ASSERT_TRUE(openEncoding("UTF-8", &utf8, &err)) << err;
  ASSERT_TRUE(openEncoding("ANSI_X3.4-1968", &ascii, &err)) << err;
  std::string bytes;
  EXPECT_TRUE(encodeCharacter(latin1, U'\u00e9', &bytes));
  EXPECT_EQ(bytes, "\xe9");
  EXPECT_FALSE(encodeCharacter(latin1, U'\u25c9', &bytes));
  EXPECT_FALSE(encodeCharacter(ascii, U'\u00e9', &bytes));
  // U+25C9 splits into the bits 0010, 010111 and 001001, which give e2, 97 and 89.
  EXPECT_TRUE(encodeCharacter(utf8, U'\u25c9', &bytes));
  EXPECT_EQ(bytes, "\xe2\x97\x89");
  closeEncoding(&latin1);
  closeEncoding(&utf8);
  closeEncoding(&ascii);
}

TEST(EncodingTest, ConvertsTextsToShiftJis) {
  Encoding utf8, eucJp;
  std::string err;
  ASSERT_TRUE(openEncoding("UTF-8", &utf8, &err)) << err;
  ASSERT_TRUE(openEncoding("EUC-JP", &eucJp, &err)) << err;
  std::string sjis;
  // Nine UTF-8 bytes become three pairs; the EUC-JP text below spells the same characters and must
  // give the same six bytes.
  EXPECT_TRUE(shiftJisOfText(utf8, "\xef\xbd\x94\xef\xbd\x81\xe3\x82\xbf", &sjis));  // ｔａタ
  EXPECT_EQ(sjis, "\x82\x94\x82\x81\x83\x5e");
  EXPECT_TRUE(shiftJisOfText(eucJp, "\xa3\xf4\xa3\xe1\xa5\xbf", &sjis));
  EXPECT_EQ(sjis, "\x82\x94\x82\x81\x83\x5e");
  EXPECT_TRUE(shiftJisOfText(utf8, "\xef\xbd\xb0", &sjis));  // half-width prolonged sound mark
  EXPECT_EQ(sjis, "\xb0");
  // The output must be just "ab": the prefix replaces the b0 left by the previous call instead of
  // following it.
  EXPECT_FALSE(shiftJisOfText(utf8, "ab\xc3\xa9", &sjis));  // e acute has no Shift-JIS form
  EXPECT_EQ(sjis, "ab");
  EXPECT_FALSE(shiftJisOfText(utf8, "ab\xff", &sjis));
  closeEncoding(&utf8);
  closeEncoding(&eucJp);
}

// An encoding owns its converters: a move hands them on whole, so that no two owners close the
// same ones, and an open that fails leaves the encoding as it was.
TEST(EncodingTest, TheConvertersGoWithTheirOwner) {
  std::string err;
  Encoding utf8;
  ASSERT_TRUE(openEncoding("UTF-8", &utf8, &err)) << err;
  Encoding moved = std::move(utf8);
  Encoding assigned;
  ASSERT_TRUE(openEncoding("EUC-JP", &assigned, &err)) << err;
  // The target already holds open EUC-JP converters, so this covers assignment over a live owner,
  // not just an empty one.
  assigned = std::move(moved);
  EXPECT_FALSE(openEncoding("KLAVO-NO-SUCH-SET", &assigned, &err));
  EXPECT_NE(err.find("KLAVO-NO-SUCH-SET"), std::string::npos) << err;
  std::string bytes;
  // UTF-8 bytes here prove two things: the assignment replaced EUC-JP, and the failed open did not
  // disturb what it brought.
  EXPECT_TRUE(encodeCharacter(assigned, U'\u25c9', &bytes));
  EXPECT_EQ(bytes, "\xe2\x97\x89");
  // Used after the move on purpose: an emptied owner must refuse to encode, not reach the
  // converters it gave away.
  EXPECT_FALSE(encodeCharacter(moved, U'\u00e9', &bytes));
  EXPECT_FALSE(encodeCharacter(utf8, U'\u00e9', &bytes));
}

TEST(EncodingTest, ReadsShiftJisBackAsCharacters) {
  char32_t ch = 0;
  EXPECT_TRUE(characterOfShiftJis("\x82\x60", &ch));
  EXPECT_EQ(ch, U'\uff21');
  // A single byte: b1 lies 0x10 above a1, the first half-width form at U+FF61, hence U+FF71.
  EXPECT_TRUE(characterOfShiftJis("\xb1", &ch));
  EXPECT_EQ(ch, U'\uff71');
  // The first half of a pair alone is a plain failure here, as there is no incomplete result.
  EXPECT_FALSE(characterOfShiftJis("\x82", &ch));
  EXPECT_FALSE(characterOfShiftJis("\xff", &ch));
}

// A UTF-8 locale named but not installed still gets UTF-8: its terminal speaks it. Any other
// locale that is missing leaves the C locale and its ASCII.
TEST(EncodingTest, AMissingUtf8LocaleStillGetsUtf8) {
  const struct {
    const char* name;
    // Also the result expected of useUserLocale; the C.UTF-8 row needs that locale on the system.
    bool installed;
    const char* codeset;
  } cases[] = {
      {"xx_XX.UTF-8", false, "UTF-8"},
      {"xx_XX.utf8", false, "UTF-8"},
      {"xx_XX.ISO-8859-1", false, "ANSI_X3.4-1968"},
      {"C.UTF-8", true, "UTF-8"},
      {"C", true, "ANSI_X3.4-1968"},
  };
  for (const auto& c : cases) {
    // LC_ALL outranks LC_CTYPE and LANG, so the caller's own settings cannot sway a row.
    setenv("LC_ALL", c.name, 1);
    std::string err;
    EXPECT_EQ(useUserLocale(&err), c.installed) << c.name;
    EXPECT_STREQ(nl_langinfo(CODESET), c.codeset) << c.name;
    std::setlocale(LC_ALL, "C");
  }
  unsetenv("LC_ALL");
}

}  // namespace
