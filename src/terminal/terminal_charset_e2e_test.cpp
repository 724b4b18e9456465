// The real program in the character sets players' locales use: Japanese names typed and shown in
// UTF-8, EUC-JP and Shift-JIS and stored alike, the ASCII look where the locale cannot show the
// lamps, and keys that Shift-JIS has no form for.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "testing/program_pane.h"
#include "testing/record_builder.h"

namespace {

// Full-width t and a and the katakana ta, typed; upper-cased by sign-in.
constexpr char kStoredName[] = "\x82\x73\x82\x60\x83\x5e  ";  // ＴＡタ in Shift-JIS, 8 bytes

// The UTF-8 forms of the name's characters, typed and upper-cased.
const char* const kUtf8Forms[] = {"\xef\xbd\x94", "\xef\xbd\x81", "\xe3\x82\xbf", "\xef\xbc\xb4",
                                  "\xef\xbc\xa1"};

struct LocaleCase {
  const char* what;
  const char* input;  // the locale's source, empty for one every system has
  const char* charmap;
  const char* locale;
  const char* typed;  // ｔａタ in the locale's encoding
  const char* shown;  // ＴＡタ in the locale's encoding
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
  *out << c.what;
}

std::string caseName(const testing::TestParamInfo<LocaleCase>& info) {
  return info.param.what;
}


class LocaleTest : public ProgramPaneTest, public testing::WithParamInterface<LocaleCase> {
 protected:
  // The program runs in the case's locale, every byte it writes recorded.
  void SetUp() override {
    ProgramPaneTest::SetUp();
    if (IsSkipped()) return;
    locale_.recordOutput = true;
    const LocaleCase& c = GetParam();
    locale_.prefix = std::string("LC_ALL=") + c.locale;
    if (*c.input == '\0') return;
    std::string why;
    std::filesystem::create_directories(path("locales"));
    if (!compileLocale(path("locales"), c.input, c.charmap, c.locale, &why)) GTEST_SKIP() << why;
    locale_.prefix = "LOCPATH=" + shellWord(path("locales")) + " " + locale_.prefix;
  }

