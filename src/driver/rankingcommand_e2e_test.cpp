// The real program's klavo --ranking, without a terminal (setsid, standard input from /dev/null):
// the text a game's end writes to klavo.rnk, byte for byte, made afresh while nothing is
// written; a directory without a registry; a game running meanwhile in the same directory; names
// in the locale's character set; and Ctrl-C in a tmux pane while a large registry is ranked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "records/disk.h"
#include "records/ranking.h"
#include "records/record.h"
#include "records/registry.h"
#include "testing/program_pane.h"
#include "testing/record_builder.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char kTitleStart[] = "**** KLAVOR-STADIA 1.40  / RANKING: ";

// Players of every kind a ranking shows: ties, a negative average, a record without a game.
std::string classRegistry() {
  return recordBytes({.name = "TARO",
                      .gamesPlayed = 2,
                      .totalHits = 120,
                      .totalMisses = 15,
                      .bestScore = 65,
                      .recentAverage = 52.5f,
                      .lastScore = 65}) +
         recordBytes({.name = "GUEST",
                      .gamesPlayed = 1,
                      .totalHits = 40,
                      .totalMisses = 10,
                      .bestScore = 30,
                      .recentAverage = 30}) +
         recordBytes({.name = "HANAKO",
                      .gamesPlayed = 5,
                      .totalHits = 400,
                      .totalMisses = 50,
                      .bestScore = 90,
                      .recentAverage = 52.5f}) +
         recordBytes({.name = "SLOW",
                      .gamesPlayed = 2,
                      .totalHits = 4,
                      .totalMisses = 15,
                      .recentAverage = -5.5f}) +
         recordBytes({.name = "NEWBIE"});
}

// The ranking the program's own code writes for registry, without its title line.
std::string rankingLinesOf(const std::string& registry) {
  TempDir scratch = enterTempDir();
  writeFileBytes("klavo.who", registry);
  RealDisk disk;
  Records records{&disk};
  Registry nobody;
  nobody.records = &records;
  Ranking ranking;
  std::string err;
  EXPECT_TRUE(writeRankingFile(nobody, "1996-07-31", "14:05:09", &ranking, &err)) << err;
  EXPECT_TRUE(closeTextFile(ranking.written, &err)) << err;
  std::string text = readFileBytes("klavo.rnk");
  leaveTempDir(scratch);
  return text.substr(text.find("\r\n"));
}

// The seconds since midnight of a title line's time, -1 for a line that is no title.
int titleSeconds(const std::string& text) {
  std::string title = text.substr(0, text.find("\r\n"));
  size_t at = sizeof kTitleStart - 1 + 11;  // after the date and its blank
  if (title.rfind(kTitleStart, 0) != 0 || title.size() != at + 13 ||
      title.compare(at + 8, 5, " ****") != 0)
    return -1;
  return std::atoi(title.substr(at, 2).c_str()) * 3600 +
         std::atoi(title.substr(at + 3, 2).c_str()) * 60 +
         std::atoi(title.substr(at + 6, 2).c_str());
}

// Every entry of a directory with its size and contents' time, but the pane's and tmux's own
// files.
std::map<std::string, std::string> directoryState(const std::string& dir) {
  std::map<std::string, std::string> state;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name == "stderr" || name == "exit.status" || name == "stty.after" || name == "tmux.conf")
      continue;
    state[name] = std::to_string(entry.is_regular_file() ? entry.file_size() : 0) + " " +
                  std::to_string(entry.last_write_time().time_since_epoch().count());
  }
  return state;
}

class RankingCommandTest : public ProgramPaneTest {
 protected:
  // The program run without a terminal: a session of its own, no terminal on any descriptor.
  static PaneSetup withoutTerminal(const std::string& environment = "") {
    PaneSetup setup;
    setup.prefix = environment + " setsid -w";
    return setup;
  }

  void printRanking(const std::string& out, const std::string& environment = "") {
    stopTmux(tmux_);
    std::filesystem::remove(path("exit.status"));
    start("--ranking </dev/null >" + out, withoutTerminal(environment));
  }
};

TEST_F(RankingCommandTest, PrintsTheRankingAGameWritesThereAndWritesNothing) {
  writeFile("klavo.who", classRegistry());
  startGame("taro");
  endGameAndDecline();
  ASSERT_EQ(exitStatus(), 0) << fileText("stderr");
  std::string written = fileText("klavo.rnk");
  std::map<std::string, std::string> before = directoryState(dir_);

  printRanking("printed.rnk");
  ASSERT_EQ(exitStatus(), 0) << fileText("stderr");
  EXPECT_EQ(fileText("stderr"), "");
  std::string printed = fileText("printed.rnk");
  // The title holds the time of writing: the same date, a second or two later at most.
  std::string title = written.substr(0, written.find("\r\n"));
  ASSERT_GE(titleSeconds(written), 0) << title;
  ASSERT_GE(titleSeconds(printed), 0) << printed.substr(0, printed.find("\r\n"));
  EXPECT_EQ(printed.substr(0, sizeof kTitleStart + 10), title.substr(0, sizeof kTitleStart + 10));
  int later = titleSeconds(printed) - titleSeconds(written);
  EXPECT_TRUE(later >= 0 && later <= 5) << later;
  EXPECT_EQ(printed.substr(printed.find("\r\n")), written.substr(written.find("\r\n")));

  std::map<std::string, std::string> after = directoryState(dir_);
  after.erase("printed.rnk");
  EXPECT_EQ(after, before) << "a file was made or changed";
}

