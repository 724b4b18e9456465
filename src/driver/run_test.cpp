#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/screen.h"
#include "driver/commandtail.h"
#include "records/disk.h"
#include "records/record.h"
#include "testing/fake_terminal.h"
#include "testing/record_builder.h"
#include "testing/temp_dir.h"

namespace {

class RunTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = enterTempDir(); }
  void TearDown() override { leaveTempDir(dir_); }

  int run(std::initializer_list<const char*> args) {
    std::vector<char*> argv;
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    return runProgram(screen_,
                      parseCommandTail(joinArguments(static_cast<int>(argv.size()), argv.data())),
                      disk_);
  }

  PlayerRecord storedRecord(int number) { return recordAt(readFileBytes("klavo.who"), number); }

  TempDir dir_;
  Screen screen_;
  RealDisk disk_;
};

// One game without a key lasts about 3.5 s of signal, 60 s of play and 2 s of game over, so an
// answer typed 70 s after the start comes after the question.
TEST_F(RunTest, OneGameThenRankingAndNormalEnd) {
  resetFakeConsole(36000.2);
  scriptKey(36070, "n");
  EXPECT_EQ(run({"klavo", "taro"}), 0);
  EXPECT_TRUE(fakeTerminal().ended);
  PlayerRecord taro = storedRecord(1);
  EXPECT_EQ(std::string(taro.name, 8), "TARO    ");
  EXPECT_EQ(taro.gamesPlayed, 1);
  EXPECT_EQ(std::string(taro.entryDate, 10), "1996-07-31");
  std::string ranking = readFileBytes("klavo.rnk");
  EXPECT_EQ(ranking.substr(0, 60),
            "**** KLAVOR-STADIA 1.40  / RANKING: 1996-07-31 10:01:10 ****");
  EXPECT_NE(ranking.find("  1   TARO"), std::string::npos);

  // The ranking stands below the last game's top rows, in the whole-screen window.
  EXPECT_EQ(rowText(screen_, 1).substr(0, 20), " KLAVOR-STADIA 1.40 ");
  EXPECT_EQ(rowText(screen_, 5).substr(0, 20), "          Rank  Name");
  EXPECT_EQ(colourAt(screen_, 5, 11), 6);
  EXPECT_EQ(rowText(screen_, 7).substr(0, 24), "            1   TARO    ");
  EXPECT_EQ(colourAt(screen_, 7, 11), 20);
  EXPECT_EQ(rowText(screen_, 8), std::string(80, ' '));
  EXPECT_EQ(screen_.top, 1);
  EXPECT_EQ(screen_.bottom, 25);
  EXPECT_EQ(screen_.colour, 7);
}

TEST_F(RunTest, FarewellScreen) {
  resetFakeConsole(86290);
  EXPECT_EQ(run({"klavo", "jiro"}), 0);
  EXPECT_EQ(rowText(screen_, 1).substr(0, 24), "Today meets tomorrow... ");
  EXPECT_EQ(rowText(screen_, 2).substr(0, 39), "    KLAVOR-STADIA 1.40  Linux edition  ");
  EXPECT_EQ(rowText(screen_, 3), std::string(80, ' '));
}

TEST_F(RunTest, ReplayNeedsNoSignInAndCountsBothGames) {
  resetFakeConsole(36000.2);
  scriptKey(36070, "Y");
  scriptKey(36140, "n");
  EXPECT_EQ(run({"klavo", "hanako", "-nt"}), 0);
  EXPECT_EQ(storedRecord(1).gamesPlayed, 2);
  EXPECT_EQ(readFileBytes("klavo.who").size(), size_t{kRecordSize});
}

TEST_F(RunTest, MidnightGuardEndsFirstGameWithFarewell) {
  resetFakeConsole(86276.9);
  EXPECT_EQ(run({"klavo", "jiro"}), 0);
  EXPECT_TRUE(fakeTerminal().ended);
  EXPECT_EQ(readFileBytes("klavo.rnk"), "");
  PlayerRecord jiro = storedRecord(1);
  EXPECT_EQ(jiro.gamesPlayed, 0);
  EXPECT_EQ(jiro.lastScore, 0);
}

TEST_F(RunTest, MidnightGuardAlsoStopsALaterGame) {
  resetFakeConsole(86200.2);
  scriptKey(86277, "y");
  EXPECT_EQ(run({"klavo", "jiro"}), 0);
  EXPECT_EQ(readFileBytes("klavo.rnk"), "");
  EXPECT_EQ(storedRecord(1).gamesPlayed, 1);
}

TEST_F(RunTest, LastStartBeforeTheGuardStillPlays) {
  // The start signal reads the start time four second-changes after 86275.9: 86279.5.
  resetFakeConsole(86275.9);
  scriptKey(86350, "n");
  EXPECT_EQ(run({"klavo", "jiro"}), 0);
  EXPECT_EQ(storedRecord(1).gamesPlayed, 1);
  EXPECT_NE(readFileBytes("klavo.rnk"), "");
}

using RunDeathTest = RunTest;

Screen roomScreen;

void reportRoom() {
  std::fprintf(stderr, "[at=%.2f frames=%zu row2=%s last=%s]", fakeClock().now,
               fakeTerminal().frames.size(), rowText(roomScreen, 2).c_str(),
               fakeTerminal().lastLine.c_str());
}

// A terminal too small for the screen at the start: the program waits for room before it reads
// or writes a file, and a Ctrl-C meanwhile ends it with no file touched and no screen shown.
TEST_F(RunDeathTest, TooSmallAtTheStartWaitsAndCtrlCEndsItWithNothingWritten) {
  const struct {
    int rows, columns;
  } sizes[] = {{25, 79}, {24, 80}, {1, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    EXPECT_EXIT(
        {
          resetFakeConsole(36000.2);
          fakeTerminal().rows = size.rows;
          fakeTerminal().columns = size.columns;
          fakeTerminal().keepFrames = true;
          scriptKey(36005.0, "\x03");
          std::atexit(reportRoom);
          RealDisk disk;
          runProgram(roomScreen, parseCommandTail("taro"), disk);
        },
        testing::ExitedWithCode(130), "^\\[at=36005.00 frames=0 row2= + last=\\*Break\\*\\]$");
    EXPECT_TRUE(std::filesystem::is_empty(".")) << "a file was written";
  }
}

}  // namespace
