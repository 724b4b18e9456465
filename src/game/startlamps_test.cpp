#include "game/startlamps.h"

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "game/board.h"
#include "game/gamestate.h"
#include "testing/fake_terminal.h"
#include "testing/game_fixture.h"

namespace {

using StartLampsTest = GameFixture;

TEST_F(StartLampsTest, LampsGoAndStartTime) {
  resetGameState(game.state, pool);
  drawGameScreen(game, kTestPlayerLine);
  std::string before = screenText(screen);
  startSignal(game);

  EXPECT_EQ(screenText(screen, 12, 12), std::string(32, ' ') + "\xEC \xEC \xEC    GO !!!!\n");
  EXPECT_EQ(screenColours(screen, 12, 12), std::string(32, '7') + "444422\n");
  // Nothing but row 12 changed.
  std::string after = screenText(screen);
  std::string row12 = screenText(screen, 12, 12);
  EXPECT_EQ(after.replace(after.find(row12), row12.size(), "\n"), before);

  // One beep for each of the first two lamps, none for the third, three after "GO !!!!", each
  // heard: a terminal merges bells that come closer than 0.2 s.
  EXPECT_EQ(fakeTerminal().beeps, 5);
  std::vector<double> rang = {36000.5, 36001.5, 36002.5, 36002.7, 36002.9};
  ASSERT_EQ(fakeTerminal().bellTimes.size(), rang.size());
  for (std::size_t i = 0; i < rang.size(); ++i)
    EXPECT_NEAR(fakeTerminal().bellTimes[i], rang[i], 1e-9) << i;
  // From 10:00:00.10: a short first wait to the next change of the time text, then three whole
  // seconds.
  EXPECT_FLOAT_EQ(game.state.startTime, 36003.5f);
  EXPECT_EQ(screen.colour, 7);
}

TEST_F(StartLampsTest, FirstWaitEndsAtTheNextChangeOfTheTimeText) {
  resetFakeConsole(36000.6);
  startSignal(game);
  EXPECT_FLOAT_EQ(game.state.startTime, 36004.5f);
}

// An Escape typed just before "GO !!!!" is still on its way at the flush, and goes with it.
TEST_F(StartLampsTest, AnEscapeTypedJustBeforeGoIsFlushed) {
  for (double before : {0.002, 0.005, 0.016, 0.02}) {
    SCOPED_TRACE(before);
    resetFakeConsole(36000.1);
    scriptKey(36002.5 - before, "\x1b");
    startSignal(game);
    EXPECT_FLOAT_EQ(game.state.startTime, 36003.5f);
    EXPECT_EQ(readKeyNow(screen), "");
  }
}

TEST_F(StartLampsTest, KeysBeforeGoAreDiscardedKeysDuringTheLastSecondKept) {
  scriptKey(36001.0, "a");
  scriptKey(36002.4, "b");
  scriptKey(36003.0, "c");
  startSignal(game);
  EXPECT_EQ(readKeyNow(screen), "c");
  EXPECT_EQ(readKeyNow(screen), "");
}

}  // namespace
