/*
 * Draws the game screen and its parts onto an in-memory screen and compares text, colours and the
 * final cursor position. The whole-screen tests use two maps, kFreshText for the characters and
 * kFreshColours for the colour of each cell. The digit tests place the cursor themselves, since
 * drawBigNumber and drawBigDigit draw from wherever it stands. The colour rules are checked on
 * both sides of each bound.
 */
#include "game/board.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "game/gamestate.h"
#include "testing/game_fixture.h"

namespace {

// Axis label n stands on row 25 - n: 10 on row 15, 5 on row 20, 1 on row 24. The time reads 060,
// the full minute, and the score 000.
const char kFreshText[] = R"( KLAVOR-STADIA 1.40   STAGE: 1  HIT:   0  MISS:   0   TESTER   since 1996-07-01



          TIME: #####  #####  #####     SCORE: #####  #####  #####
                #   #  #      #   #            #   #  #   #  #   #
                #   #  #####  #   #            #   #  #   #  #   #
                #   #  #   #  #   #            #   #  #   #  #   #
                #####  #####  #####            #####  #####  #####





      10:------------------------------------------------------------




       5:------------------------------------------------------------



       1:------------------------------------------------------------

)";

// One character per cell: a digit for colours up to 9, then letters from A for 10, so B is 11, F
// is 15 and K is 20. Cells in colour 7 at the end of a row are left out. The blanks inside a large
// digit have its colour too, as they are written and not skipped.
const char kFreshColours[] = R"(BBBBBBBBBBBBBBBBBBBBFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFAAAAAAAAAAAAAAAAAAAAAAAAAAA



777777777777777733333773333377333337777777777771111177111117711111
777777777777777733333773333377333337777777777771111177111117711111
777777777777777733333773333377333337777777777771111177111117711111
777777777777777733333773333377333337777777777771111177111117711111
777777777777777733333773333377333337777777777771111177111117711111





777777111111111111111111111111111111111111111111111111111111111111111




777777111111111111111111111111111111111111111111111111111111111111111



777777111111111111111111111111111111111111111111111111111111111111111

)";

using GameBoardTest = GameFixture;

TEST_F(GameBoardTest, FreshGameScreen) {
  screen.monochrome = false;
  resetGameState(game.state, pool);
  // Whatever stood on the screen before is cleared.
  writeText(screen, "sign-in leftovers");
  drawGameScreen(game, kTestPlayerLine);
  EXPECT_EQ(screenText(screen), kFreshText);
  EXPECT_EQ(screenColours(screen), kFreshColours);
  // The axis of 10 is drawn last, on row 15, and its line break leaves the cursor on row 16, still
  // in the axis colour 1.
  EXPECT_EQ(screen.row, 16);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.colour, 1);
}

TEST_F(GameBoardTest, MonochromeScreenKeepsReverseVideo) {
  screen.monochrome = true;
  resetGameState(game.state, pool);
  drawGameScreen(game, kTestPlayerLine);
  EXPECT_EQ(screenText(screen), kFreshText);
  EXPECT_EQ(screenColours(screen, 1, 1),
            std::string(80, 'F') + "\n");  // 11, 15 and 10 all become reverse white
  EXPECT_EQ(screenColours(screen, 5, 5), "\n");  // digits in white
  EXPECT_EQ(screenColours(screen, 24, 24), "\n");
}

// The bounds are tried from 300 down and the first that fits wins: 249 fails 250 and gets colour 5
// from 200.
TEST(GameColourRules, ScoreColourAtEveryBound) {
  struct Case {
    int score;
    int colour;
  } cases[] = {{-1000, 20}, {-1, 20}, {0, 1},    {49, 1},   {50, 3},  {99, 3},
               {100, 2},    {149, 2}, {150, 6},  {199, 6},  {200, 5}, {249, 5},
               {250, 4},    {299, 4}, {300, 7},  {1234, 7}};
  for (const Case& c : cases) {
    Screen screen;
    selectScoreColour(screen, c.score);
    EXPECT_EQ(screen.colour, c.colour) << "score " << c.score;
  }
}

// The colour goes by the unrounded time: 30.5 is drawn as 030 but still has colour 3, as it is
// above 30.
TEST(GameColourRules, TimeColourAtEveryBound) {
  struct Case {
    float time;
    int colour;
  } cases[] = {{60, 3},  {31, 3}, {30.5f, 3}, {30, 6},    {11, 6}, {10.5f, 6}, {10, 4},
               {6, 4},   {5.5f, 4}, {5, 20},   {0, 20},   {-3, 20}};
  for (const Case& c : cases) {
    Screen screen;
    selectTimeColour(screen, c.time);
    EXPECT_EQ(screen.colour, c.colour) << "time " << c.time;
  }
}

// The rows 5-9 from column 48 to 66, where the score display stands.
std::string scoreDigits(const Screen& screen) {
  std::string text;
  // Column 48 is index 47; 19 columns hold three digits of 5 and two gaps of 2.
  for (int row = 5; row <= 9; ++row) text += rowText(screen, row).substr(47, 19) + "|";
  return text;
}

