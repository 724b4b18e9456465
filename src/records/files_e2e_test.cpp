// The real program in tmux among files that others share or planted: standard error closed, a
// link or a FIFO under the registry's name, the registry locked by another program, and names
// that hold control bytes. Nothing stored is lost, nothing hangs, and what the ranking shows is
// what klavo.rnk holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/ranking.h"
#include "testing/record_builder.h"
#include "testing/tmux.h"

namespace {

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  for (size_t at = 0, next; at < text.size(); at = next + end.size()) {
    next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
  }
  return lines;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class FilesEndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/klavo-files-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    registry_ = recordBytes({.name = "HANAKO", .gamesPlayed = 4, .totalHits = 40}) +
                recordBytes({.name = "TARO", .gamesPlayed = 2, .totalHits = 20, .lastScore = 42});
    writeFile(dir_ + "/klavo.who", registry_);
  }

  void TearDown() override {
    stopTmux(tmux_);
    if (lockFd_ >= 0) close(lockFd_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs the program with args and redirections in the test's directory; the shell then records
  // the exit status and shows a prompt.
  void start(const std::string& args, const std::string& redirections = "2>stderr") {
    std::string command = std::string("'") + KLAVO_BINARY + "' " + args + " " + redirections +
                          "; echo $? >exit.status; printf 'PROMPT$ '; exec sleep 600";
    ASSERT_TRUE(startTmux(tmux_, dir_, command, 80, 25));
  }

  int exitStatus(double timeout = 10) {
    if (!waitForPane(tmux_, "PROMPT$", false, timeout)) return -1;
    return std::atoi(fileText(dir_ + "/exit.status").c_str());
  }

  std::string stderrText() { return fileText(dir_ + "/stderr"); }

  // Holds the writers' lock as another program sharing the directory would: on the journal
  // once a game has made it, which only the registry's writers may open, else on klavo.who.
  void lockRegistry() {
    lockFd_ = open((dir_ + "/klavo.who.jnl").c_str(), O_RDWR);
    if (lockFd_ < 0) lockFd_ = open((dir_ + "/klavo.who").c_str(), O_RDWR);
    ASSERT_GE(lockFd_, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(lockFd_, F_SETLK, &lock), 0);
  }

  void unlockRegistry() {
    close(lockFd_);
    lockFd_ = -1;
  }

  std::string dir_;
  std::string registry_;
  int lockFd_ = -1;
  Tmux tmux_;
};

// A fatal error with descriptor 2 closed: the registry opened then would have become standard
// error, and the message would have been written over its first record.
TEST_F(FilesEndToEndTest, ClosedStandardErrorNeverBecomesTheRegistry) {
  registry_ = recordBytes({.name = "HANAKO", .gamesPlayed = 4}) +
              recordBytes({.name = "TARO", .gamesPlayed = 32767});
  writeFile(dir_ + "/klavo.who", registry_);
  start("taro", "2>&-");  // the game would be game 32768: too many to count, so none starts
  EXPECT_EQ(exitStatus(), 1);
  EXPECT_EQ(capturePane(tmux_).find("GO !!!!"), std::string::npos) << capturePane(tmux_);
  std::string after = fileText(dir_ + "/klavo.who");
  EXPECT_EQ(after, registry_) << after.substr(0, 60);
}

TEST_F(FilesEndToEndTest, ALinkPlantedByAnotherUserIsRefused) {
  std::string profile = dir_ + "/profile", link = dir_ + "/klavo.who";
  writeFile(profile, "PATH=/usr/bin\n");
  ASSERT_EQ(unlink(link.c_str()), 0);
  if (symlink("profile", link.c_str()) != 0 ||
      lchown(link.c_str(), 65534, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "cannot give a link away";
  start("taro");
  EXPECT_EQ(exitStatus(), 1);
  EXPECT_NE(stderrText().find("symbolic link of another user, not followed (ERR=70)"),
            std::string::npos)
      << stderrText();
  EXPECT_NE(stderrText().find("is a link that nobody made, which the game does not trust: ask "
                              "nobody or an administrator to remove it"),
            std::string::npos)
      << stderrText();
  EXPECT_EQ(fileText(profile), "PATH=/usr/bin\n");
}

TEST_F(FilesEndToEndTest, AFifoUnderTheRegistrysNameEndsTheProgramAtOnce) {
  std::string fifo = dir_ + "/klavo.who";
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  start("taro");
  EXPECT_EQ(exitStatus(5), 1) << capturePane(tmux_);
  EXPECT_NE(stderrText().find("cannot open klavo.who: it is a FIFO, not a regular file (ERR=57)"),
            std::string::npos)
      << stderrText();
}

TEST_F(FilesEndToEndTest, AWaitForTheLockIsShownAndCtrlCEndsIt) {
  lockRegistry();
  auto started = std::chrono::steady_clock::now();
  start("taro");
  ASSERT_TRUE(waitForPane(tmux_, "Waiting for klavo.who ...")) << capturePane(tmux_);
  double shownAfter =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(shownAfter, 0.9);
  sendKeys(tmux_, {"C-c"});
  EXPECT_EQ(exitStatus(), 130);
  EXPECT_NE(capturePane(tmux_).find("*Break*"), std::string::npos) << capturePane(tmux_);
  EXPECT_EQ(fileText(dir_ + "/klavo.who"), registry_);
}

TEST_F(FilesEndToEndTest, TheLockIsTakenAsSoonAsItIsFree) {
  lockRegistry();
  start("taro");
  ASSERT_TRUE(waitForPane(tmux_, "Waiting for klavo.who ...")) << capturePane(tmux_);
  unlockRegistry();
  EXPECT_TRUE(waitForPane(tmux_, "GO !!!!", false, 5)) << capturePane(tmux_);
  EXPECT_TRUE(waitForPaneWithout(tmux_, "Waiting for klavo.who ...")) << capturePane(tmux_);
  // Locked again during the game: the result waits, then goes in.
  lockRegistry();
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Waiting for klavo.who ...")) << capturePane(tmux_);
  unlockRegistry();
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "n");
  EXPECT_EQ(exitStatus(), 0) << stderrText();
  EXPECT_EQ(recordAt(fileText(dir_ + "/klavo.who"), 2).gamesPlayed, 3);
}

// Names that hold LF and the console's cursor codes, stored by some other means: the ranking
// file keeps one line per player, and the screen shows its lines, each control byte a "?".
TEST_F(FilesEndToEndTest, TheRankingShownIsTheFileWithControlBytesAsQuestionMarks) {
  registry_ = recordBytes({.name = "UP\x1e\x1e", .recentAverage = 90}) +
              recordBytes({.name = "LF\nX", .recentAverage = 80}) +
              recordBytes({.name = "GUEST\x1d\x1d", .recentAverage = 70}) +
              recordBytes({.name = "TARO", .gamesPlayed = 2, .recentAverage = 1});
  writeFile(dir_ + "/klavo.who", registry_);
  start("taro");
  ASSERT_TRUE(waitForPane(tmux_, "GO !!!!")) << capturePane(tmux_);
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  typeText(tmux_, "n");
  EXPECT_EQ(exitStatus(), 0) << stderrText();

  std::vector<std::string> file = linesOf(fileText(dir_ + "/klavo.rnk"), "\r\n");
  ASSERT_EQ(file.size(), 8u);  // four players, no line broken
  EXPECT_EQ(file[5].substr(0, 14), "  2   LF?X    ");
  std::vector<std::string> pane = linesOf(capturePane(tmux_), "\n");
  size_t headings = 0;
  while (headings < pane.size() && pane[headings].find("Rank  Name") == std::string::npos)
    ++headings;
  ASSERT_LT(headings + 6, pane.size()) << capturePane(tmux_);
  EXPECT_EQ(trimmed(pane[headings]), "          " + file[2]);
  for (int i = 0; i < 4; ++i) {
    const std::string& line = file[4 + i];
    std::string shown = i == 3 ? line : hiddenRankingLine(line);
    EXPECT_EQ(trimmed(pane[headings + 2 + i]), "          " + shown) << i;
  }
}

}  // namespace
