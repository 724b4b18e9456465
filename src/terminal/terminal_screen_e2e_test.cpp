// The real program's last screen and cursor in the terminals players use: tmux with and without
// its alternate screen, and GNU screen as it comes; and terminals that cannot show the game or
// show it without colours.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/program_pane.h"

namespace {

enum class Host { tmuxAlternateScreen, tmuxNoAlternateScreen, gnuScreen };

std::string hostName(Host host) {
  switch (host) {
    case Host::tmuxAlternateScreen:
      return "TmuxAlternateScreenOn";
    case Host::tmuxNoAlternateScreen:
      return "TmuxAlternateScreenOff";
    case Host::gnuScreen:
      return "GnuScreen";
  }
  return "";
}

void PrintTo(Host host, std::ostream* out) {
  *out << hostName(host);
}

bool blank(const std::string& line) {
  return line.find_first_not_of(' ') == std::string::npos;
}

bool startsWith(const std::string& line, const std::string& text) {
  return line.rfind(text, 0) == 0;
}

// Row index (from 0) of the last row with anything on it.
int lastUsedRow(const std::vector<std::string>& rows) {
  for (int row = static_cast<int>(rows.size()) - 1; row >= 0; --row)
    if (!blank(rows[row])) return row;
  return -1;
}

// The row, or an empty text below the capture's end.
std::string rowAt(const std::vector<std::string>& rows, int row) {
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row] : std::string();
}

class LastScreenTest : public ProgramPaneTest, public testing::WithParamInterface<Host> {
 protected:
  void SetUp() override {
    ProgramPaneTest::SetUp();
    if (IsSkipped()) return;
    if (GetParam() == Host::gnuScreen && !commandInstalled("screen"))
      GTEST_SKIP() << "GNU screen is not installed";
    // GNU screen in a window one row taller than the game, as its users often have.
    if (GetParam() == Host::gnuScreen) {
      host_.gnuScreen = true;
      host_.height = 26;
    }
    host_.tmux.alternateScreen = GetParam() != Host::tmuxNoAlternateScreen;
  }

  // The rows from first on, which nothing was written to, hold nothing.
  void expectBlankFrom(const std::vector<std::string>& rows, int first) {
    std::string written;
    for (int row = first; row < static_cast<int>(rows.size()); ++row)
      if (!blank(rows[row])) written += "row " + std::to_string(row + 1) + ": " + rows[row] + "\n";
    EXPECT_EQ(written, "");
  }

  // Nothing went up into the scrollback, and nothing stands twice.
  void expectNothingScrolledOrRepeated(const std::string& title) {
    EXPECT_EQ(paneValue(tmux_, "#{history_size}"), "0");
    EXPECT_EQ(linesWith(captureHistory(tmux_), title), 1) << captureHistory(tmux_);
  }

  PaneSetup host_;
};

TEST_P(LastScreenTest, RankingStandsOnRows5To25UnderTheGameAndThePromptBelowIt) {
  ASSERT_NO_FATAL_FAILURE(startTyping("taro", host_));
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  std::vector<std::string> game = captureLines(capturePane(tmux_));
  typeText(tmux_, "n");
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  expectTerminalRestored();

  std::string capture = capturePane(tmux_);
  std::vector<std::string> rows = captureLines(capture);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(rowAt(rows, row), rowAt(game, row)) << "row " << row + 1;
  EXPECT_NE(rowAt(rows, 0).find("KLAVOR-STADIA 1.40"), std::string::npos) << capture;
  EXPECT_TRUE(startsWith(rowAt(rows, 4), "          Rank  Name")) << capture;
  EXPECT_TRUE(blank(rowAt(rows, 5))) << capture;
  EXPECT_TRUE(startsWith(rowAt(rows, 6), "            1   TARO    ")) << capture;
  EXPECT_TRUE(startsWith(rowAt(rows, 7), "PROMPT$")) << capture;
  expectBlankFrom(rows, 8);
  expectNothingScrolledOrRepeated("KLAVOR-STADIA 1.40");
  // Still in the ranking's colours.
  EXPECT_NE(lineWith(capturePane(tmux_, true), "Rank  Name").find("\x1b[33m"), std::string::npos);
}

// The midnight guard's farewell, with the wall clock set just before midnight.
TEST_P(LastScreenTest, FarewellStandsAtTheTopAndThePromptBelowIt) {
  if (!commandInstalled("faketime")) GTEST_SKIP() << "faketime is not installed";
  // libfaketime with its defaults fakes the monotonic clock too; a sanitized build must accept
  // the preloaded library.
  host_.prefix =
      "ASAN_OPTIONS=verify_asan_link_order=0 faketime -f '@2024-05-01 23:59:30'";
  start("taro", host_);
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  expectTerminalRestored();

  std::string capture = capturePane(tmux_);
  std::vector<std::string> rows = captureLines(capture);
  EXPECT_EQ(rowAt(rows, 0), "Today meets tomorrow...") << capture;
  EXPECT_TRUE(startsWith(rowAt(rows, 1), "    KLAVOR-STADIA 1.40")) << capture;
  EXPECT_TRUE(startsWith(rowAt(rows, 2), "PROMPT$")) << capture;
  expectBlankFrom(rows, 3);
  expectNothingScrolledOrRepeated("KLAVOR-STADIA 1.40");
  EXPECT_TRUE(fileText("klavo.rnk").empty()) << "a ranking was written";
}

