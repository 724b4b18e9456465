#include "game/gameover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/terminal.h"
#include "console/screen.h"
#include "game/board.h"
#include "game/controls.h"
#include "game/gamestate.h"
#include "game/typing.h"
#include "testing/fake_terminal.h"
#include "testing/game_fixture.h"

namespace {

using GameOverTest = GameFixture;

TEST_F(GameOverTest, ResultLineQuestionAndRecord) {
  useSingleItemPool("KLAVO");
  startGame();
  std::string line = nextLine();
  scriptTyping(afterStart(0.1), 0.1, line.substr(0, 3) + "xx");
  typingPhase(game);  // the minute runs out
  std::string above = screenText(screen, 1, 11);
  std::string below = screenText(screen, 14, 25);
  int beeps = fakeTerminal().beeps;
  scriptKey(afterStart(70.0), "n");

  EXPECT_FALSE(answerGameOver());
  EXPECT_EQ(screenText(screen, 12, 13), std::string(19, ' ') +
                                            "GAME OVER!  SCORE:   1  MISS-RATE: 40.0%\n" +
                                            std::string(31, ' ') + "Try again? (Y/N)\n");
  EXPECT_EQ(screenColours(screen, 12, 13),
            "\n" + std::string(31, '7') + std::string(16, 'N') + "\n");
  // Everything else stays: the digits, the header and the chart of the finished game.
  EXPECT_EQ(screenText(screen, 1, 11), above);
  EXPECT_EQ(screenText(screen, 14, 25), below);
  EXPECT_EQ(fakeTerminal().beeps, beeps + 3);
  EXPECT_EQ(game.state.score, 1);
  EXPECT_EQ(registry.current.gamesPlayed, 1);
  EXPECT_EQ(registry.current.totalHits, 3);
  EXPECT_EQ(registry.current.totalMisses, 2);
  EXPECT_EQ(registry.current.lastScore, 1);
  EXPECT_EQ(screen.colour, 7);
}

TEST_F(GameOverTest, ScoreAndMissRate) {
  struct Case {
    int hits;
    int misses;
    const char* line;
  } cases[] = {
      {0, 0, "GAME OVER!  SCORE:   0  MISS-RATE:  0.0%"},
      {0, 27, "GAME OVER!  SCORE: -27  MISS-RATE:100.0%"},
      {90, 10, "GAME OVER!  SCORE:  80  MISS-RATE: 10.0%"},
      {85, 3, "GAME OVER!  SCORE:  82  MISS-RATE:  3.4%"},
      {1, 2, "GAME OVER!  SCORE:  -1  MISS-RATE: 66.7%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    startGame();
    game.state.hits = c.hits;
    game.state.misses = c.misses;
    scriptKey(fakeClock().now + 10, "n");
    answerGameOver();
    EXPECT_EQ(rowText(screen, 12).substr(19, 40), c.line);
    EXPECT_EQ(game.state.score, c.hits - c.misses);
  }
}

TEST_F(GameOverTest, OnlyYesInEitherCasePlaysAgain) {
  struct Case {
    std::string key;
    bool again;
  } cases[] = {{"y", true},         {"Y", true},     {"n", false},
               {"N", false},        {"\r", false},   {"\x1b", false},
               {"9", false},        {"\x19", false}, {"\x1b[A", false},  // cursor up
               {kForeignKey, false}};  // a character without a Shift-JIS form, such as é
  for (const Case& c : cases) {
    startGame();
    scriptKey(fakeClock().now + 10, c.key);
    EXPECT_EQ(answerGameOver(), c.again) << int(static_cast<unsigned char>(c.key[0]));
  }
}

TEST_F(GameOverTest, KeysBeforeTheQuestionDoNotAnswerIt) {
  startGame();
  double end = fakeClock().now;
  scriptKey(end + 0.5, "y");  // during the beeps and waits
  scriptKey(end + 1.9, "Y");
  scriptKey(end + 9.0, "n");
  EXPECT_FALSE(answerGameOver());
  EXPECT_TRUE(fakeTerminal().keys.empty());
}

// The three beeps of the end are heard as three, and the question still comes two clock
// seconds after the end; an Escape typed just before it is still on its way at the flush and
// goes with it.
TEST_F(GameOverTest, ThreeBellsThenTheQuestionWhichNoEscapeBeforeItAnswers) {
  for (double before : {0.004, 0.009}) {
    SCOPED_TRACE(before);
    startGame();
    double end = fakeClock().now;
    std::size_t rang = fakeTerminal().bellTimes.size();
    scriptKey(end + 2.0 - before, "\x1b");
    scriptKey(end + 3.0, "y");
    EXPECT_TRUE(answerGameOver());
    const std::vector<double>& bells = fakeTerminal().bellTimes;
    ASSERT_EQ(bells.size(), rang + 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(bells[rang + i], end + 0.2 * i, 1e-9);
  }
}

// However many misses' bells wait or ring when a game ends, the end's three beeps all ring,
// spaced as every bell, the first as soon as the one before allows, all before the question.
TEST_F(GameOverTest, TheEndsThreeBeepsRingWhateverMissesCameBefore) {
  std::vector<FakeKey> apart;
  for (int miss = 0; miss < 27; ++miss) apart.push_back({5.0 + 0.1 * miss, "#"});
  struct Case {
    const char* what;
    std::vector<FakeKey> keys;  // at seconds after the start time
    double end;                 // when the phase ends, after the start time
  } cases[] = {
      // An Escape is a key once its delay has passed with nothing after it.
      {"a miss typed with the Escape", {{5.0, "#\x1b"}}, 5.0 + kEscapeDelay},
      {"a miss 50 ms before the Escape", {{5.0, "#"}, {5.05 - kEscapeDelay, "\x1b"}}, 5.05},
      {"three misses, then the Escape", {{5.0, "###"}, {5.25 - kEscapeDelay, "\x1b"}}, 5.25},
      {"27 misses typed at once", {{5.0, std::string(27, '#')}}, 5.0},
      {"27 misses 0.1 s apart", apart, 7.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    useSingleItemPool("KLAVO");
    startGame();
    for (const FakeKey& key : c.keys) scriptKey(afterStart(key.at), key.bytes);
    typingPhase(game);
    double end = fakeClock().now;
    ASSERT_NEAR(end, afterStart(c.end), 1e-6);
    std::size_t rang = fakeTerminal().gameBellTimes.size();
    double keyBell = fakeTerminal().bellTimes.back();  // the last miss's that rang
    scriptKey(end + 5.0, "n");
    EXPECT_FALSE(answerGameOver());
    const std::vector<double>& bells = fakeTerminal().gameBellTimes;
    ASSERT_EQ(bells.size(), rang + 3);
    EXPECT_NEAR(bells[rang], std::max(end, keyBell + kBellSpacing), 1e-9);
    for (int i = 1; i < 3; ++i) EXPECT_NEAR(bells[rang + i], bells[rang] + 0.2 * i, 1e-9);
    EXPECT_LT(bells[rang + 2], end + 2.0);
  }
}

TEST_F(GameOverTest, EscapedGameIsRecordedLikeAnyOther) {
  useSingleItemPool("KLAVO");
  startGame();
  scriptKey(afterStart(0.1), "K");
  scriptKey(afterStart(0.2), "x");
  scriptKey(afterStart(5.0 - kEscapeDelay), "\x1b");  // a key at 5.0
  typingPhase(game);
  EXPECT_FLOAT_EQ(clockNow(), afterStart(5.0));
  scriptKey(afterStart(20.0), "N");
  EXPECT_FALSE(answerGameOver());
  EXPECT_EQ(rowText(screen, 12).substr(19, 40), "GAME OVER!  SCORE:   0  MISS-RATE: 50.0%");
  EXPECT_EQ(registry.current.gamesPlayed, 1);
  EXPECT_EQ(registry.current.totalHits, 1);
  EXPECT_EQ(registry.current.totalMisses, 1);
}

TEST_F(GameOverTest, BonusGameEndsWithPlainRowsAndReplaysFromAFreshState) {
  resetFakeConsole(36000.1, "1996-07-20");
  startGame();
  // Reach 250 and earn ten seconds of digit strings.
  std::string text;
  for (const std::string& line : linesAhead(5)) text += line;
  scriptTyping(afterStart(0.1), 0.2, text.substr(0, 250));
  startTypingPhase(game);
  while (game.state.bonusSeconds == 0) ASSERT_TRUE(typingPass(game));
  EXPECT_EQ(game.state.bonusSeconds, 10);
  std::string bonus = nextLine();
  scriptKey(afterStart(60.2), bonus.substr(0, 1));  // 10 seconds left
  scriptKey(afterStart(60.7), bonus.substr(1, 1));  // still 10
  scriptKey(afterStart(61.7), bonus.substr(2, 1));  // 9
  while (typingPass(game)) {
  }
  EXPECT_EQ(game.state.score, 253);
  // Ten seconds of bonus: the countdown runs from 10, its blocks go to columns 60-69, in the
  // reverse of the red of the time display.
  EXPECT_FLOAT_EQ(clockNow(), afterStart(70.0));
  EXPECT_EQ(charAt(screen, 24, 60), static_cast<unsigned char>(bonus[0]));
  EXPECT_EQ(charAt(screen, 23, 60), static_cast<unsigned char>(bonus[1]));
  EXPECT_EQ(charAt(screen, 24, 61), static_cast<unsigned char>(bonus[2]));
  EXPECT_EQ(colourAt(screen, 24, 60), 12);
  EXPECT_EQ(colourAt(screen, 24, 61), 12);

  scriptKey(fakeClock().now + 5, "y");
  EXPECT_TRUE(answerGameOver());
  EXPECT_EQ(game.state.bonusSeconds, 0);
  EXPECT_EQ(game.state.bonusLine, blankLine);
  EXPECT_EQ(screenColours(screen, 12, 13),
            "\n" + std::string(31, '7') + std::string(16, 'N') + "\n");
  EXPECT_EQ(rowText(screen, 13), std::string(31, ' ') + "Try again? (Y/N)" + std::string(33, ' '));

  // The next game: exactly the ten fields go back to their start values.
  GameState played = game.state;
  std::string err;
  ASSERT_TRUE(startGameRecord(registry, dateText(), &err)) << err;
  resetGameState(game.state, pool);
  EXPECT_EQ(game.state.hits, 0);
  EXPECT_EQ(game.state.misses, 0);
  EXPECT_EQ(game.state.score, 0);
  EXPECT_EQ(game.state.stageNumber, 0);
  EXPECT_EQ(game.state.missString, "");
  EXPECT_EQ(game.state.bonusSeconds, 0);
  EXPECT_EQ(game.state.poolSize, pool.itemCount);
  EXPECT_EQ(game.state.lastShownTime, 60);
  EXPECT_FLOAT_EQ(game.state.bestRate, 0);
  EXPECT_EQ(game.state.bonusLine, blankLine);
  EXPECT_EQ(game.state.startTime, played.startTime);
  EXPECT_EQ(game.state.remainingTime, played.remainingTime);
  EXPECT_EQ(game.state.typingLine, played.typingLine);
  EXPECT_EQ(game.state.cursorPosition, played.cursorPosition);
  EXPECT_EQ(game.state.lineLength, played.lineLength);
  EXPECT_EQ(game.state.hitsThisSecond, played.hitsThisSecond);

  // Its screen is the fresh one: nothing of the chart, the digits or the bonus survives.
  drawGameScreen(game, kTestPlayerLine);
  Screen fresh;
  GameState freshState;
  resetGameState(freshState, pool);
  Game freshGame{&fresh, &font, &pool, &random, &registry, freshState};
  drawGameScreen(freshGame, kTestPlayerLine);
  EXPECT_EQ(screenText(screen), screenText(fresh));
  EXPECT_EQ(screenColours(screen), screenColours(fresh));
  EXPECT_EQ(registry.current.gamesPlayed, 1);
}

}  // namespace
