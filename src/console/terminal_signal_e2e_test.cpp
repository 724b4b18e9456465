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
  ASSERT_NO_FATAL_FAILURE(startTyping("taro"));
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

  kill(pid, SIGCONT);
  EXPECT_TRUE(waitForPane(tmux_, "KLAVOR-STADIA 1.40")) << capturePane(tmux_);
  EXPECT_TRUE(waitForPaneWithout(tmux_, "OTHER OUTPUT")) << capturePane(tmux_);
  // Raw again: a key comes at once, without Enter, and the terminal does not echo it.
  typeText(tmux_, "@");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  EXPECT_EQ(capturePane(tmux_).find('@'), std::string::npos) << capturePane(tmux_);
  endGameAndDecline();
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  expectTerminalRestored();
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
