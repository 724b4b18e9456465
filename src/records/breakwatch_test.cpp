#include "records/breakwatch.h"

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "testing/fake_console.h"

namespace {

TEST(BreakWatchTest, LooksAtTheKeyboardEveryTenthOfASecondAndKeepsTheOtherKeys) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(36000.0, "a");
  scriptKey(36000.25, kCtrlC);
  BreakWatch watch = startBreakWatch(&screen, 3);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(breakSeen(watch));
  EXPECT_EQ(fakeConsole().presents, 0) << "short work looked";

  fakeConsole().now = 36000.15;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(breakSeen(watch));
  EXPECT_EQ(fakeConsole().presents, 1);
  fakeConsole().now = 36000.2;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(breakSeen(watch));
  EXPECT_EQ(fakeConsole().presents, 1) << "looked again within a tenth of a second";
  EXPECT_EQ(readKeyNow(screen), "a");  // kept

  fakeConsole().now = 36000.3;
  EXPECT_FALSE(breakSeen(watch));
  EXPECT_FALSE(breakSeen(watch));
  EXPECT_TRUE(breakSeen(watch));
}

}  // namespace
