// The real program in a real terminal: tmux runs build/klavo in a pane, the test types into it and
// reads the pane's text and colours back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "testing/program_pane.h"
#include "testing/temp_dir.h"

using TerminalEndToEndTest = ProgramPaneTest;

TEST_F(TerminalEndToEndTest, SignInEchoesTheTypedName) {
  start("");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeText(tmux_, "taro");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])taro")) << capturePane(tmux_);
  sendKeys(tmux_, {"Enter"});
  // The name comes back in upper case and padded to eight columns: "TARO", four blanks, then the
  // blank before the colon.
  ASSERT_TRUE(waitForPane(tmux_, "TARO     : New Entry")) << capturePane(tmux_);
  // The confirmation blinks, the blank inside it too.
  EXPECT_TRUE(waitForPane(tmux_, "\x1b[5mOK? (Y/N)", true)) << capturePane(tmux_, true);
}

// Covers both directions: the refusal of "a,b" must reach the pane as readable Japanese, and the
// full-width name typed next must reach the program as characters it can upper-case.
TEST_F(TerminalEndToEndTest, JapaneseTextTravelsAsShiftJis) {
  start("");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeText(tmux_, "a,b");
  sendKeys(tmux_, {"Enter"});
  // Waiting for the refusal keeps the next letters from being typed while the first name is still
  // being handled.
  ASSERT_TRUE(waitForPane(tmux_, "再入力してください")) << capturePane(tmux_);
  // Full-width letters typed become upper case in the name: the program saw Shift-JIS bytes.
  typeText(tmux_, "ｔａｒｏ");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])ｔａｒｏ")) << capturePane(tmux_);
  sendKeys(tmux_, {"Enter"});
  EXPECT_TRUE(waitForPane(tmux_, "ＴＡＲＯ : New Entry")) << capturePane(tmux_);
}

TEST_F(TerminalEndToEndTest, CtrlCEndsTheProgramAndRestoresTheTerminal) {
  start("");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeText(tmux_, "ab");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])ab"));
  sendKeys(tmux_, {"C-c"});
  // 130 is 128 + 2, the status a shell reports for a program ended by SIGINT.
  EXPECT_EQ(exitStatus(), 130);
  expectTerminalRestored();
  // The last screen stays, and the prompt comes below it.
  std::string capture = capturePane(tmux_);
  EXPECT_NE(capture.find("Your Name? (or[CR])ab"), std::string::npos) << capture;
  EXPECT_GT(rowOf(capture, "PROMPT$"), rowOf(capture, "*Break*")) << capture;
  // The comparison above sets only the order of the two rows; a row of 0 or more shows that
  // "*Break*" is on the screen at all.
  EXPECT_GE(rowOf(capture, "*Break*"), 0) << capture;
}

TEST_F(TerminalEndToEndTest, CtrlCDuringTheStartSignalEndsAtOnce) {
  start("taro");
  ASSERT_TRUE(waitForPane(tmux_, "READY !")) << capturePane(tmux_);
  sendKeys(tmux_, {"C-c"});
  EXPECT_EQ(exitStatus(), 130);
  expectTerminalRestored();
  // Ended while the signal still stood, not once the typing began.
  std::string capture = capturePane(tmux_);
  EXPECT_GE(rowOf(capture, "READY !"), 0) << capture;
  EXPECT_GE(rowOf(capture, "*Break*"), 0) << capture;
}

TEST_F(TerminalEndToEndTest, SigtermRestoresTheTerminal) {
  start("");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  int pid = programPid();
  // Must hold before kill: a pid of 0 would signal the test's own process group, and -1 every
  // process the user may signal.
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(exitStatus(), 128 + SIGTERM);
  expectTerminalRestored();
}

TEST_F(TerminalEndToEndTest, ColoursArriveAsTerminalColours) {
  startGame("taro");
  std::string capture = capturePane(tmux_, true);
  // Row 1: the title reversed cyan, the status reversed white, the player reversed green; reversed
  // cells hold black characters.
  std::string header = lineWith(capture, "KLAVOR-STADIA 1.40");
  // In these sequences 40 to 47 set the background and 30 to 37 the character colour: 46 is cyan,
  // 47 white, 42 green, and 30 black characters. Each background must be switched on to the left
  // of the text it belongs to, hence the comparisons of offsets below.
  size_t title = header.find("\x1b[46m");
  size_t status = header.find("\x1b[47m");
  size_t player = header.find("\x1b[42m");
  EXPECT_NE(header.find("\x1b[30m"), std::string::npos) << header;
  EXPECT_NE(title, std::string::npos) << header;
  EXPECT_NE(status, std::string::npos) << header;
  EXPECT_NE(player, std::string::npos) << header;
  EXPECT_LT(title, header.find("KLAVOR-STADIA"));
  EXPECT_LT(status, header.find("STAGE:"));
  EXPECT_LT(player, header.find("PLAYER'S NAME"));
  // Row 12: two red lamps and a green one, lit, before "GO !!!!".
  std::string lamps = lineWith(capture, "GO !!!!");
  // The lamp must follow its colour sequence directly, so a red or green set for some other text
  // on the row does not count.
  EXPECT_NE(lamps.find("\x1b[31m\u25C9"), std::string::npos) << lamps;
  EXPECT_NE(lamps.find("\x1b[32m\u25C9"), std::string::npos) << lamps;
  // The time display's large digits in cyan.
  EXPECT_NE(capture.find("\x1b[36m"), std::string::npos);
}

