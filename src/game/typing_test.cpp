#include "game/typing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/terminal.h"
#include "console/screen.h"
#include "data/items.h"
#include "game/gamestate.h"
#include "testing/fake_terminal.h"
#include "testing/game_fixture.h"

namespace {

const char kHitMissText[] =
    R"( KLAVOR-STADIA 1.40   STAGE: 1  HIT:   2  MISS:   1  LTESTER   since 1996-07-01



          TIME: #####  #####  #####     SCORE: #####  #####      #
                #   #  #      #   #            #   #  #   #      #
                #   #  #####  #   #            #   #  #   #      #
                #   #  #   #  #   #            #   #  #   #      #
                #####  #####  #####            #####  #####      #


KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO KLAVO
kl_

      10:------------------------------------------------------------




       5:------------------------------------------------------------


         L
       1:K-----------------------------------------------------------

)";

const char kHitMissColours[] =
    R"(BBBBBBBBBBBBBBBBBBBBFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDAAAAAAAAAAAAAAAAAAAAAAAAAA



777777777777777733333773333377333337777777777771111177111117711111
777777777777777733333773333377333337777777777771111177111117711111
777777777777777733333773333377333337777777777771111177111117711111
777777777777777733333773333377333337777777777771111177111117711111
777777777777777733333773333377333337777777777771111177111117711111


22222222222222222222222222222222222222222222222222222222222222222222222222222


777777111111111111111111111111111111111111111111111111111111111111111




777777111111111111111111111111111111111111111111111111111111111111111


777777777B
777777111B11111111111111111111111111111111111111111111111111111111111

)";

