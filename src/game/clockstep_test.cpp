#include "game/clockstep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/clock.h"
#include "console/screen.h"
#include "game/board.h"
#include "game/controls.h"
#include "game/gamestate.h"
#include "game/typing.h"
#include "testing/fake_terminal.h"
#include "testing/game_fixture.h"

namespace {

const char kTimeUpText[] =
    R"( KLAVOR-STADIA 1.40   STAGE: 1  HIT:   0  MISS:   0   TESTER   since 1996-07-01
                                                                  0.0(  0.0)/min


          TIME: #####  #####  #####     SCORE: #####  #####  #####
                #   #  #   #  #   #            #   #  #   #  #   #
                #   #  #   #  #   #            #   #  #   #  #   #
                #   #  #   #  #   #            #   #  #   #  #   #
                #####  #####  #####            #####  #####  #####


KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO
_

      10:------------------------------------------------------------




       5:------------------------------------------------------------



       1:------------------------------------------------------------

)";

const char kTimeUpColours[] =
    R"(BBBBBBBBBBBBBBBBBBBBFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFAAAAAAAAAAAAAAAAAAAAAAAAAAA



7777777777777777KKKKK77KKKKK77KKKKK7777777777771111177111117711111
7777777777777777KKKKK77KKKKK77KKKKK7777777777771111177111117711111
7777777777777777KKKKK77KKKKK77KKKKK7777777777771111177111117711111
7777777777777777KKKKK77KKKKK77KKKKK7777777777771111177111117711111
7777777777777777KKKKK77KKKKK77KKKKK7777777777771111177111117711111


22222222222222222222222222222222222222222222222222222222222222222222222222222


777777111111111111111111111111111111111111111111111111111111111111111




777777111111111111111111111111111111111111111111111111111111111111111



777777111111111111111111111111111111111111111111111111111111111111111

)";

TEST(GameBonusSeconds, ByScoreAtTheGrant) {
  struct Case {
    int score;
    int seconds;
  } cases[] = {{100, 3}, {123, 3}, {199, 3}, {200, 5}, {249, 5}, {250, 10}, {999, 10}};
  for (const Case& c : cases) EXPECT_EQ(bonusSecondsFor(c.score), c.seconds) << c.score;
}

using GameClockTest = GameFixture;

TEST_F(GameClockTest, CountdownRoundsToWholeSecondsAtTheHalf) {
  struct Case {
    float start;
    double now;
    int remaining;
  } cases[] = {
      {100.0f, 100.49, 60}, {100.0f, 100.50, 59}, {100.49f, 101.49, 59}, {100.5f, 101.49, 60},
      {100.5f, 101.50, 59}, {99.5f, 160.49, 0},   {99.5f, 159.49, 1},    {100.0f, 161.0, -1},
  };
  for (const Case& c : cases) {
    resetFakeConsole(c.now);
    resetGameState(game.state, pool);
    game.state.startTime = c.start;
    game.state.startSteady = c.start;
    clockStep(game);
    EXPECT_EQ(game.state.remainingTime, c.remaining) << c.start << " " << c.now;
    EXPECT_EQ(game.state.lastShownTime, c.remaining);
  }
}

TEST_F(GameClockTest, RateAndBestRateOnceASecond) {
  useSingleItemPool("KLAVO");
  startGame();
  std::string line = nextLine();
  scriptTyping(afterStart(0.1), 0.1, line.substr(0, 5));
  scriptKey(afterStart(2.5), "\x1b");
  startTypingPhase(game);
  while (fakeClock().now < afterStart(1.0)) ASSERT_TRUE(typingPass(game));
  // The first redraw comes one second after the start: 60 becomes 59, the rate is score x 60.
  EXPECT_EQ(rowText(screen, 2), std::string(62, ' ') + "  300.0(300.0)/min");
  EXPECT_EQ(screenColours(screen, 2, 2), "\n");
  EXPECT_EQ(rowText(screen, 5).substr(16, 19), "#####  #####  #####");
  EXPECT_EQ(rowText(screen, 9).substr(16, 19), "#####  #####      #");  // 059
  EXPECT_EQ(game.state.hitsThisSecond, 0);

  typingPhase(game);  // a second later: half the rate, the best rate stays
  EXPECT_EQ(rowText(screen, 2), std::string(62, ' ') + "  150.0(300.0)/min");
  EXPECT_FLOAT_EQ(game.state.bestRate, 300);
}

TEST_F(GameClockTest, NegativeRateIsShownButNeverTheBest) {
  useSingleItemPool("KLAVO");
  startGame();
  scriptTyping(afterStart(0.1), 0.1, "xxx");
  scriptKey(afterStart(1.2), "\x1b");
  typingPhase(game);
  EXPECT_EQ(rowText(screen, 2).substr(62), " -180.0(  0.0)/min");
  EXPECT_FLOAT_EQ(game.state.bestRate, 0);
}

