// The real program in tmux when things go wrong around it: the window resized during a game, the
// terminal closed or the program told to end in a game and at the prompt, a read-only directory
// and a full disk. The terminal comes back in order and the registry holds only whole records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/program_pane.h"
#include "testing/record_builder.h"
#include "testing/temp_dir.h"
#include "testing/tmux.h"

namespace {

bool processGone(int pid) {
  std::string stat = readFileBytes("/proc/" + std::to_string(pid) + "/stat");
  size_t state = stat.rfind(')');
  return stat.empty() || (state != std::string::npos && stat.compare(state, 3, ") Z") == 0);
}

class TerminalFaultTest : public ProgramPaneTest {
 protected:
  void SetUp() override {
    ProgramPaneTest::SetUp();
    if (IsSkipped()) return;
    // TARO is the player of the games; the others must come through untouched.
    registry_ = playerBytes("HANAKO", 4) + playerBytes("TARO", 2) + playerBytes("JIRO", 7);
    writeFile("klavo.who", registry_);
  }

  void TearDown() override {
    stopTmux(tmux_);
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    ProgramPaneTest::TearDown();
  }

  // Runs the program with args in workDir (under the test's directory).
  void start(const std::string& args, const std::string& workDir = ".") {
    PaneSetup setup;
    setup.workDir = workDir;
    ProgramPaneTest::start(args, setup);
  }

  // Starts a game of TARO and waits until the typing has begun.
  void startGame() { startTyping("taro"); }

  // The registry after a game of TARO that ended before its result: every record whole, the
  // others as they were, and TARO's game started but not counted.
  void expectGameStartedOnly(const std::string& registry) {
    ASSERT_EQ(registry.size(), registry_.size());
    EXPECT_EQ(registry.substr(0, 38), registry_.substr(0, 38));
    EXPECT_EQ(registry.substr(76), registry_.substr(76));
    EXPECT_EQ(registry.substr(38, 8), "TARO    ");
    EXPECT_EQ(recordAt(registry, 2).gamesPlayed, 2);  // the game is not counted
    EXPECT_EQ(recordAt(registry, 2).lastScore, 0);    // its last score waits in the program
  }

  // Mounts a file system of the given type at dir_/name; false with the reason when this machine
  // does not allow it.
  bool mountAt(const std::string& name, const char* source, const char* type, unsigned long flags,
               const char* options, std::string* reason) {
    std::string target = dir_ + "/" + name;
    std::filesystem::create_directories(target);
    if (mount(source, target.c_str(), type, flags, options) != 0) {
      *reason = std::string("cannot mount here: ") + std::strerror(errno);
      return false;
    }
    mounted_ = target;
    return true;
  }

  std::string registry_;
  std::string mounted_;
};

TEST_F(TerminalFaultTest, ResizeDuringAGameKeepsTheGameGoing) {
  startGame();
  typeText(tmux_, "#");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  resizeTmux(tmux_, 100, 30);
  ASSERT_TRUE(waitForPane(tmux_, "KLAVOR-STADIA 1.40")) << capturePane(tmux_);
  resizeTmux(tmux_, 60, 20);
  ASSERT_TRUE(waitForPane(tmux_, "too small")) << capturePane(tmux_);
  resizeTmux(tmux_, 80, 25);
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   1")) << capturePane(tmux_);
  EXPECT_TRUE(waitForPane(tmux_, "KLAVOR-STADIA 1.40")) << capturePane(tmux_);
  // Keys still count.
  typeText(tmux_, "#");
  ASSERT_TRUE(waitForPane(tmux_, "MISS:   2")) << capturePane(tmux_);
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "n");
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  expectTerminalRestored();
  std::string registry = fileText("klavo.who");
  ASSERT_EQ(registry.size(), registry_.size());
  EXPECT_EQ(recordAt(registry, 2).gamesPlayed, 3);
  EXPECT_EQ(recordAt(registry, 2).totalMisses, 2);
}

// The signal alone, the terminal still there to be looked at: as a closed terminal or a shutdown
// sends it.
TEST_F(TerminalFaultTest, HangupOrTerminateSignalDuringAGameRestoresTheTerminal) {
  for (int signalNumber : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signalNumber));
    writeFile("klavo.who", registry_);
    startGame();
    int pid = programPid();
    ASSERT_GT(pid, 0);
    kill(pid, signalNumber);
    EXPECT_EQ(exitStatus(), 128 + signalNumber);
    expectTerminalRestored();
    expectGameStartedOnly(fileText("klavo.who"));
    stopTmux(tmux_);
  }
}

TEST_F(TerminalFaultTest, HangupAtTheNamePromptLeavesTheRegistryAlone) {
  start("");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeText(tmux_, "hanako");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])hanako"));
  kill(programPid(), SIGHUP);
  EXPECT_EQ(exitStatus(), 128 + SIGHUP);
  expectTerminalRestored();
  EXPECT_EQ(fileText("klavo.who"), registry_);
}