TEST_F(RankingCommandTest, WithoutARegistryItSaysWhereToRunItAndMakesNothing) {
  printRanking("printed.rnk");
  EXPECT_EQ(exitStatus(), 1);
  std::string err = fileText("stderr");
  EXPECT_NE(err.find("klavo: there is no klavo.who in " + fs::canonical(dir_).string()),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("cd there first"), std::string::npos) << err;
  EXPECT_EQ(fileText("printed.rnk"), "");
  EXPECT_FALSE(fs::exists(path("klavo.who")));
  EXPECT_FALSE(fs::exists(path("klavo.who.jnl")));
}

// A game in the same directory holds the registry only while it writes: the teacher's view is
// printed at once, meanwhile, and the game goes on to its end.
TEST_F(RankingCommandTest, APlayersGameGoesOnWhileTheRankingIsPrinted) {
  std::string registry = classRegistry();
  writeFile("klavo.who", registry);
  startTyping("taro");
  std::string command = "cd " + shellWord(dir_) + " && setsid -w " + shellWord(KLAVO_BINARY) +
                        " --ranking </dev/null >meanwhile.rnk 2>meanwhile.err";
  auto began = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileText("meanwhile.err");
  EXPECT_LT(seconds, 2.0);
  std::string printed = fileText("meanwhile.rnk");
  ASSERT_NE(printed.find("\r\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.substr(printed.find("\r\n")), rankingLinesOf(registry));
  ASSERT_NE(capturePane(tmux_).find("TIME"), std::string::npos) << capturePane(tmux_);
  endGameAndDecline();
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
}

// Shift-JIS names are shown as the terminal shows them: in UTF-8 as they are, and where the
// locale has no form for them, as "?" and a blank, each two columns wide as the name was.
TEST_F(RankingCommandTest, NamesComeInTheLocalesCharacterSet) {
  writeFile("klavo.who", recordBytes({.name = "\x8e\x52\x93\x63", .recentAverage = 9}) +
                             recordBytes({.name = "\xc0\xdb\xb3", .recentAverage = 8}) +
                             recordBytes({.name = "TARO", .recentAverage = 7}));
  struct Case {
    const char* locale;
    const char* kanji;
    const char* katakana;
  } cases[] = {
      {"C.UTF-8", "\xe5\xb1\xb1\xe7\x94\xb0    ", "\xef\xbe\x80\xef\xbe\x9b\xef\xbd\xb3     "},
      {"C", "? ?     ", "???     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    printRanking("printed.rnk", std::string("LC_ALL=") + c.locale);
    ASSERT_EQ(exitStatus(), 0) << fileText("stderr");
    std::string printed = fileText("printed.rnk");
    EXPECT_NE(printed.find(std::string("  1   ") + c.kanji + "     9.00"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find(std::string("  2   ") + c.katakana + "     8.00"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("  3   TARO         7.00"), std::string::npos) << printed;
  }
}

// Ten million players in a sparse file: Ctrl-C in the terminal the command runs in ends it at
// once, as it ends any command, with no terminal of its own to give back.
TEST_F(RankingCommandTest, CtrlCEndsTheRankingOfALargeRegistryAtOnce) {
  writeFile("klavo.who", "");
  ASSERT_EQ(truncate(path("klavo.who").c_str(), 10'000'000LL * kRecordSize), 0);
  PaneSetup setup;
  setup.before = "trap true INT";  // the shell lives on to tell the status
  start("--ranking >/dev/null", setup);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(fs::exists(path("exit.status"))) << "the ranking was through";
  auto typed = std::chrono::steady_clock::now();
  sendKeys(tmux_, {"C-c"});
  double latency = secondsUntilEnd(typed);
  EXPECT_EQ(exitStatus(), 130);
  EXPECT_LT(latency, 0.5);
  expectTerminalRestored();
  EXPECT_EQ(fs::file_size(path("klavo.who")), 10'000'000ULL * kRecordSize);
  EXPECT_FALSE(fs::exists(path("klavo.rnk")));
  std::printf("Ctrl-C during klavo --ranking of 10 million records: %.0f ms\n", latency * 1000);
}

}  // namespace
