#include "console/shiftjis.h"

#include <gtest/gtest.h>

namespace {

TEST(ShiftJisTest, UpperCaseNeverTouchesASecondByte) {
  struct Case {
    std::string text;
    bool fullWidthLetters;
    std::string upper;
  } cases[] = {
      {"taro-nt", false, "TARO-NT"},
      {"\x82\x94\x82\x81x", false, "\x82\x94\x82\x81X"},  // full-width t, a stay without the flag
      {"\x82\x94\x82\x81x", true, "\x82\x73\x82\x60X"},
      {"\x82\x81\x82\x9a\x82\x80\x82\x9b", true, "\x82\x60\x82\x79\x82\x80\x82\x9b"},  // a-z only
      {"\x83\x63n", true, "\x83\x63N"},        // katakana tsu: its second byte 'c' is no letter
      {"\x82nt", false, "\x82nT"},             // a lead byte takes the n along
      {"ab\x82", true, "AB\x82"},              // a lead byte at the end stands alone
      {"\x81\x82\x81", true, "\x81\x82\x81"},  // 0x82 here is a second byte, not a lead
  };
  for (const Case& c : cases)
    EXPECT_EQ(upperCased(c.text, c.fullWidthLetters), c.upper)
        << testing::PrintToString(c.text) << " " << c.fullWidthLetters;
}

TEST(ShiftJisTest, TrailingBlanksAreWholeCharacters) {
  struct Case {
    std::string text;
    bool fullWidthSpaces;
    std::string kept;
  } cases[] = {
      {"TARO   ", false, "TARO"},
      {"TARO \x81\x40 ", false, "TARO \x81\x40"},
      {"TARO \x81\x40 ", true, "TARO"},
      {"   ", true, ""},
      {"\x81\x40", true, ""},
      {"\x88\x81\x40", true, "\x88\x81\x40"},  // 0x81 0x40 here is a kanji's second byte and "@"
      {"\x82 ", false, "\x82 "},               // the blank belongs to the lead byte
      {"A\t", true, "A\t"},                    // a tab is no trailing blank
      {"", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withoutTrailingBlanks(c.text, c.fullWidthSpaces), c.kept)
        << testing::PrintToString(c.text) << " " << c.fullWidthSpaces;
}

TEST(ShiftJisTest, LastCharacterIsFoundFromTheFront) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0}, {"a", 0}, {"ab", 1}, {"a\x82\x81", 1}, {"\x82\x82\x82", 2}, {"\x82\x81\x82", 2}};
  for (const auto& [text, start] : cases)
    EXPECT_EQ(lastCharacterStart(text), start) << testing::PrintToString(text);
}

}  // namespace