TEST_F(GameClockTest, BestRateBeyondItsFieldShowsTheOverflowForm) {
  useSingleItemPool("KLAVO");
  startGame();
  std::string line = nextLine();
  scriptTyping(afterStart(0.05), 0.05, line.substr(0, 17));
  scriptKey(afterStart(1.2), "\x1b");
  typingPhase(game);
  // 17 x 60 = 1020: both fields overflow their integer positions; the text runs two columns
  // past the end of row 2 onto row 3.
  EXPECT_EQ(rowText(screen, 2).substr(62), " 1020.0(%1020.0)/m");
  EXPECT_EQ(rowText(screen, 3).substr(0, 3), "in ");
}

TEST_F(GameClockTest, TimeUpWithoutKeysGolden) {
  useSingleItemPool("KLAVO");
  startGame();
  int beeps = fakeTerminal().beeps;
  typingPhase(game);
  EXPECT_EQ(screenText(screen), kTimeUpText);
  EXPECT_EQ(screenColours(screen), kTimeUpColours);
  EXPECT_EQ(game.state.remainingTime, 0);
  EXPECT_EQ(game.state.bonusSeconds, 0);
  EXPECT_EQ(fakeTerminal().beeps, beeps);
  EXPECT_FLOAT_EQ(clockNow(), afterStart(60.0));
}

TEST_F(GameClockTest, BonusRuleAtTheEndOfTheMinute) {
  struct Case {
    int score;
    const char* date;
    int bonus;  // 0: the phase ends
  } cases[] = {
      {99, "1996-07-09", 0},   {100, "1996-07-10", 3},  {100, "1996-07-20", 3},
      {100, "1996-07-30", 3},  {100, "1996-07-01", 0},  {123, "1996-07-03", 3},
      {123, "1996-07-13", 3},  {123, "1996-07-23", 3},  {124, "1996-07-13", 0},
      {199, "1996-07-09", 3},  {200, "1996-07-10", 5},  {249, "1996-07-29", 5},
      {250, "1996-07-10", 10}, {300, "1996-07-20", 10}, {-130, "1996-07-10", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.score) + " on " + c.date);
    resetFakeConsole(36060.0, c.date);
    resetGameState(game.state, pool);
    game.state.startTime = 36000.0f;
    game.state.startSteady = 36000.0f;
    game.state.score = c.score;
    game.state.lineLength = 50;
    clockStep(game);
    ASSERT_EQ(game.state.remainingTime, 0);
    bonusCheck(game);
    EXPECT_EQ(game.state.bonusSeconds, c.bonus);
    if (c.bonus == 0) {
      EXPECT_EQ(game.state.remainingTime, 0);
      EXPECT_EQ(game.state.poolSize, pool.itemCount);
      EXPECT_EQ(game.state.lineLength, 50);
      EXPECT_EQ(game.state.bonusLine, blankLine);
      EXPECT_EQ(fakeTerminal().beeps, 0);
    } else {
      EXPECT_EQ(game.state.remainingTime, c.bonus);
      EXPECT_EQ(game.state.poolSize, pool.digitCount);
      EXPECT_EQ(game.state.lineLength, 0);
      EXPECT_EQ(game.state.bonusLine,
                std::string(28, ' ') + "B O N U S  T I M E ! !" + std::string(30, ' '));
      EXPECT_EQ(fakeTerminal().beeps, 2);
    }
  }
}

TEST_F(GameClockTest, BonusComesOnceAndNotBeforeTheTimeIsUp) {
  resetFakeConsole(36059.0, "1996-07-13");
  resetGameState(game.state, pool);
  game.state.startTime = 36000.0f;
  game.state.startSteady = 36000.0f;
  game.state.score = 123;
  clockStep(game);
  bonusCheck(game);
  EXPECT_EQ(game.state.bonusSeconds, 0);  // one second left

  resetFakeConsole(36063.0, "1996-07-13");
  game.state.bonusSeconds = 3;  // granted and run out
  clockStep(game);
  bonusCheck(game);
  EXPECT_EQ(game.state.remainingTime, 0);
  EXPECT_EQ(game.state.bonusSeconds, 3);
  EXPECT_EQ(fakeTerminal().beeps, 0);
}