  PaneSetup locale_;
};

using JapaneseNameTest = LocaleTest;

// tmux shows every byte as UTF-8, so the screen is judged by the bytes written, and its ASCII
// texts tell how far the program has come.
TEST_P(JapaneseNameTest, TypedNameIsShownInTheLocalesEncodingAndStoredAsShiftJis) {
  const LocaleCase& c = GetParam();
  start("", locale_);
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeBytes(tmux_, c.typed);
  sendKeys(tmux_, {"Enter"});
  ASSERT_TRUE(waitForPane(tmux_, ": New Entry")) << capturePane(tmux_);
  std::string signIn = printedText(output());
  EXPECT_NE(signIn.find(c.typed), std::string::npos) << "the typed name is not echoed";
  EXPECT_NE(signIn.find(c.shown), std::string::npos) << "the lookup line lacks the name";
  ASSERT_TRUE(waitForPane(tmux_, "OK? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "y");
  ASSERT_NO_FATAL_FAILURE(waitForTyping());
  std::string game = printedText(output());
  EXPECT_NE(game.find(c.shown, signIn.size()), std::string::npos) << "the game screen lacks it";
  endGameAndDecline();
  ASSERT_TRUE(waitForPane(tmux_, "Rank  Name")) << capturePane(tmux_);
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  std::string all = printedText(output());
  EXPECT_NE(all.find(c.shown, game.size()), std::string::npos) << "the ranking lacks it";
  if (std::string(c.locale).find("UTF-8") == std::string::npos) {
    for (const char* form : kUtf8Forms)
      EXPECT_EQ(output().find(form), std::string::npos) << "UTF-8 reached the terminal";
  }
  EXPECT_EQ(fileText("klavo.who").substr(0, 8), std::string(kStoredName));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, JapaneseNameTest,
    testing::Values(LocaleCase{"Utf8", "", "", "C.UTF-8", "\xef\xbd\x94\xef\xbd\x81\xe3\x82\xbf",
                               "\xef\xbc\xb4\xef\xbc\xa1\xe3\x82\xbf"},
                    LocaleCase{"EucJp", "ja_JP", "EUC-JP", "ja_JP.EUC-JP",
                               "\xa3\xf4\xa3\xe1\xa5\xbf", "\xa3\xd4\xa3\xc1\xa5\xbf"},
                    LocaleCase{"ShiftJis", "ja_JP", "SHIFT_JIS", "ja_JP.SJIS",
                               "\x82\x94\x82\x81\x83\x5e", "\x82\x73\x82\x60\x83\x5e"}),
    caseName);

// The offset of the first UTF-8 sequence of two or more bytes in bytes, or npos.
size_t firstUtf8Sequence(const std::string& bytes) {
  for (size_t at = 0; at + 1 < bytes.size(); ++at) {
    unsigned char lead = bytes[at], next = bytes[at + 1];
    if (lead >= 0xc2 && lead <= 0xf4 && next >= 0x80 && next <= 0xbf) return at;
  }
  return std::string::npos;
}

size_t firstNonAscii(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); ++at)
    if (static_cast<unsigned char>(bytes[at]) >= 0x80) return at;
  return std::string::npos;
}

using AsciiLookTest = LocaleTest;

// The lamps have no form in these character sets; a byte the terminal would misread must never
// stand in for them.
TEST_P(AsciiLookTest, LampsAndEverythingElseReachTheTerminalInItsOwnBytes) {
  start("taro", locale_);
  // Unlit lamps as "o", lit ones as "*".
  EXPECT_TRUE(waitForPane(tmux_, "o    READY !")) << capturePane(tmux_);
  EXPECT_TRUE(waitForPane(tmux_, "* * *    GO !!!!")) << capturePane(tmux_);
  ASSERT_NO_FATAL_FAILURE(waitForTyping());
  endGameAndDecline();
  ASSERT_TRUE(waitForPane(tmux_, "Rank  Name")) << capturePane(tmux_);
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  std::string all = output();
  size_t utf8 = firstUtf8Sequence(all);
  EXPECT_EQ(utf8, std::string::npos) << "UTF-8 at byte " << utf8 << ": " << all.substr(utf8, 8);
  // The C locale's character set is ASCII itself.
  if (*GetParam().input == '\0') {
    EXPECT_EQ(firstNonAscii(all), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, AsciiLookTest,
                         testing::Values(LocaleCase{"Latin1", "en_US", "ISO-8859-1",
                                                    "en_US.ISO-8859-1", "", ""},
                                         LocaleCase{"C", "", "", "C", "", ""}),
                         caseName);

using NoShiftJisKeyTest = ProgramPaneTest;

// é and € are characters of the terminal without a Shift-JIS form; each is still one key.
TEST_F(NoShiftJisKeyTest, AnswersNoAndIsAMissInTheGame) {
  start("");
  for (const char* key : {"é", "€"}) {
    SCOPED_TRACE(key);
    ASSERT_NO_FATAL_FAILURE(enterName("taro"));
    typeText(tmux_, key);
    // No: sign-in begins again on a cleared screen.
    ASSERT_TRUE(waitForPaneWithout(tmux_, "OK? (Y/N)")) << capturePane(tmux_);
  }
  ASSERT_NO_FATAL_FAILURE(enterName("taro"));
  typeText(tmux_, "y");
  ASSERT_NO_FATAL_FAILURE(waitForTyping());
  typeText(tmux_, "é");
  EXPECT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  typeText(tmux_, "€");
  EXPECT_TRUE(waitForPane(tmux_, "MISS:   2")) << capturePane(tmux_);
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "€");
  EXPECT_TRUE(waitForPane(tmux_, "Rank  Name")) << capturePane(tmux_);
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  std::string registry = fileText("klavo.who");
  ASSERT_EQ(registry.size(), 38u);
  EXPECT_EQ(recordAt(registry, 1).totalMisses, 2) << "total misses";
}

}  // namespace
