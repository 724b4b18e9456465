#include "records/breakwatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "records/playerlist.h"
#include "records/ranking.h"
#include "records/registry.h"
#include "testing/fake_terminal.h"
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

TEST(BreakWatchTest, LooksAtTheKeyboardEveryTenthOfASecondAndKeepsTheOtherKeys) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(36000.0, "a");
  scriptKey(36000.25, kCtrlC);
  BreakWatch watch = startBreakWatch(&screen, 3);
  // With a stride of 3, the third and sixth calls read the clock; both find 36000.0, short of the
  // first look at 36000.1.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(breakSeen(watch));
  EXPECT_EQ(fakeTerminal().presents, 0) << "short work looked";

  // The third call looks at 36000.15, which puts the next look at 36000.25.
  fakeClock().now = 36000.15;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(breakSeen(watch));
  EXPECT_EQ(fakeTerminal().presents, 1);
  fakeClock().now = 36000.2;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(breakSeen(watch));
  EXPECT_EQ(fakeTerminal().presents, 1) << "looked again within a tenth of a second";
  EXPECT_EQ(readKeyNow(screen), "a");  // kept

  // Past 36000.25 again, but the first two calls only count down; the third finds the Ctrl-C.
  fakeClock().now = 36000.3;
  EXPECT_FALSE(breakSeen(watch));
  EXPECT_FALSE(breakSeen(watch));
  EXPECT_TRUE(breakSeen(watch));
}

// A Ctrl-C typed during any long work on a large registry ends the program there, with nothing
// written: the fake's clock moves on as the work reads it.
using LongWorkDeathTest = RecordsTest;

// P0's ranking, the waits and Ctrl-C on screen.
void rankAsP0(Records& records, Screen* screen) {
  Registry p0 = signedIn(records, "P0");
  records.screen = screen;
  Ranking ranking;
  std::string err;
  writeRankingFile(p0, "1996-07-31", "10:00:00", &ranking, &err);
}

TEST_F(LongWorkDeathTest, ACtrlCEndsTheWorkOnALargeRegistryAndNothingIsWritten) {
  std::string registry;
  for (int i = 0; i < 60000; ++i) registry += recordBytes({.name = "P" + std::to_string(i)});
  writeFileBytes("klavo.who", registry);
  static Screen screen;
  resetScreen(screen);
  struct Case {
    const char* what;
    void (*work)(Records& records);
    double typed = 36000.0;  // when the Ctrl-C comes
  } cases[] = {
      {"a lookup",
       [](Records& records) {
         Registry taro = signedIn(records, "TARO");
         records.screen = &screen;
         std::string err;
         lookupPlayer(taro, &err);
       }},
      // Only the records added since the lookup are looked at again: here, all of them.
      {"a new player's game start after the registry grew",
       [](Records& records) {
         std::string grown = readFileBytes("klavo.who");
         writeFileBytes("klavo.who", "");
         Registry taro = signedIn(records, "TARO");
         std::string err;
         lookupPlayer(taro, &err);
         writeFileBytes("klavo.who", grown);
         records.screen = &screen;
         startGameRecord(taro, "1996-07-31", &err);
       }},
      {"the player list",
       [](Records& records) {
         records.screen = &screen;
         std::string err;
         exportPlayerList(records, &err);
       }},
      {"the ranking", [](Records& records) { rankAsP0(records, &screen); }},
      // The scans read the clock ten times or so, the 60000 lines a few hundred times.
      {"the ranking's lines", [](Records& records) { rankAsP0(records, &screen); }, 36002.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto interrupted = [&] {
      resetFakeConsole(36000.0);
      scriptKey(c.typed, kCtrlC);
      fakeClock().steadyStep = 0.05;
      c.work(records_);
      std::exit(0);
    };
    EXPECT_EXIT(interrupted(), testing::ExitedWithCode(130), "");
    EXPECT_TRUE(readFileBytes("klavo.who") == registry) << "the registry changed";
    EXPECT_FALSE(std::filesystem::exists("klavo.lis"));
    for (const auto& entry : std::filesystem::directory_iterator("."))
      EXPECT_NE(entry.path().extension(), ".new") << entry.path();
    std::filesystem::remove("klavo.rnk");
  }
}

}  // namespace
