// The real program in tmux told to stop or end by a signal during a game, and past the file size
// limit: it ends with the signal's status or the disk-full report, the shell gets its terminal
// back in order, and the registry holds only whole records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "testing/program_pane.h"
#include "testing/record_builder.h"

namespace {

// The process state letter of /proc/PID/stat: R, S, T...
char processState(int pid) {
  std::string stat;
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (file == nullptr) return '?';
  char buffer[512];
  size_t count = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  stat.assign(buffer, count);
  size_t end = stat.rfind(") ");
  return end == std::string::npos ? '?' : stat[end + 2];
}

bool waitForState(int pid, char state) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (processState(pid) != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// How many times the program printed text: a whole repaint prints the title once.
int timesPrinted(const std::string& output, const std::string& text) {
  std::string printed = printedText(output);
  int count = 0;
  for (std::size_t at = printed.find(text); at != std::string::npos;
       at = printed.find(text, at + 1))
    ++count;
  return count;
}

class EndingSignalTest : public ProgramPaneTest, public testing::WithParamInterface<int> {};

// Signals whose default is to end the process; those of a closed terminal and a shutdown, hangup
// and terminate, are the fault tests'.
TEST_P(EndingSignalTest, DuringAGameEndsWithItsStatusAndGivesTheTerminalBack) {
  std::string registry = playerBytes("TARO", 2);
  writeFile("klavo.who", registry);
  PaneSetup setup;
  setup.before = "ulimit -c 0";  // no core file of the signals that would leave one
  ASSERT_NO_FATAL_FAILURE(startTyping("taro", setup));
  int pid = programPid();
  ASSERT_GT(pid, 0);
  kill(pid, GetParam());
  EXPECT_EQ(exitStatus(), 128 + GetParam()) << capturePane(tmux_);
  expectTerminalRestored();
  // The game was started in the registry and never counted.
  std::string after = fileText("klavo.who");
  ASSERT_EQ(after.size(), registry.size());
  EXPECT_EQ(after.substr(0, 18), registry.substr(0, 18));
  EXPECT_EQ(recordAt(after, 1).gamesPlayed, 2);
  EXPECT_EQ(recordAt(after, 1).lastScore, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM,
                                         SIGPROF, SIGSYS, SIGTRAP, SIGSTKFLT, SIGPWR, SIGQUIT,
                                         SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

using StopSignalTest = ProgramPaneTest;

// As `kill -STOP` and `fg` do it: while the program is stopped the shell puts its own modes back
// and other output covers the screen.
TEST_F(StopSignalTest, ContinuedGameTakesTheTerminalBackAndRepaints) {
  PaneSetup setup;
  setup.recordOutput = true;
  ASSERT_NO_FATAL_FAILURE(startTyping("taro", setup));
  int pid = programPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGSTOP);
  ASSERT_TRUE(waitForState(pid, 'T'));
  std::string tty = paneValue(tmux_, "#{pane_tty}");
  ASSERT_EQ(std::system(("stty sane <" + shellWord(tty)).c_str()), 0);
  int terminal = open(tty.c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  std::string other;
  for (int line = 0; line < 30; ++line) other += "\r\nOTHER OUTPUT";
  ASSERT_EQ(write(terminal, other.data(), other.size()), static_cast<ssize_t>(other.size()));
  close(terminal);
  ASSERT_TRUE(waitForPaneWithout(tmux_, "KLAVOR-STADIA 1.40")) << capturePane(tmux_);

  std::size_t stopped = output().size();
  kill(pid, SIGCONT);
  EXPECT_TRUE(waitForPane(tmux_, "KLAVOR-STADIA 1.40")) << capturePane(tmux_);
  EXPECT_TRUE(waitForPaneWithout(tmux_, "OTHER OUTPUT")) << capturePane(tmux_);
  // One repaint: the whole screen once, not again at the next wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(timesPrinted(output().substr(stopped), "KLAVOR-STADIA 1.40"), 1);
  // Raw again: a key comes at once, without Enter, and the terminal does not echo it.
  typeText(tmux_, "@");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  EXPECT_EQ(capturePane(tmux_).find('@'), std::string::npos) << capturePane(tmux_);
  endGameAndDecline();
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  expectTerminalRestored();
}

// A terminal whose strings make the way back longer than any fixed buffer would hold: a signal's
// end still says it whole.
TEST_F(StopSignalTest, ASignalsEndSaysLongTerminalStringsWhole) {
  std::string cnorm = "\\E[?25h";
  for (int i = 0; i < 75; ++i) cnorm += "\\E[0m";
  std::string why;
  if (!compileTerminfo(dir_,
                       "klavo-long|a terminal with a long cnorm,\n"
                       "\tuse=xterm-256color, cnorm=" + cnorm + ",\n",
                       &why))
    GTEST_SKIP() << why;
  PaneSetup setup;
  setup.prefix = "TERMINFO=" + shellWord(dir_ + "/terminfo") + " TERM=klavo-long";
  setup.recordOutput = true;
  ASSERT_NO_FATAL_FAILURE(startTyping("taro", setup));
  int pid = programPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(exitStatus(), 128 + SIGTERM);
  std::string shown = "\x1b[?25h";
  for (int i = 0; i < 75; ++i) shown += "\x1b[0m";
  std::string output = this->output();
  std::size_t last = output.rfind(shown);
  ASSERT_NE(last, std::string::npos) << "the cursor was never shown again";
  EXPECT_LT(output.size() - last, 400u) << "not at the end";
  EXPECT_EQ(paneValue(tmux_, "#{cursor_flag}"), "1");
}

// An interactive shell with job control in the pane, as a player has, the program run from it.
class JobControlTest : public ProgramPaneTest {
 protected:
  void SetUp() override {
    ProgramPaneTest::SetUp();
    if (IsSkipped()) return;
    std::string shell = "cd " + shellWord(dir_) +
                        " && PS1='PROMPT$ ' exec bash --norc --noprofile -i 2>&1";
    ASSERT_TRUE(startTmux(tmux_, dir_, shell, 80, 30));
    ASSERT_TRUE(waitForPane(tmux_, "PROMPT$")) << capturePane(tmux_);
    run("set -b");  // news of a job at once, not at the next prompt
  }
  void run(const std::string& line) {
    typeText(tmux_, line);
    sendKeys(tmux_, {"Enter"});
  }
  // The modes of the pane's terminal as they are now.
  std::string modes() {
    std::string tty = paneValue(tmux_, "#{pane_tty}");
    std::string out = path("modes");
    // A failed stty leaves the file empty, and the comparison with it fails.
    (void)!std::system(("stty -a <" + shellWord(tty) + " >" + shellWord(out)).c_str());
    return " " + fileText("modes");
  }
  void expectRaw() {
    std::string now = modes();
    EXPECT_NE(now.find(" -icanon "), std::string::npos) << now;
    EXPECT_NE(now.find(" -echo "), std::string::npos) << now;
  }
  std::string program() const { return shellWord(KLAVO_BINARY); }
};

// Ctrl-Z, or a SIGTSTP sent to the program, then `fg`: the program takes the terminal back and
// repaints the whole screen once, not again at its next wait.
TEST_F(JobControlTest, AStopAndFgRepaintOnce) {
  recordOutput(tmux_, path("output.raw"));
  run(program() + " taro");
  ASSERT_NO_FATAL_FAILURE(waitForTyping());
  for (bool key : {true, false}) {
    SCOPED_TRACE(key ? "Ctrl-Z" : "SIGTSTP");
    if (key) {
      sendKeys(tmux_, {"C-z"});
    } else {
      int pid = programPid();
      ASSERT_GT(pid, 0);
      kill(pid, SIGTSTP);
    }
    ASSERT_TRUE(waitForPane(tmux_, "Stopped")) << capturePane(tmux_);
    ASSERT_TRUE(waitForPane(tmux_, "PROMPT$")) << capturePane(tmux_);
    std::size_t stopped = output().size();
    run("clear; fg");
    ASSERT_TRUE(waitForPane(tmux_, "KLAVOR-STADIA 1.40")) << capturePane(tmux_);
    // A second take-back would come at the next wait, at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(timesPrinted(output().substr(stopped), "KLAVOR-STADIA 1.40"), 1);
    expectRaw();
  }
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "n");
  run("echo status=$?");
  EXPECT_TRUE(waitForPane(tmux_, "status=0")) << capturePane(tmux_);
}

// Ctrl-Z pauses the program to the shell, as in every terminal program; `fg` repaints the game,
// which goes on with its clock.
TEST_F(JobControlTest, CtrlZInAGamePausesToTheShellAndFgGoesOn) {
  run(program() + " taro");
  ASSERT_NO_FATAL_FAILURE(waitForTyping());
  typeText(tmux_, "@");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  sendKeys(tmux_, {"C-z"});
  ASSERT_TRUE(waitForPane(tmux_, "Stopped")) << capturePane(tmux_);
  ASSERT_TRUE(waitForPane(tmux_, "PROMPT$")) << capturePane(tmux_);
  EXPECT_EQ(programPid() > 0, true);
  run("clear; fg");
  ASSERT_TRUE(waitForPane(tmux_, "KLAVOR-STADIA 1.40")) << capturePane(tmux_);
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);  // not a miss itself
  expectRaw();
  typeText(tmux_, "@");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   2")) << capturePane(tmux_);
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "n");
  ASSERT_TRUE(waitForPane(tmux_, "Rank  Name")) << capturePane(tmux_);
  run("echo status=$?");
  EXPECT_TRUE(waitForPane(tmux_, "status=0")) << capturePane(tmux_);
}

TEST_F(JobControlTest, CtrlZAtTheNamePromptPausesToTheShellAndFgGoesOn) {
  run(program());
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeText(tmux_, "ta");
  sendKeys(tmux_, {"C-z"});
  ASSERT_TRUE(waitForPane(tmux_, "Stopped")) << capturePane(tmux_);
  run("clear; fg");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])ta")) << capturePane(tmux_);
  typeText(tmux_, "ro");
  sendKeys(tmux_, {"Enter"});
  ASSERT_TRUE(waitForPane(tmux_, "TARO     : New Entry")) << capturePane(tmux_);
  ASSERT_TRUE(waitForPane(tmux_, "OK? (Y/N)")) << capturePane(tmux_);
  sendKeys(tmux_, {"C-c"});
  run("echo status=$?");
  EXPECT_TRUE(waitForPane(tmux_, "status=130")) << capturePane(tmux_);
}

