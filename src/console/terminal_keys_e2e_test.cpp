// The real program reading keys in tmux as players type them: keys the terminal type does not
// name, bytes that start no character, Escape at once, a standard input that an earlier program
// left non-blocking, and Ctrl-C while the terminal is still too small.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/program_pane.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system CPU time of a process so far, in seconds.
double cpuSeconds(int pid) {
  std::string stat = readFileBytes("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(") ");
  if (end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  // From the state (field 3) on: utime and stime are fields 14 and 15.
  for (int skip = 3; skip < 14; ++skip) fields >> field;
  long user = 0, system = 0;
  fields >> user >> system;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

bool waitForBell(const Tmux& tmux) {
  Clock::time_point start = Clock::now();
  while (paneValue(tmux, "#{window_bell_flag}") != "1") {
    if (secondsSince(start) > 5) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A pane of tmux's own type, the program told it runs in an xterm: the commonest setting, under
// which Home and End come as sequences that the program's terminfo entry does not name.
PaneSetup xtermInTmux() {
  PaneSetup setup;
  setup.tmux.defaultTerminal = "tmux-256color";
  setup.prefix = "TERM=xterm-256color";
  return setup;
}

using TerminalKeysTest = ProgramPaneTest;

TEST_F(TerminalKeysTest, UnnamedSequencesAreOneKeyEachAndNeverEscape) {
  ASSERT_NO_FATAL_FAILURE(startTyping("taro", xtermInTmux()));
  // In one burst, as fast typing or a held key sends them.
  sendKeys(tmux_, {"Home", "End", "PPage", "F5", "C-Left", "M-x"});
  // The line's first character is never a space, so each of the six is a miss.
  EXPECT_TRUE(waitForPane(tmux_, "MISS:   6")) << capturePane(tmux_);
  std::string capture = capturePane(tmux_);
  EXPECT_EQ(capture.find("Try again? (Y/N)"), std::string::npos) << capture;
  // Nothing of the sequences was echoed: row 13 holds the marker alone.
  std::vector<std::string> rows = captureLines(capture);
  ASSERT_GT(rows.size(), 12u);
  EXPECT_EQ(rows[12], "_") << capture;
  sendKeys(tmux_, {"Escape"});
  EXPECT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
}

// Escape alone may start a sequence; the program must decide soon that it does not. The game's
// end shows at once as the first of its three beeps, while "GAME OVER!" waits two seconds. The
// figures go to the test's output; the bound only tells a prompt end from a missed or late one.
TEST_F(TerminalKeysTest, EscapeEndsTheGameAtOnce) {
  PaneSetup setup = xtermInTmux();
  setup.recordOutput = true;
  ASSERT_NO_FATAL_FAILURE(startTyping("taro", setup));
  size_t before = output().size();
  Clock::time_point sent = Clock::now();
  sendKeys(tmux_, {"Escape"});
  while (output().find('\a', before) == std::string::npos) {
    ASSERT_LT(secondsSince(sent), 5) << capturePane(tmux_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double milliseconds = secondsSince(sent) * 1000;
  std::cout << "Escape to the game's end, the tmux command included: " << milliseconds << " ms\n";
  RecordProperty("escape_ms", std::to_string(milliseconds));
  EXPECT_LT(milliseconds, 300);
  EXPECT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
}

// A title report or other control string typed or pasted at the name prompt is one key, which
// the prompt ignores: none of its bytes becomes part of the name.
TEST_F(TerminalKeysTest, ControlStringsAtTheNamePromptAreNoText) {
  start("", xtermInTmux());
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeBytes(tmux_, "\x1b]0;title\x07\x1bP1$r0m\x1b\\ta");
  typeText(tmux_, "ro");
  sendKeys(tmux_, {"Enter"});
  ASSERT_TRUE(waitForPane(tmux_, "TARO     : New Entry")) << capturePane(tmux_);
  EXPECT_EQ(lineWith(capturePane(tmux_), "Your Name?"), "Your Name? (or[CR])taro");
  sendKeys(tmux_, {"C-c"});
  EXPECT_EQ(exitStatus(), 130);
}

struct RefusedKey {
  const char* what;
  const char* bytes;
};

void PrintTo(const RefusedKey& key, std::ostream* out) {
  *out << key.what;
}

class RefusedKeyTest : public ProgramPaneTest, public testing::WithParamInterface<RefusedKey> {};

// At the name prompt: a beep, nothing shown, and the keys after it arrive as typed.
TEST_P(RefusedKeyTest, BeepsAtTheNamePromptAndTheNameAfterItIsTakenWhole) {
  start("", xtermInTmux());
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  ASSERT_EQ(paneValue(tmux_, "#{window_bell_flag}"), "0");
  typeBytes(tmux_, GetParam().bytes);
  EXPECT_TRUE(waitForBell(tmux_));
  typeText(tmux_, "taro");
  sendKeys(tmux_, {"Enter"});
  ASSERT_TRUE(waitForPane(tmux_, "TARO     : New Entry")) << capturePane(tmux_);
  EXPECT_EQ(lineWith(capturePane(tmux_), "Your Name?"), "Your Name? (or[CR])taro");
  sendKeys(tmux_, {"C-c"});
  EXPECT_EQ(exitStatus(), 130);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RefusedKeyTest,
    testing::Values(RefusedKey{"InvalidByte", "\xff"},
                    // Valid characters of the terminal that Shift-JIS has no form for.
                    RefusedKey{"AccentedLetter", "\xc3\xa9"},
                    RefusedKey{"Emoji", "\xf0\x9f\x98\x80"}),
    [](const testing::TestParamInfo<RefusedKey>& info) { return info.param.what; });

using NonBlockingInputTest = ProgramPaneTest;

// An earlier program in the same shell left the terminal non-blocking; every wait for a key
// must still sleep.
TEST_F(NonBlockingInputTest, WaitingForKeysTakesNoCpu) {
  PaneSetup setup;
  setup.before =
      "python3 -c 'import fcntl, os; "
      "fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)'";
  start("", setup);
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  int pid = programPid();
  ASSERT_GT(pid, 0);
  double before = cpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(cpuSeconds(pid) - before, 0.2) << "CPU seconds in 2 s at the name prompt";
  ASSERT_NO_FATAL_FAILURE(enterName("taro"));
  before = cpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(cpuSeconds(pid) - before, 0.1) << "CPU seconds in 1 s at OK? (Y/N)";
  sendKeys(tmux_, {"C-c"});
  EXPECT_EQ(exitStatus(), 130);
  expectTerminalRestored();
}

struct TooSmallCase {
  const char* what;
  bool known;  // TARO has a record before the run
};

void PrintTo(const TooSmallCase& c, std::ostream* out) {
  *out << c.what;
}

class TooSmallAtStartTest : public ProgramPaneTest,
                            public testing::WithParamInterface<TooSmallCase> {};

// The player gives up before the screen ever fitted: nothing was played, so nothing is stored.
TEST_P(TooSmallAtStartTest, CtrlCLeavesTheRegistryAsItWas) {
  std::string registry = playerBytes("HANAKO", 4) + playerBytes("TARO", 2);
  if (GetParam().known) writeFile("klavo.who", registry);
  start("taro", paneOfSize(60, 20));
  ASSERT_TRUE(waitForPane(tmux_, "too small")) << capturePane(tmux_);
  sendKeys(tmux_, {"C-c"});
  EXPECT_EQ(exitStatus(), 130);
  expectTerminalRestored();
  if (GetParam().known) {
    EXPECT_TRUE(fileText("klavo.who") == registry) << "the registry changed";
  } else {
    EXPECT_FALSE(std::filesystem::exists(path("klavo.who"))) << "a registry was created";
  }
  EXPECT_FALSE(std::filesystem::exists(path("klavo.rnk")));
}

INSTANTIATE_TEST_SUITE_P(Players, TooSmallAtStartTest,
                         testing::Values(TooSmallCase{"NewPlayer", false},
                                         TooSmallCase{"KnownPlayer", true}),
                         [](const testing::TestParamInfo<TooSmallCase>& info) {
                           return info.param.what;
                         });

}  // namespace