TEST(GameKeyMatches, BitOf32Rule) {
  struct Case {
    std::string typed;
    std::string expected;
    bool match;
  } cases[] = {
      {"A", "A", true},
      {"a", "A", true},
      {"A", "a", true},
      {"B", "A", false},
      {" ", " ", true},
      {"0", "0", true},
      {"\x10", "0", true},  // the control character 32 below "0"
      {"\x19", "9", true},
      {std::string(kSpecialKey), " ", true},  // a cursor key where a space is expected
      {std::string(kSpecialKey), "A", false},
      {"\x1b", ";", true},  // Escape is 59 once its bit is set; no item holds ";"
      {"\x1b", " ", false},
      {"\x1b", "K", false},
      {"\r", "M", false},
      {"Yes", "y", true},  // only the first characters count
      {"\x82\xa0", "B", false},
      {"", "A", false},
      {"A", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyMatches(c.typed, c.expected), c.match)
        << "typed code " << (c.typed.empty() ? -1 : int(static_cast<unsigned char>(c.typed[0])));
}

// The key of a character with no Shift-JIS form is a miss wherever it comes.
TEST(GameKeyMatches, ForeignKeyMatchesNoCharacterOfAnItem) {
  for (char expected :
       std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 "))
    EXPECT_FALSE(keyMatches(kForeignKey, std::string_view(&expected, 1))) << expected;
}

using GameTypingTest = GameFixture;

TEST_F(GameTypingTest, BuiltLinesHoldWholeItemsAndDropTheOneThatDoesNotFit) {
  resetGameState(game.state, pool);
  for (int poolSize : {pool.itemCount, pool.digitCount}) {
    game.state.poolSize = poolSize;
    for (int n = 0; n < 300; ++n) {
      // The items this line may draw, from a copy of the generator.
      Random copy = random;
      std::vector<std::string> drawn;
      for (int i = 0; i < 40; ++i) drawn.push_back(drawItem(pool, copy, poolSize));

      int stage = game.state.stageNumber;
      buildLine(game);
      const std::string& line = game.state.typingLine;
      std::string expected;
      std::size_t used = 0;
      while (1 + expected.size() + (expected.empty() ? 0 : 1) + drawn[used].size() <= 80) {
        if (!expected.empty()) expected += ' ';
        expected += drawn[used++];
      }
      ASSERT_EQ(line, expected);
      ASSERT_LE(line.size(), 79u);
      EXPECT_EQ(game.state.lineLength, int(line.size()));
      EXPECT_EQ(game.state.cursorPosition, 1);
      EXPECT_EQ(game.state.stageNumber, stage + 1);
      if (poolSize == pool.digitCount) {
        ASSERT_EQ(line.find_first_not_of("0123456789 "), std::string::npos) << line;
      }
      // The dropped item was drawn: the next line starts with the draw after it.
      Random after = random;
      ASSERT_EQ(drawItem(pool, after, poolSize), drawn[used + 1]);
    }
  }
}

TEST_F(GameTypingTest, HitAndMissGolden) {
  useSingleItemPool("KLAVO");
  startGame();
  scriptKey(afterStart(0.2), "k");  // hit, echoed in lower case, the block shows "K"
  scriptKey(afterStart(0.3), "X");  // miss: "L" was expected and is expected again
  scriptKey(afterStart(0.4), "l");
  scriptKey(afterStart(0.45), "\x1b");
  int beepsBefore = fakeTerminal().beeps;
  typingPhase(game);

  EXPECT_EQ(screenText(screen), kHitMissText);
  EXPECT_EQ(screenColours(screen), kHitMissColours);
  EXPECT_EQ(fakeTerminal().beeps, beepsBefore + 1);
  EXPECT_EQ(game.state.hits, 2);
  EXPECT_EQ(game.state.misses, 1);
  EXPECT_EQ(game.state.score, 1);
  EXPECT_EQ(game.state.missString, "L");
  EXPECT_EQ(game.state.cursorPosition, 3);
  EXPECT_EQ(game.state.hitsThisSecond, 2);
}

TEST_F(GameTypingTest, FirstPassBuildsAndShowsALine) {
  startGame();
  std::string line = nextLine();
  startTypingPhase(game);
  EXPECT_TRUE(typingPass(game));  // no key: the pass waits until the next second can begin
  EXPECT_EQ(game.state.typingLine, line);
  EXPECT_EQ(rowText(screen, 1).substr(20, 33), "  STAGE: 1  HIT:   0  MISS:   0  ");
  // The lamps and "GO !!!!" are gone.
  EXPECT_EQ(screenText(screen, 12, 13), line + "\n_\n");
  EXPECT_EQ(screenColours(screen, 12, 13), std::string(line.size(), '2') + "\n\n");
  // Waiting for a key ran into the next second, whose clock step shows 59.
  EXPECT_FLOAT_EQ(clockNow(), afterStart(1.0));
  EXPECT_EQ(game.state.lastShownTime, 59);
}

TEST_F(GameTypingTest, EscapeEndsThePassAtOnce) {
  useSingleItemPool("KLAVO");
  startGame();
  scriptKey(afterStart(0.2), "K");
  scriptKey(afterStart(0.3), "Q");
  // A key exactly when the time text changes, once its escape delay is over: the clock step of
  // that pass would show 59.
  scriptKey(afterStart(1.0 - kEscapeDelay), "\x1b");
  typingPhase(game);
  EXPECT_EQ(game.state.misses, 1);
  EXPECT_EQ(game.state.missString, "L");
  EXPECT_EQ(game.state.lastShownTime, 60);
  EXPECT_EQ(rowText(screen, 5).substr(16, 19), "#####  #####  #####");  // still 060
  EXPECT_EQ(rowText(screen, 2), std::string(80, ' '));                  // no rate yet
  EXPECT_TRUE(fakeTerminal().keys.empty());
}

TEST_F(GameTypingTest, TwentySeventhMissEndsThePhaseAfterTheWholePass) {
  useSingleItemPool("KLAVO");
  startGame();
  scriptTyping(afterStart(0.1), 0.05, std::string(26, 'x'));
  // The 27th miss comes right at the change of second, so its pass still runs the clock step.
  scriptKey(afterStart(1.0), "x");
  scriptKey(afterStart(1.2), "K");  // never read
  typingPhase(game);

  EXPECT_EQ(game.state.misses, 27);
  EXPECT_EQ(game.state.score, -27);
  EXPECT_EQ(game.state.missString, std::string(27, 'K'));
  EXPECT_EQ(screenText(screen, 1, 1),
            " KLAVOR-STADIA 1.40   STAGE: 1  HIT:   0  MISS:  27  " + std::string(27, 'K') + "\n");
  EXPECT_EQ(screenColours(screen, 1, 1),
            std::string(20, 'B') + std::string(33, 'F') + std::string(27, 'D') + "\n");
  // -27 as 0, 2, 7 in blinking red; the time already shows 059.
  EXPECT_EQ(screenText(screen, 5, 9),
            "          TIME: #####  #####  #####     SCORE: #####  #####  #####\n"
            "                #   #  #      #   #            #   #      #      #\n"
            "                #   #  #####  #####            #   #  #####      #\n"
            "                #   #      #      #            #   #  #          #\n"
            "                #####  #####      #            #####  #####      #\n");
  EXPECT_EQ(screenColours(screen, 5, 5), std::string(16, '7') + "3333377333337733333" +
                                             std::string(12, '7') + "KKKKK77KKKKK77KKKKK\n");
  EXPECT_EQ(game.state.lastShownTime, 59);
  EXPECT_EQ(readKeyNow(screen), "K");  // left for whoever reads next
  // Misses draw no chart blocks.
  EXPECT_EQ(rowText(screen, 24).substr(9, 1), "-");
}

TEST_F(GameTypingTest, TwentySixMissesPlayOn) {
  useSingleItemPool("KLAVO");
  startGame();
  scriptTyping(afterStart(0.1), 0.05, std::string(26, 'x'));
  typingPhase(game);
  EXPECT_EQ(game.state.misses, 26);
  EXPECT_EQ(game.state.remainingTime, 0);  // the minute ran out
  EXPECT_FLOAT_EQ(clockNow(), afterStart(60.0));
}

// A character the terminal sends that has no Shift-JIS form (é, €) is a key like any other: a
// miss wherever it comes, a space included, with its beep.
TEST_F(GameTypingTest, ACharacterWithoutAShiftJisFormIsAMiss) {
  useSingleItemPool("A0");
  startGame();
  scriptKey(afterStart(0.1), kForeignKey);  // "A" expected
  scriptKey(afterStart(0.2), "a");
  scriptKey(afterStart(0.3), "0");
  scriptKey(afterStart(0.4), kForeignKey);  // the space expected
  scriptKey(afterStart(0.5), "\x1b");
  int beeps = fakeTerminal().beeps;
  typingPhase(game);
  EXPECT_EQ(game.state.hits, 2);
  EXPECT_EQ(game.state.misses, 2);
  EXPECT_EQ(game.state.missString, "A ");
  EXPECT_EQ(fakeTerminal().beeps, beeps + 2);
}

TEST_F(GameTypingTest, SpecialKeysAndControlCharactersThatHit) {
  useSingleItemPool("A0");
  startGame();
  scriptKey(afterStart(0.1), "a");
  scriptKey(afterStart(0.2), "\x10");                 // matches "0"
  scriptKey(afterStart(0.3), "\x1b[C");  // a cursor key matches the space
  scriptKey(afterStart(0.4), "\x1b");
  typingPhase(game);
  EXPECT_EQ(game.state.hits, 3);
  EXPECT_EQ(game.state.misses, 0);
  // The special key is echoed as the space it stands for; the marker stays under the next "A".
  EXPECT_EQ(screenText(screen, 13, 13), "a\x10 _\n");
  EXPECT_EQ(game.state.cursorPosition, 4);
  // Each block shows the expected character: "A", "0" and a space, reverse cyan.
  EXPECT_EQ(rowText(screen, 24)[9], 'A');
  EXPECT_EQ(rowText(screen, 23)[9], '0');
  EXPECT_EQ(rowText(screen, 22)[9], ' ');
  for (int row = 22; row <= 24; ++row) EXPECT_EQ(colourAt(screen, row, 10), 11) << row;
}

TEST_F(GameTypingTest, TwentyFifthHitInOneSecondDrawsNoBlockButCounts) {
  useSingleItemPool("KLAVO");
  startGame();
  std::string line = nextLine();
  scriptTyping(afterStart(0.1), 0.02, line.substr(0, 25));
  scriptKey(afterStart(0.9), "\x1b");
  typingPhase(game);

  EXPECT_EQ(game.state.hits, 25);
  EXPECT_EQ(game.state.hitsThisSecond, 25);
  // Blocks 1-24 stand on rows 24 up to 1 of column 10, over whatever was there.
  for (int k = 1; k <= 24; ++k) {
    EXPECT_EQ(charAt(screen, 25 - k, 10), static_cast<unsigned char>(line[k - 1])) << k;
    EXPECT_EQ(colourAt(screen, 25 - k, 10), 11) << k;
  }
  // The 25th has no row 0 and must not land on row 1 either: the 24th block (a space) stays.
  EXPECT_EQ(line[23], ' ');
  EXPECT_EQ(charAt(screen, 1, 10), ' ');
  EXPECT_EQ(rowText(screen, 1).substr(0, 9), " KLAVOR-S");
}

TEST_F(GameTypingTest, TypingTheLastCharacterStartsTheNextStage) {
  useSingleItemPool("KLAVO");
  startGame();
  std::string line = nextLine();
  std::string echo = line;
  for (char& c : echo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Ten keys a second: the chart stays below the typing rows.
  scriptTyping(afterStart(0.1), 0.1, echo);
  startTypingPhase(game);
  do {
    ASSERT_TRUE(typingPass(game));
  } while (game.state.cursorPosition <= game.state.lineLength);
  EXPECT_EQ(game.state.cursorPosition, int(line.size()) + 1);
  EXPECT_EQ(charAt(screen, 13, int(line.size()) + 1), '_');
  EXPECT_EQ(rowText(screen, 13), echo + "_" + std::string(79 - line.size(), ' '));
  EXPECT_EQ(game.state.stageNumber, 1);

  EXPECT_TRUE(typingPass(game));
  EXPECT_EQ(game.state.stageNumber, 2);
  EXPECT_EQ(game.state.cursorPosition, 1);
  EXPECT_EQ(rowText(screen, 1).substr(28, 2), " 2");
  EXPECT_EQ(screenText(screen, 12, 13), line + "\n_\n");
}

TEST_F(GameTypingTest, ChartColumnFollowsTheShownTimeAndItsColour) {
  useSingleItemPool("KLAVO");
  startGame();
  std::string line = nextLine();
  scriptKey(afterStart(0.5), line.substr(0, 1));   // time shows 60: column 10
  scriptKey(afterStart(1.5), line.substr(1, 1));   // 59: column 11
  scriptKey(afterStart(1.6), line.substr(2, 1));   // second block of that second
  scriptKey(afterStart(31.5), line.substr(3, 1));  // 29, yellow: column 41
  scriptKey(afterStart(51.5), line.substr(4, 1));  // 9, red: column 61
  scriptKey(afterStart(56.5), line.substr(5, 1));  // 4, blinking red: column 66
  typingPhase(game);
  EXPECT_EQ(charAt(screen, 24, 10), 'K');
  EXPECT_EQ(colourAt(screen, 24, 10), 11);
  EXPECT_EQ(charAt(screen, 24, 11), 'L');
  EXPECT_EQ(charAt(screen, 23, 11), 'A');
  EXPECT_EQ(colourAt(screen, 23, 11), 11);
  EXPECT_EQ(charAt(screen, 24, 41), 'V');
  EXPECT_EQ(colourAt(screen, 24, 41), 14);
  EXPECT_EQ(charAt(screen, 24, 61), 'O');
  EXPECT_EQ(colourAt(screen, 24, 61), 12);
  EXPECT_EQ(charAt(screen, 24, 66), ' ');
  EXPECT_EQ(colourAt(screen, 24, 66), 28);
  EXPECT_EQ(charAt(screen, 23, 41), ' ');  // a new second starts again at the bottom
}

}  // namespace