TEST_F(GameClockTest, GrantedBonusTimeGame) {
  resetFakeConsole(36000.1, "1996-07-13");
  startGame();
  std::vector<std::string> lines = linesAhead(2);
  std::string text = lines[0] + lines[1];
  ASSERT_GE(text.size(), 123u);
  scriptTyping(afterStart(0.1), 0.1, text.substr(0, 123));
  startTypingPhase(game);
  while (game.state.bonusSeconds == 0) ASSERT_TRUE(typingPass(game));

  // The pass in which the minute ran out: 123 on the 13th earns 3 seconds.
  EXPECT_EQ(game.state.score, 123);
  EXPECT_EQ(game.state.remainingTime, 3);
  EXPECT_EQ(game.state.lastShownTime, 0);
  EXPECT_EQ(game.state.poolSize, pool.digitCount);
  EXPECT_EQ(fakeTerminal().beeps, 5 + 2);
  EXPECT_FLOAT_EQ(clockNow(), afterStart(60.0));
  // At the end of the minute the rate equals the score.
  EXPECT_EQ(rowText(screen, 2).substr(62, 8), "  123.0(");

  std::string bonusLine = nextLine();
  ASSERT_GE(bonusLine.size(), 4u);
  // The pass after the grant shows the 3 before it waits for a key.
  scriptKey(afterStart(60.1), bonusLine.substr(0, 1));  // 3: column 67
  scriptKey(afterStart(60.2), bonusLine.substr(1, 1));  // 3: column 67, one row up
  scriptKey(afterStart(61.2), bonusLine.substr(2, 1));  // 2: column 68
  scriptKey(afterStart(62.2), bonusLine.substr(3, 1));  // 1: column 69

  ASSERT_TRUE(typingPass(game));
  EXPECT_EQ(game.state.typingLine, bonusLine);
  EXPECT_EQ(bonusLine.find_first_not_of("0123456789 "), std::string::npos);
  EXPECT_EQ(game.state.stageNumber, 3);
  EXPECT_EQ(rowText(screen, 12), bonusLine + std::string(80 - bonusLine.size(), ' '));
  EXPECT_EQ(screenColours(screen, 12, 12), std::string(bonusLine.size(), 'I') + "\n");
  EXPECT_EQ(rowText(screen, 13),
            "_" + std::string(27, ' ') + "B O N U S  T I M E ! !" + std::string(30, ' '));
  EXPECT_EQ(screenColours(screen, 13, 13), "7" + std::string(79, 'E') + "\n");
  // The time shows 003 in blinking red.
  EXPECT_EQ(rowText(screen, 9).substr(16, 19), "#####  #####  #####");
  EXPECT_EQ(rowText(screen, 6).substr(16, 19), "#   #  #   #      #");
  EXPECT_EQ(colourAt(screen, 5, 31), 20);

  while (typingPass(game)) {
  }
  EXPECT_EQ(game.state.remainingTime, 0);
  EXPECT_EQ(game.state.score, 127);
  EXPECT_EQ(game.state.bonusSeconds, 3);
  EXPECT_FLOAT_EQ(clockNow(), afterStart(63.0));
  // The bonus blocks, reverse blinking red, in the columns of the last seconds.
  const struct { int row, column; } blocks[] = {{24, 67}, {23, 67}, {24, 68}, {24, 69}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(charAt(screen, blocks[k].row, blocks[k].column),
              static_cast<unsigned char>(bonusLine[k]))
        << blocks[k].column;
    EXPECT_EQ(colourAt(screen, blocks[k].row, blocks[k].column), 28) << blocks[k].column;
  }
  EXPECT_EQ(charAt(screen, 24, 70), ' ');
  EXPECT_EQ(rowText(screen, 9).substr(16, 19), "#####  #####  #####");  // 000
  EXPECT_EQ(rowText(screen, 6).substr(16, 19), "#   #  #   #  #   #");
}