// The terminal really goes away: the program must end, not hang or spin on a dead terminal.
TEST_F(TerminalFaultTest, ClosedTerminalDuringAGameEndsTheProgram) {
  startGame();
  int pid = programPid();
  ASSERT_GT(pid, 0);
  stopTmux(tmux_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!processGone(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(processGone(pid)) << "the program still runs without its terminal";
  expectGameStartedOnly(fileText("klavo.who"));
}

// A terminal that refuses the program's modes: the player is told why, and the terminal is left as
// it was, the file status flags that the shell shares with the program included (left
// non-blocking, every read of the shell's would fail).
TEST_F(TerminalFaultTest, RefusedModesAreReportedAndTheTerminalIsLeftAsItWas) {
  PaneSetup setup;
  setup.prefix = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 LD_PRELOAD=" +
                 shellWord(KLAVO_WAIT_SHIM) + " KLAVO_SHIM_REFUSE_RAW=1";
  ProgramPaneTest::start("taro", setup);
  EXPECT_EQ(exitStatus(), 1) << capturePane(tmux_);
  EXPECT_NE(fileText("stderr").find("The terminal's modes cannot be set: Input/output error."),
            std::string::npos)
      << fileText("stderr");
  expectTerminalRestored();
  // The pane's shell, now its final sleep, holds the terminal's open file as the program had it.
  std::string fdinfo = readFileBytes("/proc/" + paneValue(tmux_, "#{pane_pid}") + "/fdinfo/0");
  std::size_t flags = fdinfo.find("flags:");
  ASSERT_NE(flags, std::string::npos) << fdinfo;
  EXPECT_EQ(std::strtol(fdinfo.c_str() + flags + 6, nullptr, 8) & O_NONBLOCK, 0) << fdinfo;
  EXPECT_EQ(fileText("klavo.who"), registry_);
}

TEST_F(TerminalFaultTest, ReadOnlyDirectoryIsReportedAndNothingChanges) {
  std::string reason;
  std::string source = dir_ + "/files";
  std::filesystem::create_directories(source);
  writeFileBytes(source + "/klavo.who", registry_);
  if (!mountAt("read-only", source.c_str(), nullptr, MS_BIND, nullptr, &reason))
    GTEST_SKIP() << reason;
  if (mount(nullptr, mounted_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "cannot make the bind mount read-only: " << std::strerror(errno);
  start("taro", "read-only");
  EXPECT_EQ(exitStatus(), 1);
  EXPECT_NE(fileText("stderr").find("(ERR=70)"), std::string::npos) << fileText("stderr");
  expectTerminalRestored();
  EXPECT_EQ(readFileBytes(source + "/klavo.who"), registry_);
}

// A tmpfs with no page to spare: a new player's record would need a new page of the file, the
// ranking a page of its own. The directory has been played in before, so its registry journal
// already has the block that its entries are written over.
TEST_F(TerminalFaultTest, FullDiskIsReportedAndNothingStoredChanges) {
  std::string reason;
  if (!mountAt("full", "tmpfs", "tmpfs", 0, "size=256k", &reason)) GTEST_SKIP() << reason;
  std::string registry;
  for (int i = 0; i < 106; ++i) registry += playerBytes("P" + std::to_string(i), 1);
  registry += playerBytes("TARO", 2);  // 107 records: 4066 bytes, the next one crosses the page
  writeFileBytes(mounted_ + "/klavo.who", registry);
  writeFileBytes(mounted_ + "/klavo.rnk", "an earlier ranking\r\n");
  writeFileBytes(mounted_ + "/klavo.who.jnl", std::string(94, '\0'));  // a cleared journal
  {
    std::ofstream filler(mounted_ + "/filler", std::ios::binary);
    std::string page(4096, 'x');
    for (int i = 0; i < 1024 && filler.write(page.data(), page.size()); ++i) filler.flush();
  }

  struct Case {
    const char* args;
    bool playsAGame;
  } cases[] = {{"jiro", false}, {"taro", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    start(c.args, "full");
    if (c.playsAGame) {
      ASSERT_TRUE(waitForPane(tmux_, "GO !!!!")) << capturePane(tmux_);
      sendKeys(tmux_, {"Escape"});
      ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
      typeText(tmux_, "n");
    }
    EXPECT_EQ(exitStatus(), 1);
    EXPECT_NE(fileText("stderr").find("(ERR=61)"), std::string::npos) << fileText("stderr");
    expectTerminalRestored();
    std::string after = readFileBytes(mounted_ + "/klavo.who");
    if (c.playsAGame) {
      ASSERT_EQ(after.size(), registry.size());
      EXPECT_EQ(after.substr(0, 106 * 38), registry.substr(0, 106 * 38));
      EXPECT_EQ(recordAt(after, 107).gamesPlayed, 3);
      registry = after;
    } else {
      EXPECT_EQ(after, registry);
    }
    EXPECT_EQ(readFileBytes(mounted_ + "/klavo.rnk"), "an earlier ranking\r\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mounted_))
      ++files;
    EXPECT_EQ(files, 4) << "a new file was left behind";
    EXPECT_EQ(readFileBytes(mounted_ + "/klavo.who.jnl"), std::string(94, '\0'));
    stopTmux(tmux_);
  }
}

}  // namespace
