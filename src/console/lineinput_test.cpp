/*
 * Checks both halves of the name prompt: the parser that turns a typed line into a name, tried on
 * a table of lines, and the line reader, run against a fake console. A reader test first queues
 * keys with their times, then calls readLine, and afterwards compares the returned bytes, the echo
 * in the cells, the cursor and the beeps. The fake console is shared state, so it is reset before
 * each of these tests. A script has to end with Enter, since readLine returns on nothing else.
 * Break ends the process and therefore runs as a death test.
 */
#include "console/lineinput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "console/keydecode.h"
#include "console/screen.h"
#include "testing/fake_console.h"

namespace {

TEST(ParseNameLineTest, Rules) {
  struct Case {
    const char* line;
    bool valid;
    const char* name;
  } cases[] = {
      {"", true, ""},
      {"   ", true, ""},
      {"taro", true, "taro"},
      {"  taro  ", true, "taro"},
      {"\t taro", true, "taro"},
      {"ta ro", true, "ta ro"},
      {"\x81\x40taro \x81\x40", true, "taro"},  // full-width spaces
      {"\x81\x40\x81\x40", true, ""},
      {"taro\t", true, "taro\t"},  // only spaces trail off
      {"\"  BOB\"", true, "  BOB"},
      {"  \"BOB\"", true, "BOB"},
      {"\"  \"", true, "  "},
      {"\"BOB", true, "BOB"},  // no closing quote: up to the end
      {"\"BOB  ", true, "BOB  "},
      {"\"BOB\" \t\x81\x40", true, "BOB"},
      {"\"A,B\"", true, "A,B"},
      {"\"\"", true, ""},
      {"BOB\"X\"", true, "BOB\"X\""},  // a quote after the start is ordinary
      {"\"BOB\"X", false, ""},
      {"\"BOB\" ,", false, ""},
      {"\"BOB\"\"", false, ""},
      {"A,B", false, ""},
      {"A,", false, ""},
      {",", false, ""},
      {"  ,", false, ""},
      // Full-width comma and quotation marks are ordinary characters.
      {"A\x81\x43"
       "B",
       true,
       "A\x81\x43"
       "B"},
      {"\x81\x67"
       "BOB\x81\x68",
       true,
       "\x81\x67"
       "BOB\x81\x68"},
      // The second byte of a kanji followed by "@" is not a full-width space.
      {"\x88\x81@", true, "\x88\x81@"},
      {"\x88\x81@ ", true, "\x88\x81@"},
      {"\x88\x81\x81\x40", true, "\x88\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The marker shows that a refused line leaves the caller's name alone, while an accepted empty
    // line does overwrite it with "".
    std::string name = "unchanged";
    EXPECT_EQ(parseNameLine(c.line, &name), c.valid);
    EXPECT_EQ(name, c.valid ? c.name : "unchanged");
  }
}

// 19 characters, so typing starts in column 20 of row 1.
const char kPrompt[] = "Your Name? (or[CR])";

struct ReadLineTest : testing::Test {
  Screen screen;
  void SetUp() override {
    resetFakeConsole(36000.0);
    writeText(screen, kPrompt);
  }
  // One key per byte, so a two-byte kanji has to go through scriptKey instead, which delivers both
  // bytes as one key.
  void type(const std::string& keys) { scriptTyping(36001.0, 0.1, keys); }
  std::string row(int r) const { return rowText(screen, r); }
  // rowText returns the full row, so expected texts are filled with blanks to the same width; this
  // also proves that nothing is left behind the text.
  static std::string padded(std::string text) {
    text.resize(kScreenColumns, ' ');
    return text;
  }
};

TEST_F(ReadLineTest, EchoesInTheCurrentColourAndEndsTheLine) {
  selectColour(screen, 6);
  type("Taro\r");
  EXPECT_EQ(readLine(screen), "Taro");
  EXPECT_EQ(row(1), padded(std::string(kPrompt) + "Taro"));
  for (int column = 20; column <= 23; ++column) EXPECT_EQ(colourAt(screen, 1, column), 6);
  EXPECT_EQ(screen.row, 2);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(fakeConsole().beeps, 0);
}

// readLine itself compares with "\r" alone and would ignore "\n" as a control key, so the newline
// has to be turned into Enter before it gets there.
TEST_F(ReadLineTest, NewlineEndsTooAndAnEmptyLineIsEmpty) {
  type("\n");
  EXPECT_EQ(readLine(screen), "");
  EXPECT_EQ(screen.row, 2);
}

TEST_F(ReadLineTest, BackspaceRemovesTheLastCharacter) {
  // Tarx loses its x, becomes Taro!, loses three characters down to Ta and ends as Taro. The byte
  // 0x7f must act as Backspace too; taken as text it would be echoed.
  type("Tarx\bo!\x7f\x7f\x7fro\r");
  EXPECT_EQ(readLine(screen), "Taro");
  EXPECT_EQ(row(1), padded(std::string(kPrompt) + "Taro"));
}

TEST_F(ReadLineTest, BackspaceOnAnEmptyLineLeavesThePrompt) {
  type(
      "\b\x7f"
      "A\r");
  EXPECT_EQ(readLine(screen), "A");
  EXPECT_EQ(row(1), padded(std::string(kPrompt) + "A"));
}

// lastCharacterStart finds the lead byte, so one Backspace takes two bytes from the line and two
// cells from the echo.
TEST_F(ReadLineTest, BackspaceRemovesBothBytesOfAKanji) {
  scriptKey(36001.0, "A");
  scriptKey(36002.0, "\x88\x9f");
  scriptKey(36003.0, "\b");
  scriptKey(36004.0, "\r");
  EXPECT_EQ(readLine(screen), "A");
  EXPECT_EQ(row(1), padded(std::string(kPrompt) + "A"));
}

TEST_F(ReadLineTest, BackspaceWorksAcrossAWrappedRow) {
  // The kanji ends in column 1 of row 2, and erasing it steps back over the row edge to column 80.
  // B then fills column 80 and C wraps; erasing C must put the cursor back just after column 80,
  // or Enter would end up on row 3.
  moveCursor(screen, 1, 80);
  scriptKey(36001.0, "\x88\x9f");  // lead byte in column 80, second byte on the next row
  scriptKey(36002.0, "\b");
  scriptKey(36003.0, "B");
  scriptKey(36004.0, "C");
  scriptKey(36005.0, "\b");
  scriptKey(36006.0, "\r");
  EXPECT_EQ(readLine(screen), "B");
  EXPECT_EQ(row(1), padded(std::string(kPrompt)).substr(0, 79) + "B");
  EXPECT_EQ(row(2), padded(""));
  EXPECT_EQ(screen.row, 2);  // the line ended in column 80: Enter advanced one row
}

// The line is empty again after both Backspaces, yet the cursor must return to the end of row 1,
// because the full prompt stands before it. readLine knows this from the start column of 81.
TEST_F(ReadLineTest, BackspaceToTheStartOfARowAfterAFullPrompt) {
  resetScreen(screen);
  writeText(screen, std::string(80, '>'));
  type("xy\b\b\r");
  EXPECT_EQ(readLine(screen), "");
  EXPECT_EQ(row(2), padded(""));
  EXPECT_EQ(screen.row, 2);
}

TEST_F(ReadLineTest, BackspaceFollowsTheTextWhenTheWindowScrolled) {
  // abcdef fills columns 75 to 80 and g scrolls the window, which moves those six up to row 24.
  // The third Backspace must find the f there, not on the row where it was typed.
  moveCursor(screen, 25, 75);
  type("abcdefgh\b\b\b\r");
  EXPECT_EQ(readLine(screen), "abcde");
  EXPECT_EQ(row(24), padded("").substr(0, 74) + "abcde ");
  EXPECT_EQ(row(25), padded(""));
}

TEST_F(ReadLineTest, TheLineHoldsAtMost255Bytes) {
  // The 256th a is the first beep. The kanji is refused at 255 and again at 254 bytes, and fits
  // once the line is down to 253.
  type(std::string(256, 'a'));
  scriptKey(36100.0, "\x88\x9f");
  scriptKey(36101.0, "\b");
  scriptKey(36102.0, "\x88\x9f");  // two bytes do not fit into one
  scriptKey(36103.0, "\b");
  scriptKey(36104.0, "\x88\x9f");
  scriptKey(36105.0, "\r");
  std::string line = readLine(screen);
  EXPECT_EQ(line, std::string(253, 'a') + "\x88\x9f");
  EXPECT_EQ(fakeConsole().beeps, 3);
  // 19 + 255 = 274 cells: the kanji stands in columns 33 and 34 of row 4.
  EXPECT_EQ(row(4).substr(31, 4), std::string("a\x88\x9f") + " ");
}

// A paste of a million refused characters asks for a million beeps; the terminal rings three.
TEST_F(ReadLineTest, AFloodOfRefusedKeysRingsThreeBells) {
  // All these keys are due at the same moment, so the bells have no time between them.
  for (int i = 0; i < 100000; ++i) scriptKey(36001.0, kForeignKey);
  scriptKey(36002.0, "A");
  scriptKey(36003.0, "\r");
  EXPECT_EQ(readLine(screen), "A");
  EXPECT_EQ(fakeConsole().beeps, 100000);
  EXPECT_EQ(fakeConsole().bellTimes.size(), 3u);
}

TEST_F(ReadLineTest, SpecialAndControlKeysAreIgnored) {
  // The length is given because the key begins with a zero byte, which would otherwise end the
  // string at once.
  scriptKey(36001.0, std::string("\0H", 2));  // cursor up
  scriptKey(36002.0, "\x1b");
  scriptKey(36003.0, "\x01");
  scriptKey(36004.0, "A");
  scriptKey(36005.0, "\t");  // types a blank
  scriptKey(36006.0, "B");
  scriptKey(36007.0, "\r");
  EXPECT_EQ(readLine(screen), "A B");
  EXPECT_EQ(row(1), padded(std::string(kPrompt) + "A B"));
  EXPECT_EQ(fakeConsole().beeps, 0);
}

TEST_F(ReadLineTest, AKeyWithNoShiftJisFormBeepsAndIsRefused) {
  scriptKey(36001.0, "A");
  scriptKey(36002.0, kForeignKey);
  scriptKey(36003.0, "B");
  scriptKey(36004.0, kForeignKey);
  scriptKey(36005.0, "\r");
  EXPECT_EQ(readLine(screen), "AB");
  EXPECT_EQ(row(1), padded(std::string(kPrompt) + "AB"));
  EXPECT_EQ(fakeConsole().beeps, 2);
}

// Global because an atexit handler takes no arguments and runs after the test body has been left.
Screen breakScreen;

// A death test matches its pattern against stderr, so the state of the child process is printed
// there on exit.
void reportBreakScreen() {
  std::fprintf(stderr, "[ended=%d row1=%s row2=%s last=%s]", fakeConsole().ended ? 1 : 0,
               rowText(breakScreen, 1).c_str(), rowText(breakScreen, 2).c_str(),
               fakeConsole().lastLine.c_str());
}

// 130 is the usual exit status for an interrupt, 128 plus signal 2. The o after Ctrl-C must not
// appear in row 1, and row 2 stays blank.
TEST(ReadLineDeathTest, CtrlCBreaks) {
  EXPECT_EXIT(
      {
        resetFakeConsole(36000.0);
        resetScreen(breakScreen);
        writeText(breakScreen, kPrompt);
        scriptTyping(36001.0, 0.1,
                     "tar\x03"
                     "o\r");
        std::atexit(reportBreakScreen);
        readLine(breakScreen);
      },
      testing::ExitedWithCode(130),
      "ended=1 row1=Your Name\\? \\(or\\[CR\\]\\)tar +row2= +last=\\*Break\\*\\]");
}

}  // namespace
