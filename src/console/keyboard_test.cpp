#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "console/clock.h"
#include "console/screen.h"
#include "testing/fake_console.h"

namespace {

TEST(KeyboardTest, ReadKeyUntilGivesTheKeyOrNothingAtTheDeadline) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(36000.3, "a");
  scriptKey(36002.0, "b");
  EXPECT_EQ(readKeyUntil(screen, 36001.0), "a");
  EXPECT_FLOAT_EQ(clockNow(), 36000.3f);
  EXPECT_EQ(readKeyUntil(screen, 36001.0), "");
  EXPECT_FLOAT_EQ(clockNow(), 36001.0f);
  EXPECT_EQ(readKeyUntil(screen, 36003.0), "b");
}

TEST(KeyboardTest, ReadKeyNowNeverWaits) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(36000.0, "x");
  scriptKey(36005.0, "y");
  EXPECT_EQ(readKeyNow(screen), "x");
  EXPECT_EQ(readKeyNow(screen), "");
  EXPECT_FLOAT_EQ(clockNow(), 36000.0f);
  EXPECT_EQ(fakeConsole().waits, 0);
}

TEST(KeyboardTest, WaitForKeyWaitsAsLongAsItTakes) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(40000.0, std::string("\0H", 2));
  EXPECT_EQ(waitForKey(screen), std::string("\0H", 2));
  EXPECT_FLOAT_EQ(clockNow(), 40000.0f);
}

TEST(KeyboardTest, WaitNextSecondReturnsWhenTheTimeTextChanges) {
  struct Case {
    double start;
    float end;
    const char* time;
  } cases[] = {
      {36000.0, 36000.5f, "10:00:01"},
      {36000.49, 36000.5f, "10:00:01"},
      {36000.5, 36001.5f, "10:00:02"},
      {36059.7, 36060.5f, "10:01:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    resetFakeConsole(c.start);
    Screen screen;
    waitNextSecond(screen);
    EXPECT_FLOAT_EQ(clockNow(), c.end);
    EXPECT_EQ(timeText(), c.time);
  }
}

TEST(KeyboardTest, WaitNextSecondLeavesKeysUnread) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(36000.2, "k");
  waitNextSecond(screen);
  EXPECT_EQ(readKeyNow(screen), "k");
}

Screen exitScreen;

// Death tests run in a child; it reports what it saw on its way out.
void reportExitScreen() {
  std::fprintf(stderr, "[ended=%d row1=%s row2=%s cursor=%d,%d]", fakeConsole().ended ? 1 : 0,
               rowText(exitScreen, 1).c_str(), rowText(exitScreen, 2).c_str(), exitScreen.row,
               exitScreen.column);
}

TEST(KeyboardDeathTest, CtrlCBreaksFromEveryRead) {
  const std::function<void()> reads[] = {
      [] { readKeyUntil(exitScreen, 36010.0); },
      [] { readKeyNow(exitScreen); },
      [] { waitForKey(exitScreen); },
  };
  for (const auto& read : reads) {
    EXPECT_EXIT(
        {
          resetFakeConsole(36000.0);
          resetScreen(exitScreen);
          scriptKey(36000.0, "\x03");
          std::atexit(reportExitScreen);
          read();
        },
        testing::ExitedWithCode(130), "ended=1 row1=\\*Break\\* +row2= +cursor=2,1");
  }
}

TEST(KeyboardDeathTest, BreakStartsALineOfItsOwn) {
  EXPECT_EXIT(
      {
        resetFakeConsole(36000.0);
        resetScreen(exitScreen);
        writeText(exitScreen, "Your Name? (or[CR])taro");
        scriptKey(36001.0, "\x03");
        std::atexit(reportExitScreen);
        waitForKey(exitScreen);
      },
      testing::ExitedWithCode(130),
      "ended=1 row1=Your Name\\? \\(or\\[CR\\]\\)taro +row2=\\*Break\\* +cursor=3,1");
}

}  // namespace