// Started with &, the program waits for the terminal; after `fg` it plays in its own modes.
TEST_F(JobControlTest, StartedInTheBackgroundItPlaysInItsOwnModesAfterFg) {
  run(program() + " taro &");
  ASSERT_TRUE(waitForPane(tmux_, "Stopped")) << capturePane(tmux_);
  EXPECT_EQ(fileText("klavo.who"), "") << "played in the background";
  run("fg");
  ASSERT_NO_FATAL_FAILURE(waitForTyping());
  expectRaw();
  typeText(tmux_, "@");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  EXPECT_EQ(capturePane(tmux_).find('@'), std::string::npos) << capturePane(tmux_);
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "n");
  run("echo status=$?");
  EXPECT_TRUE(waitForPane(tmux_, "status=0")) << capturePane(tmux_);
  // What a command run from the shell now finds: the modes given back are those of the
  // foreground, not those the shell's line editor had while the program waited behind it.
  run("stty -a >" + shellWord(path("after")) + "; echo done");
  ASSERT_TRUE(waitForPane(tmux_, "done")) << capturePane(tmux_);
  std::string after = " " + fileText("after");
  EXPECT_NE(after.find(" icanon "), std::string::npos) << after;
  EXPECT_NE(after.find(" echo "), std::string::npos) << after;
}

