#include "least_output.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/encoding_fixture.h"
#include "testing/vt_screen.h"

namespace {

class LeastOutputTest : public EncodingTest {};

// Each case: the screen drawn by before, then changed by change; the fewest bytes that make
// the change, worked out by hand.
TEST_F(LeastOutputTest, CountsTheCheapestWayToEachChange) {
  struct Case {
    const char* what;
    std::string before, change;
    int least;
  } cases[] = {
      {"nothing changes", "ab", "", 0},
      {"a letter where the cursor is", "", "x", 1},
      {"a far letter, the cursor hidden", "\x1b[?25l", "\x1b[12;40Hx", 8 + 1},  // CSI 12;40H
      {"a colour from plain", "", "\x1b[31mx", 5 + 1},                          // CSI 31m
      {"one of xterm's 256 colours", "", "\x1b[38;5;208mx", 11 + 1},
      {"a reset is cheaper than taking each attribute away", "\x1b[1;4;31ma", "\x1b[mb", 3 + 1},
      {"a blank back over a letter", "ab", "\b \b", 1 + 1 + 1},  // backspace, blank, backspace
      {"an unchanged letter between is written, not moved over", "abcd",
       "\x1b[1;1HA\x1b[1;3HC\x1b[1;5H", 1 + 1 + 1 + 1 + 3},  // CR A b C, then CSI C
      {"the next row after a wrap pending is free", "\x1b[1;80Hz", "x", 1},
      {"the cursor shown again", "\x1b[?25l", "\x1b[?25h", 6},
      {"a wide character", "", "あ", 3},
      {"a blank in a new background is its colour alone", "\x1b[5;31m", "\x1b[44m \x1b[m\x1b[H",
       5 + 1 + 1},  // CSI 44m, a blank, a backspace home
      {"a line down and back to the start", "\x1b[5;11H", "\x1b[6;1Hx\x1b[6;1H", 2 + 1 + 1},
  };
  for (const Case& c : cases) {
    VtScreen before, after;
    startVtScreen(&before, &encoding("UTF-8"));
    before.wholeXterm = true;
    feedVt(before, c.before);
    after = before;
    feedVt(after, c.change);
    ASSERT_TRUE(after.faults.empty()) << c.what << ": " << after.faults.front();
    EXPECT_EQ(leastOutput(before, after), c.least) << c.what;
  }
}

}  // namespace