TEST_F(TerminalEndToEndTest, MonochromeSwitchLeavesOnlyWhite) {
  startGame("taro -nt");
  std::string capture = capturePane(tmux_, true);
  std::string header = lineWith(capture, "KLAVOR-STADIA 1.40");
  EXPECT_NE(header.find("\x1b[47m"), std::string::npos) << header;
  // White on the header, checked above, shows that reversed cells are still drawn, so the missing
  // colours do not come from an empty screen. The message prints colour + 1 to leave out the
  // Escape byte, which would otherwise colour the test's own output.
  for (const char* colour : {"\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[34m", "\x1b[35m",
                             "\x1b[36m", "\x1b[41m", "\x1b[42m", "\x1b[43m", "\x1b[46m"})
    EXPECT_EQ(capture.find(colour), std::string::npos) << "colour " << colour + 1;
}

// An arrow key arrives as several bytes beginning with Escape. Were they split into single keys,
// the first would end the game; as one special key they count as exactly one miss. The lone Escape
// sent afterwards does end it, once its delay is over.
TEST_F(TerminalEndToEndTest, ArrowIsAKeyAndEscapeEndsTheGame) {
  startTyping("taro");
  sendKeys(tmux_, {"Up"});
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  EXPECT_EQ(capturePane(tmux_).find("Try again? (Y/N)"), std::string::npos);
  sendKeys(tmux_, {"Escape"});
  EXPECT_TRUE(waitForPane(tmux_, "Try again? (Y/N)", false, 3)) << capturePane(tmux_);
}

TEST_F(TerminalEndToEndTest, SmallTerminalWaitsUntilItIsLargeEnough) {
  start("", paneOfSize(60, 20));
  ASSERT_TRUE(waitForPane(tmux_, "The terminal is too small: 60 x 20.")) << capturePane(tmux_);
  EXPECT_TRUE(waitForPane(tmux_, "needs at least 80 x 25"));
  // Exactly the size the message asks for, so the limit itself must be accepted: 80 columns and 25
  // rows are enough, and the program goes on without a restart.
  resizeTmux(tmux_, 80, 25);
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  EXPECT_EQ(capturePane(tmux_).find("too small"), std::string::npos);
}

// The wait for a larger window comes before sign-in, yet Ctrl-C must leave it by the same route:
// status 130, the terminal restored and "*Break*" shown.
TEST_F(TerminalEndToEndTest, CtrlCEndsTheWaitForALargerTerminal) {
  start("", paneOfSize(60, 20));
  ASSERT_TRUE(waitForPane(tmux_, "too small")) << capturePane(tmux_);
  sendKeys(tmux_, {"C-c"});
  EXPECT_EQ(exitStatus(), 130);
  expectTerminalRestored();
  EXPECT_GE(rowOf(capturePane(tmux_), "*Break*"), 0) << capturePane(tmux_);
}

TEST_F(TerminalEndToEndTest, ResizeRepaintsTheWholeScreen) {
  start("");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeText(tmux_, "abc");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])abc"));
  resizeTmux(tmux_, 100, 30);
  EXPECT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])abc")) << capturePane(tmux_);
  // Below the minimum the notice takes the place of the sign-in screen, so the prompt and "abc"
  // seen after growing back to 80 x 25 must have been painted anew.
  resizeTmux(tmux_, 60, 20);
  ASSERT_TRUE(waitForPane(tmux_, "too small")) << capturePane(tmux_);
  resizeTmux(tmux_, 80, 25);
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])abc")) << capturePane(tmux_);
  // Typing goes on where it was.
  typeText(tmux_, "d");
  EXPECT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])abcd")) << capturePane(tmux_);
}

// Needs no pane, so it is a plain TEST: the program is run through the shell with its input and
// output on /dev/null. The process id in the file name keeps test processes running side by side
// from sharing one error file.
TEST(TerminalNotATerminalTest, RedirectedInputGetsAMessage) {
  std::string err = std::filesystem::temp_directory_path() / ("klavo-e2e-err-" + std::to_string(getpid()));
  std::string command = std::string("timeout 10 '") + KLAVO_BINARY + "' </dev/null >/dev/null 2>'" + err + "'";
  // system returns a wait status, not an exit code, so WIFEXITED has to hold before WEXITSTATUS
  // means anything.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  // timeout exits with 124 when its 10 seconds run out. That is non-zero too, so the check above
  // would take a hang for a proper refusal.
  EXPECT_NE(WEXITSTATUS(status), 124) << "the program hung";
  EXPECT_NE(readFileBytes(err).find("needs a terminal"), std::string::npos) << readFileBytes(err);
  std::filesystem::remove(err);
}