TEST_P(LastScreenTest, BreakGoesOnAFreshLineBelowTheGameScreen) {
  ASSERT_NO_FATAL_FAILURE(startTyping("taro", host_));
  std::vector<std::string> game = captureLines(capturePane(tmux_));
  int lastUsed = lastUsedRow(game);
  sendKeys(tmux_, {"C-c"});
  EXPECT_EQ(exitStatus(), 130);
  expectTerminalRestored();

  // The whole scrollback with it: a 25-row screen may go up by one line for the prompt.
  std::string capture = captureHistory(tmux_);
  std::vector<std::string> lines = captureLines(capture);
  ASSERT_EQ(linesWith(capture, "KLAVOR-STADIA 1.40"), 1) << capture;
  int top = rowOf(capture, "KLAVOR-STADIA 1.40");
  EXPECT_LE(std::atoi(paneValue(tmux_, "#{history_size}").c_str()), 1);
  // The game's rows as they stood, but for the clock's digits on rows 5-9, which run on.
  for (int row = 0; row <= lastUsed; ++row)
    if (row < 4 || row > 8) {
      EXPECT_EQ(rowAt(lines, top + row), game[row]) << "row " << row + 1;
    }
  int breakRow = rowOf(capture, "*Break*");
  EXPECT_GT(breakRow, top + lastUsed) << capture;
  EXPECT_EQ(rowAt(lines, breakRow), "*Break*") << capture;
  EXPECT_TRUE(startsWith(rowAt(lines, breakRow + 1), "PROMPT$")) << capture;
}

INSTANTIATE_TEST_SUITE_P(Terminals, LastScreenTest,
                         testing::Values(Host::tmuxAlternateScreen, Host::tmuxNoAlternateScreen,
                                         Host::gnuScreen),
                         [](const testing::TestParamInfo<Host>& info) {
                           return hostName(info.param);
                         });

using TerminalCursorTest = ProgramPaneTest;

// The underscore marks where the player types in a game; the terminal's own cursor would stand
// elsewhere, at the last cell drawn.
TEST_F(TerminalCursorTest, HiddenDuringTheGameShownWhereThePlayerTypes) {
  start("");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  EXPECT_EQ(paneValue(tmux_, "#{cursor_flag}"), "1") << "at the name prompt";
  ASSERT_NO_FATAL_FAILURE(enterName("taro"));
  EXPECT_EQ(paneValue(tmux_, "#{cursor_flag}"), "1") << "at OK? (Y/N)";
  typeText(tmux_, "y");
  ASSERT_TRUE(waitForPane(tmux_, "READY !")) << capturePane(tmux_);
  EXPECT_EQ(paneValue(tmux_, "#{cursor_flag}"), "0") << "during the start signal";
  ASSERT_NO_FATAL_FAILURE(waitForTyping());
  // Through a few redraws of the clock and of a key.
  typeText(tmux_, "#");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  for (int look = 0; look < 6; ++look) {
    EXPECT_EQ(paneValue(tmux_, "#{cursor_flag}"), "0") << "during the game, look " << look;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "n");
  EXPECT_EQ(exitStatus(), 0);
  expectTerminalRestored();
}

class UnfitTerminalTest : public ProgramPaneTest,
                          public testing::WithParamInterface<const char*> {};

// Nothing could be shown: the player must learn why before any file is touched.
TEST_P(UnfitTerminalTest, IsRefusedBeforeAnyFileIsTouched) {
  PaneSetup setup;
  setup.prefix = std::string("TERM=") + GetParam();
  start("taro", setup);
  EXPECT_EQ(exitStatus(), 1) << capturePane(tmux_);
  std::string message = fileText("stderr");
  EXPECT_NE(message.find("TERM"), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam()), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(path("klavo.who")));
  expectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Types, UnfitTerminalTest,
                         testing::Values("dumb", "klavo-no-such-terminal"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Dumb") : std::string("Unknown");
                         });

using FileLimitTest = ProgramPaneTest;

// No descriptor is left when the terminal's description is to be read (the shim takes every one
// `ulimit -n` allows just before): the player is told of the limit and how to raise it, not that
// the terminal type is unknown.
TEST_F(FileLimitTest, NoFileLeftForTheTerminalNamesTheLimit) {
  PaneSetup setup;
  setup.before = "ulimit -n 64";
  setup.prefix = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 LD_PRELOAD=" +
                 shellWord(KLAVO_WAIT_SHIM) + " KLAVO_SHIM_TAKE_FILES=1";
  start("taro", setup);
  EXPECT_EQ(exitStatus(), 1) << capturePane(tmux_);
  std::string message = fileText("stderr");
  EXPECT_NE(message.find("the limit is 64"), std::string::npos) << message;
  EXPECT_NE(message.find("ulimit -n"), std::string::npos) << message;
  EXPECT_EQ(message.find("unknown"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(path("klavo.who")));
  expectTerminalRestored();
}

class ColourlessTerminalTest : public ProgramPaneTest,
                               public testing::WithParamInterface<const char*> {};

TEST_P(ColourlessTerminalTest, PlaysInBlackAndWhite) {
  PaneSetup setup;
  setup.prefix = std::string("TERM=") + GetParam();
  ASSERT_NO_FATAL_FAILURE(startGame("taro", setup));
  std::string capture = capturePane(tmux_, true);
  for (const char* colour : {"\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[34m", "\x1b[35m", "\x1b[36m",
                             "\x1b[41m", "\x1b[42m", "\x1b[43m", "\x1b[46m"})
    EXPECT_EQ(capture.find(colour), std::string::npos) << "colour " << colour + 1;
  ASSERT_NO_FATAL_FAILURE(waitForTyping());
  typeText(tmux_, "#");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  endGameAndDecline();
  ASSERT_TRUE(waitForPane(tmux_, "Rank  Name")) << capturePane(tmux_);
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  expectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Types, ColourlessTerminalTest, testing::Values("vt100", "xterm-mono"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Vt100") : std::string("XtermMono");
                         });

}  // namespace
