/*
 * Checks the strings loadTermStrings produces, first byte by byte against descriptions installed
 * on the machine, then with a description compiled for the test, and last by composing a frame
 * from them and reading it back through VtScreen. Because the installed descriptions differ
 * between machines, a missing one leads to a skip and not to a failure, except where refusal is
 * the expected result.
 */
#include "console/terminfo_strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/frame.h"
#include "console/termstrings.h"
#include "testing/encoding_fixture.h"
#include "testing/program_pane.h"
#include "testing/temp_dir.h"
#include "testing/vt_screen.h"

namespace {

bool load(const char* term, TermStrings* strings, std::string* err) {
  return loadTermStrings(term, STDOUT_FILENO, strings, err);
}

// A machine without the description says so; the case is skipped.
bool unknownType(const std::string& err) {
  // Depends on the wording of loadTermStrings for an unknown type. A missing terminfo database is
  // worded differently and does not count.
  return err.find("unknown") != std::string::npos;
}

// Samples strings of several kinds for a "$<" that withoutPadding should have removed.
bool hasPadding(const TermStrings& s) {
  for (const std::string* text : {&s.cursorAddress[24][79], &s.plain, &s.clearScreen, &s.blink,
                                  &s.reverse, &s.clearToLineEnd, &s.right[1], &s.up[1]})
    if (text->find("$<") != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(TerminfoStringsTest, SystemTerminalsGiveEveryStringExpanded) {
  const struct {
    const char* term;
    bool colours;
    bool hidesCursor;
    bool columnAddress;
  } cases[] = {
      {"xterm-256color", true, true, true},
      {"linux", true, true, true},
      {"vt100", false, false, false},
      {"xterm-mono", false, false, false},
  };
  int loaded = 0;
  for (const auto& c : cases) {
    auto s = std::make_unique<TermStrings>();
    std::string err;
    if (!load(c.term, s.get(), &err)) {
      // Only an unknown type excuses a failed load; any other error fails the test.
      EXPECT_TRUE(unknownType(err)) << err;
      continue;
    }
    ++loaded;
    EXPECT_EQ(s->cursorAddress[0][0], "\x1b[1;1H") << c.term;
    EXPECT_EQ(s->cursorAddress[24][79], "\x1b[25;80H") << c.term;
    EXPECT_FALSE(hasPadding(*s)) << c.term;
    EXPECT_EQ(s->hasColours, c.colours) << c.term;
    EXPECT_EQ(!s->hideCursor.empty(), c.hidesCursor) << c.term;
    EXPECT_EQ(s->columnAddress[79].empty(), !c.columnAddress) << c.term;
    // Two backspaces take 2 bytes and the counted "\x1b[2D" takes 4, so fillMoves must choose the
    // repeated step.
    EXPECT_EQ(s->left[2], "\b\b") << c.term;
    EXPECT_EQ(s->down[1], "\n") << c.term;
    EXPECT_EQ(s->newLine, "\n") << c.term;
    EXPECT_FALSE(s->lastCellScrolls) << c.term;
    if (c.colours) {
      // The PC's red is ANSI's 1, its cyan 6; colour 7 is the terminal's own.
      EXPECT_EQ(s->foreground[4], "\x1b[31m") << c.term;
      // Code 11 is 8 + 3: reversed, so colour 3 becomes the background under black. Code 20 is 16
      // + 4: colour 4, blinking.
      EXPECT_EQ(s->look[11], "\x1b[30m\x1b[46m") << c.term;
      EXPECT_EQ(s->look[20], "\x1b[31m\x1b[5m") << c.term;
      EXPECT_EQ(s->look[7], "") << c.term;
      EXPECT_EQ(s->defaultColours, "\x1b[39;49m") << c.term;
    } else {
      // Without colours only the reverse bit of 15 (8 + 7) shows, and colour 4 leaves no trace.
      EXPECT_EQ(s->look[15], s->reverse) << c.term;
      EXPECT_EQ(s->look[4], "") << c.term;
    }
  }
  // With nothing loaded the loop has checked no string, so the test must not count as passed.
  if (loaded == 0) GTEST_SKIP() << "no terminal description of the list is installed";
}

// The two names fail at different steps: "dumb", where installed, loads but has no cup, while the
// other is already refused by setupterm. Either way the message must name the type.
TEST(TerminfoStringsTest, TerminalsThatCannotShowTheGameAreRefusedByName) {
  for (const char* term : {"dumb", "no-such-terminal"}) {
    auto s = std::make_unique<TermStrings>();
    std::string err;
    EXPECT_FALSE(load(term, s.get(), &err)) << term;
    EXPECT_NE(err.find(std::string("TERM=") + term), std::string::npos) << err;
  }
}

// A terminal description of the test's own, compiled by tic into a directory of its own.
class OwnTerminfoTest : public EncodingTest {
 protected:
  void SetUp() override {
    EncodingTest::SetUp();
    dir = enterTempDir();
  }
  void TearDown() override {
    // The variable points into the temporary directory, so it goes first; left set, it would send
    // later lookups to a directory that no longer exists.
    unsetenv("TERMINFO");
    leaveTempDir(dir);
    EncodingTest::TearDown();
  }
  TempDir dir;
};

// Without sgr0 nothing could take a look back: no colour, reverse or blink is ever sent.
TEST_F(OwnTerminfoTest, ATerminalWithoutPlainGetsNoLooks) {
  std::string why;
  // The entry takes over xterm-256color, colours included, and cancels sgr0 and sgr with "@".
  // Empty looks can therefore only come from the missing sgr0.
  if (!compileTerminfo(dir.path,
                       "klavo-noplain|colours but no way back,\n"
                       "\tuse=xterm-256color, sgr0@, sgr@,\n",
                       &why))
    GTEST_SKIP() << why;
  setenv("TERMINFO", (dir.path + "/terminfo").c_str(), 1);
  auto s = std::make_unique<TermStrings>();
  std::string err;
  ASSERT_TRUE(load("klavo-noplain", s.get(), &err)) << err;
  EXPECT_EQ(s->plain, "");
  EXPECT_FALSE(s->hasColours);
  // The 32 codes cover every mix of colour (0 to 7), reverse (8) and blink (16).
  for (int code = 0; code < 32; ++code) EXPECT_EQ(s->look[code], "") << code;
  auto writer = std::make_unique<FrameWriter>();
  startFrameWriter(writer.get(), s.get(), &encoding("UTF-8"));
  Screen screen;
  resetScreen(screen);
  // 28 is 16 + 8 + 4, so blink, reverse and a colour are all asked for at once.
  selectColour(screen, 28);
  writeText(screen, "BLINKING RED ON REVERSE");
  std::string out;
  composeFrame(*writer, screen, &out);
  composeEnd(*writer, &out);
  EXPECT_EQ(out.find("\x1b[5m"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[7m"), std::string::npos);
  // The prefixes "\x1b[3" and "\x1b[4" cover all the usual text and background colours. Cursor
  // addresses of rows 3 and 4 begin the same way, so text moved there could fail these checks too.
  EXPECT_EQ(out.find("\x1b[3"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[4"), std::string::npos);
}

class TerminfoFrameTest : public EncodingTest {};

// The real xterm description holds only what the test terminal reads, so the frames written
// from it can be checked the same way.
TEST_F(TerminfoFrameTest, XtermFramesShowTheScreen) {
  auto s = std::make_unique<TermStrings>();
  std::string err;
  if (!load("xterm-256color", s.get(), &err)) GTEST_SKIP() << err;
  auto writer = std::make_unique<FrameWriter>();
  startFrameWriter(writer.get(), s.get(), &encoding("UTF-8"));
  Screen screen;
  resetScreen(screen);
  selectColour(screen, 11);
  writeText(screen, "KLAVOR-STADIA 1.40");
  moveCursor(screen, 12, 33);
  selectColour(screen, 28);
  // From column 33 the two single bytes and two spaces fill columns 33 to 36, so the two-byte
  // character begins at column 37, where it is checked below.
  writeText(screen, "\xec \xed \x82\xa0");
  screen.cursorVisible = false;
  std::string out;
  composeFrame(*writer, screen, &out);
  VtScreen vt;
  startVtScreen(&vt, &encoding("UTF-8"));
  feedVt(vt, out);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(vt.faults.empty()) << vt.faults.front();
  EXPECT_EQ(vtCell(vt, 1, 1).ch, U'K');
  // Code 11 puts colour 3, the PC's cyan, in the background, which setab counts as 6.
  EXPECT_EQ(vtCell(vt, 1, 1).background, 6);
  EXPECT_EQ(vtCell(vt, 12, 37).ch, U'あ');
  EXPECT_TRUE(vtCell(vt, 12, 37).blink);
  EXPECT_FALSE(vt.cursorVisible);
}
