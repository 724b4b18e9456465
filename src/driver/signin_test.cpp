/*
 * Runs sign-in against a scripted keyboard and a fake clock and checks the rows left on the
 * screen, the returned player line and the files. typeAndSignIn queues the keys first and then
 * signs in with an empty command-line name, so that the prompt reads them; tests of command-line
 * names call signInAs directly.
 */
#include "driver/signin.h"

#include <gtest/gtest.h>

#include "console/terminal.h"
#include "console/screen.h"
#include "records/registry.h"
#include "testing/fake_terminal.h"
#include "testing/record_builder.h"
#include "testing/signin_fixture.h"

namespace {

// The same bytes as the message in signin.cpp, whose constant has internal linkage and cannot be
// reached from here.
const std::string kReenter =
    "\x8d\xc4\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";

std::string trimmedRow(const Screen& screen, int row) {
  std::string text = rowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class SignInTest : public SignInFixture {
 protected:
  // Signs in once by typing line and answering key, one key every 0.1 s.
  std::string typeAndSignIn(const std::string& line, const std::string& answers) {
    scriptTyping(fakeClock().now + 1, 0.1, line + "\r" + answers);
    // A fresh registry keeps the flags and name of an earlier sign-in in the same test from
    // passing for this one's.
    registry_ = Registry();
    return signInAs(registry_, "");
  }

  Registry registry_;
};

TEST(RegistryName, UpperCaseAndEightBytes) {
  // Upper-casing byte by byte would turn the trail byte 0x61 of the last case into 0x41 and so
  // change the character.
  const std::pair<std::string, std::string> cases[] = {
      {"taro", "TARO    "},
      {"Alexandra", "ALEXANDR"},
      {"  BOB", "  BOB   "},
      {"", "        "},
      {"\x82\x81\x82\x9a", "\x82\x60\x82\x79    "},  // full-width a and z
      {"\x82\x60x", "\x82\x60X     "},               // full-width A stays, x rises
      {"abcdefg\x88\x9f", "ABCDEFG\x88"},            // the cut keeps only the lead byte
      {"\x83\x61", "\x83\x61      "},                // a trail byte is never a letter
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(registryName(text), name) << text;
}

TEST_F(SignInTest, EnterAloneIsGuestAndNewEntry) {
  std::string playerLine = typeAndSignIn("", "y");
  EXPECT_EQ(trimmedRow(screen_, 1), "Your Name? (or[CR])");
  EXPECT_EQ(rowText(screen_, 2).substr(0, 20), "GUEST    : New Entry");
  EXPECT_EQ(trimmedRow(screen_, 3), "OK? (Y/N)");
  EXPECT_EQ(colourAt(screen_, 3, 1), 23);
  EXPECT_EQ(colourAt(screen_, 2, 1), 7);
  EXPECT_EQ(screen_.colour, 7);
  EXPECT_EQ(playerLine, "  PLAYER'S NAME: GUEST     ");
  EXPECT_EQ(playerLine.size(), 27u);
  EXPECT_FALSE(registry_.registered);
  EXPECT_EQ(registry_.recordNumber, 1);
}

TEST_F(SignInTest, LowerCaseNameFindsRecordWithItsEntryDate) {
  // The record has to be made first: signing in alone stores nothing, startGameRecord does, with
  // the date expected below.
  Registry first;
  scriptTyping(1, 0.1, "TARO\ry");
  signInAs(first, "");
  ASSERT_TRUE(startGameRecord(first, "1996-07-31", &err_)) << err_;

  typeAndSignIn("taro", "Y");
  EXPECT_EQ(trimmedRow(screen_, 2), "TARO     : Entered on 1996-07-31");
  EXPECT_TRUE(registry_.registered);
  EXPECT_EQ(registry_.recordNumber, 1);
}

TEST_F(SignInTest, ControlBytesOfAStoredEntryDateShowAsQuestionMarks) {
  // The entry date's literal is in two pieces because a hex escape takes in every hex digit that
  // follows: \x1e31 in one piece would not be the byte 0x1e.
  writeFileBytes("klavo.who", recordBytes({.name = "TARO",
                                           .entryDate = "1996\n07\x1e"
                                                        "31"}));
  signInAs(registry_, "TARO");
  EXPECT_EQ(trimmedRow(screen_, 1), "TARO     : Entered on 1996?07?31");
  EXPECT_EQ(trimmedRow(screen_, 2), "");
}

TEST_F(SignInTest, BlanksOrQuotedBlanksAreGuest) {
  for (const std::string line : {"   ", "\"  \""}) {
    typeAndSignIn(line, "y");
    EXPECT_EQ(rowText(screen_, 2).substr(0, 8), "GUEST   ") << line;
  }
  // A full-width space arrives as one key of two bytes.
  double now = fakeClock().now;
  scriptKey(now + 1, "\x81\x40");
  scriptKey(now + 2, "\r");
  scriptKey(now + 3, "y");
  signInAs(registry_, "");
  EXPECT_EQ(rowText(screen_, 2).substr(0, 8), "GUEST   ");
}

// "OK? (Y/N)" answered with a character that has no Shift-JIS form (é, €) is answered no.
TEST_F(SignInTest, ACharacterWithoutAShiftJisFormAnswersNo) {
  scriptTyping(fakeClock().now + 1, 0.1, "hanako\r");
  scriptKey(fakeClock().now + 3, kForeignKey);
  scriptTyping(fakeClock().now + 4, 0.1, "bob\ry");
  std::string playerLine = signInAs(registry_, "");
  EXPECT_EQ(playerLine, "  PLAYER'S NAME: BOB       ");
}

TEST_F(SignInTest, RefusedConfirmationStartsOverOnClearedScreen) {
  std::string playerLine = typeAndSignIn("hanako", "nbob\ry");
  EXPECT_EQ(playerLine, "  PLAYER'S NAME: BOB       ");
  // Row 1 holds the second prompt: the no ran the loop again, which clears the screen, so nothing
  // of the first name is left.
  EXPECT_EQ(trimmedRow(screen_, 1), "Your Name? (or[CR])bob");
  EXPECT_EQ(trimmedRow(screen_, 2), "BOB      : New Entry");
  EXPECT_EQ(readFileBytes("klavo.who"), "");  // nobody got a record
}

TEST_F(SignInTest, InvalidLineAsksAgainBelow) {
  // The second argument carries the next name and then the answer, as the comma makes the first
  // line invalid. That retry stays inside typedNameText, which does not clear the screen, so the
  // rows pile up.
  typeAndSignIn("a,b", "cat\ry");
  EXPECT_EQ(trimmedRow(screen_, 1), "Your Name? (or[CR])a,b");
  EXPECT_EQ(trimmedRow(screen_, 2), kReenter);
  EXPECT_EQ(trimmedRow(screen_, 3), "Your Name? (or[CR])cat");
  EXPECT_EQ(trimmedRow(screen_, 4), "CAT      : New Entry");
}

TEST_F(SignInTest, AlllistWritesPlayerListThenPlaysAsAlllist) {
  // Cut to eight bytes this is "ALLLIST ", which equals ALLLIST once its trailing blank is off;
  // ALLLISTX below fills all eight and does not.
  std::string playerLine = typeAndSignIn("alllist more", "y");
  EXPECT_EQ(trimmedRow(screen_, 2), "ALLLIST  : New Entry");
  EXPECT_EQ(playerLine, "  PLAYER'S NAME: ALLLIST   ");
  EXPECT_EQ(readFileBytes("klavo.lis"), "");  // written, and empty: nobody has a record yet

  writeFileBytes("klavo.lis", "old");
  typeAndSignIn("ALLLISTX", "y");  // an eighth letter makes an ordinary player
  EXPECT_EQ(readFileBytes("klavo.lis"), "old");
}

TEST_F(SignInTest, CommandLineNameSkipsPromptAndConfirmation) {
  std::string playerLine = signInAs(registry_, "TARO   ");
  EXPECT_EQ(trimmedRow(screen_, 1), "TARO     : New Entry");
  EXPECT_EQ(trimmedRow(screen_, 2), "");
  EXPECT_EQ(playerLine, "  PLAYER'S NAME: TARO      ");
  EXPECT_EQ(fakeClock().waits, 0);
}

TEST_F(SignInTest, CommandLineNameKeepsCommasAndQuotes) {
  // The same comma is refused in a typed line, but a command-line name does not go through
  // parseNameLine.
  signInAs(registry_, "A,\"B");
  EXPECT_EQ(std::string(registry_.current.name, 8), "A,\"B    ");
}

}  // namespace