struct SizeLimitCase {
  const char* what;
  int othersBefore;  // records before TARO's
  const char* args;  // TARO, or a new player whose record would go at the end
};

void PrintTo(const SizeLimitCase& c, std::ostream* out) {
  *out << c.what;
}

class FileSizeLimitTest : public ProgramPaneTest,
                          public testing::WithParamInterface<SizeLimitCase> {};

// `ulimit -f`: a write past the limit must fail and be reported like a full disk, not end the
// program halfway through a record.
TEST_P(FileSizeLimitTest, WritePastTheLimitIsReportedAndNothingIsTorn) {
  std::filesystem::create_directories(path("files"));
  std::string registry;
  for (int i = 0; i < GetParam().othersBefore; ++i)
    registry += playerBytes("P" + std::to_string(i), 1);
  registry += playerBytes("TARO", 2);
  writeFile("files/klavo.who", registry);
  PaneSetup setup;
  setup.workDir = "files";
  setup.before = "ulimit -c 0";
  setup.prefix = "prlimit --fsize=4096";
  start(GetParam().args, setup);
  EXPECT_EQ(exitStatus(), 1) << capturePane(tmux_);
  EXPECT_NE(fileText("stderr").find("(ERR=61)"), std::string::npos) << fileText("stderr");
  expectTerminalRestored();
  std::string after = fileText("files/klavo.who");
  EXPECT_EQ(after.size(), registry.size());
  EXPECT_TRUE(after == registry) << "the registry's bytes changed";
  // Besides the registry only its journal may stand there, holding no entry to replay.
  std::string others;
  for (const auto& entry : std::filesystem::directory_iterator(path("files"))) {
    std::string name = entry.path().filename();
    if (name != "klavo.who" && name != "klavo.who.jnl") others += name + " ";
  }
  EXPECT_EQ(others, "") << "a file was left behind";
  std::string journal = fileText("files/klavo.who.jnl");
  EXPECT_EQ(journal.find_first_not_of('\0'), std::string::npos) << "the journal holds an entry";
}

INSTANTIATE_TEST_SUITE_P(Registries, FileSizeLimitTest,
                         testing::Values(
                             // 120 records, 4560 bytes: TARO's, the last, starts past the limit.
                             SizeLimitCase{"KnownPlayerPastTheLimit", 119, "taro"},
                             // 107 records, 4066 bytes: the new record would cross the limit.
                             SizeLimitCase{"NewPlayerAcrossTheLimit", 106, "jiro"}),
                         [](const testing::TestParamInfo<SizeLimitCase>& info) {
                           return info.param.what;
                         });

}  // namespace