// Misses in the last second of the minute leave their bells waiting when bonus time is granted:
// the grant's two beeps still ring, spaced from the last bell that rang.
TEST_F(GameClockTest, TheBonusBeepsRingAfterMissesInTheLastSecond) {
  struct Case {
    const char* what;
    std::vector<FakeKey> misses;  // at seconds after the start time
    double lastKeyBell;           // after the start time
  } cases[] = {
      {"three at once, a tenth before", {{59.9, "###"}}, 59.9},
      {"one at a time", {{59.1, "#"}, {59.2, "#"}, {59.3, "#"}, {59.9, "#"}, {59.95, "#"}}, 59.9},
      {"a flood at the last moment", {{59.99, std::string(20, '#')}}, 59.99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetFakeConsole(36000.1, "1996-07-13");
    startGame();
    std::string text;
    for (const std::string& line : linesAhead(3)) text += line;
    int misses = 0;
    for (const FakeKey& key : c.misses) misses += static_cast<int>(key.bytes.size());
    ASSERT_GE(text.size(), 123u + misses);
    scriptTyping(afterStart(0.1), 0.1, text.substr(0, 123 + misses));
    for (const FakeKey& key : c.misses) scriptKey(afterStart(key.at), key.bytes);
    startTypingPhase(game);
    while (game.state.bonusSeconds == 0) ASSERT_TRUE(typingPass(game));
    ASSERT_EQ(game.state.score, 123);
    ASSERT_EQ(game.state.bonusSeconds, 3);
    std::size_t rang = fakeTerminal().gameBellTimes.size();
    while (fakeClock().now < afterStart(61.0)) ASSERT_TRUE(typingPass(game));
    const std::vector<double>& bells = fakeTerminal().gameBellTimes;
    ASSERT_EQ(bells.size(), rang + 2);
    EXPECT_NEAR(bells[rang], afterStart(c.lastKeyBell) + kBellSpacing, 1e-6);
    EXPECT_NEAR(bells[rang + 1], bells[rang] + kBellSpacing, 1e-9);
  }
}

// The big time digits of a screen, read back by drawing every candidate.
int shownTime(const Screen& shown, const DigitFont& font) {
  for (int t = 0; t <= 70; ++t) {
    Screen probe;
    moveCursor(probe, 5, 31);
    drawBigNumber(probe, font, static_cast<float>(t));
    bool same = true;
    for (int row = 5; row <= 9 && same; ++row)
      same = rowText(probe, row).substr(16, 19) == rowText(shown, row).substr(16, 19);
    if (same) return t;
  }
  return -1;
}

struct Shown {
  int time;
  std::string rate;
};

// The time and rate of each presented screen, each change once.
std::vector<Shown> shownTimes(const std::vector<Screen>& frames, const DigitFont& font) {
  std::vector<Shown> shown;
  for (const Screen& frame : frames) {
    Shown now{shownTime(frame, font), rowText(frame, 2).substr(62)};
    if (shown.empty() || shown.back().time != now.time || shown.back().rate != now.rate)
      shown.push_back(now);
  }
  return shown;
}

// Every second of bonus time is shown, the first one too: the pass after the grant does not wait
// for the clock before it shows the bonus seconds and their rate.
TEST_F(GameClockTest, BonusTimeShowsEachOfItsSeconds) {
  resetFakeConsole(36000.1, "1996-07-13");
  useSingleItemPool("KLAVO");
  startGame();
  std::string text;
  for (const std::string& line : linesAhead(3)) text += line;
  scriptTyping(afterStart(0.1), 0.4, text.substr(0, 123));  // 123 on the 13th: 3 seconds
  fakeTerminal().keepFrames = true;
  typingPhase(game);
  ASSERT_EQ(game.state.bonusSeconds, 3);

  std::vector<Screen> frames = fakeTerminal().frames;
  frames.push_back(screen);  // the end of the phase, which the game over presents
  std::vector<Shown> shown = shownTimes(frames, font);
  ASSERT_GE(shown.size(), 5u);
  std::vector<Shown> last(shown.end() - 5, shown.end());
  const Shown expected[] = {
      {0, "  123.0"},  // 123 x 60 / 60
      {3, "  129.5"},  // / 57
      {2, "  127.2"},  // / 58
      {1, "  125.1"},  // / 59
      {0, "  123.0"},
  };
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(last[k].time, expected[k].time) << k;
    EXPECT_EQ(last[k].rate.substr(0, 7), expected[k].rate) << k;
  }
  EXPECT_FLOAT_EQ(clockNow(), afterStart(63.0));
}

// A wall clock set back an hour (or forward) in the middle of a game neither stops the countdown
// nor ends the game: it runs its 60 seconds on the steady clock.
TEST_F(GameClockTest, AGameAcrossAStepOfTheWallClockLastsSixtySeconds) {
  for (double step : {-3600.0, 3600.0, -30.0}) {
    SCOPED_TRACE(step);
    resetFakeConsole(36000.1);
    useSingleItemPool("KLAVO");
    startGame();
    double startSteady = steadyNow();
    scriptClockStep(startSteady + 20.2, step);
    typingPhase(game);
    EXPECT_EQ(game.state.remainingTime, 0);
    EXPECT_DOUBLE_EQ(steadyNow() - startSteady, 60.0);
  }
}

// When the clock crosses x.50 between the clock step of one pass and the wait of the next, that
// second is shown at once, not a second later.
TEST_F(GameClockTest, ASecondThatBeganBetweenTwoPassesIsShownAtOnce) {
  useSingleItemPool("KLAVO");
  startGame();
  startTypingPhase(game);
  ASSERT_TRUE(typingPass(game));  // woke at the first change
  ASSERT_EQ(game.state.lastShownTime, 59);
  // The clock moves on past the next change while the program is busy, not waiting.
  fakeClock().now = game.state.startSteady + 2.004;
  int waits = fakeClock().waits;
  ASSERT_TRUE(typingPass(game));
  EXPECT_EQ(game.state.lastShownTime, 58);  // not 57 at the change after
  EXPECT_EQ(fakeClock().waits, waits);    // no wait before the redraw
}

}  // namespace