TEST_F(GameBoardTest, BigNumberDigitsRoundingAndCursor) {
  struct Case {
    float value;
    const char* digits;
  } cases[] = {
      {0, "#####  #####  #####|#   #  #   #  #   #|#   #  #   #  #   #|#   #  #   #  #   #|"
          "#####  #####  #####|"},
      // Only the three lowest digits: 1234 shows 2, 3, 4.
      {1234, "#####  #####  #   #|    #      #  #   #|#####  #####  #####|#          #      #|"
             "#####  #####      #|"},
      // Halves go to the even neighbour: 59.5 gives 60, 58.5 gives 58.
      {59.5f, "#####  #####  #####|#   #  #      #   #|#   #  #####  #   #|#   #  #   #  #   #|"
              "#####  #####  #####|"},
      {58.5f, "#####  #####  #####|#   #  #      #   #|#   #  #####  #####|#   #      #  #   #|"
              "#####  #####  #####|"},
      {7.4f, "#####  #####  #####|#   #  #   #      #|#   #  #   #      #|#   #  #   #      #|"
             "#####  #####      #|"},
      // Below zero, as a negative score comes, the magnitude is drawn.
      {-7, "#####  #####  #####|#   #  #   #      #|#   #  #   #      #|#   #  #   #      #|"
           "#####  #####      #|"},
  };
  for (const Case& c : cases) {
    resetScreen(screen);
    moveCursor(screen, 5, 62);
    drawBigNumber(screen, font, c.value);
    EXPECT_EQ(scoreDigits(screen), c.digits) << "value " << c.value;
    EXPECT_EQ(screen.row, 5);
    // Units, tens and hundreds start at columns 62, 55 and 48, and the step after the last digit
    // goes on to 41, 21 left of the start.
    EXPECT_EQ(screen.column, 41);
  }
  resetScreen(screen);
  moveCursor(screen, 5, 31);
  drawBigNumber(screen, font, 60);
  EXPECT_EQ(screen.row, 5);
  EXPECT_EQ(screen.column, 10);
}

TEST_F(GameBoardTest, BigNumberTouchesOnlyItsThreeDigits) {
  for (int row = 1; row <= kScreenRows; ++row) {
    moveCursor(screen, row, 1);
    writeText(screen, std::string(80, 'x'));
  }
  moveCursor(screen, 5, 62);
  drawBigNumber(screen, font, 111);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      bool inDigit = row >= 5 && row <= 9 &&
                     ((column >= 48 && column <= 52) || (column >= 55 && column <= 59) ||
                      (column >= 62 && column <= 66));
      // A 1 has only its right column filled, here 52, 59 and 66, which all leave 3 when divided
      // by 7; its other four columns must be written as blanks over the x.
      char expected = !inDigit ? 'x' : (column % 7 == 66 % 7 ? '#' : ' ');
      ASSERT_EQ(charAt(screen, row, column), expected) << row << "," << column;
    }
  }
}

TEST_F(GameBoardTest, DigitDrawnOverAnotherLeavesNoTrace) {
  // Columns around the digit must stay untouched.
  for (int row = 5; row <= 10; ++row) {
    // The seven x cover columns 30-36, one on each side of the digit at 31-35, and those on row 10
    // would show a write below its fifth row.
    moveCursor(screen, row, 30);
    writeText(screen, "xxxxxxx");
  }
  moveCursor(screen, 5, 31);
  drawBigDigit(screen, font, 8);
  moveCursor(screen, 5, 31);
  drawBigDigit(screen, font, 1);
  EXPECT_EQ(screenText(screen, 5, 10),
            "                             x    #x\n"
            "                             x    #x\n"
            "                             x    #x\n"
            "                             x    #x\n"
            "                             x    #x\n"
            "                             xxxxxxx\n");
  // The cursor ends just below the digit's first column; in drawBigNumber digitStep starts from
  // there and goes 5 rows up and 7 columns left.
  EXPECT_EQ(screen.row, 10);
  EXPECT_EQ(screen.column, 31);
  moveCursor(screen, 5, 31);
  drawBigDigit(screen, font, 8);
  EXPECT_EQ(screenText(screen, 5, 9),
            "                             x#####x\n"
            "                             x#   #x\n"
            "                             x#####x\n"
            "                             x#   #x\n"
            "                             x#####x\n");
}

TEST_F(GameBoardTest, NegativeScoreShowsItsMagnitudeInBlinkingRed) {
  drawScoreDisplay(screen, font, -7);
  std::string colours;
  // K is colour 20, which a score below zero gets; drawBigNumber drops the sign, so -7 shows as
  // 007.
  for (int row = 5; row <= 9; ++row) colours += std::string(47, '7') + "KKKKK77KKKKK77KKKKK\n";
  EXPECT_EQ(screenColours(screen, 5, 9), colours);
  EXPECT_EQ(screenText(screen, 9, 9), std::string(47, ' ') + "#####  #####      #\n");
}

}  // namespace
