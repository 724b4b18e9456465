#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "console/clock.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "testing/fake_terminal.h"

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
  EXPECT_EQ(fakeClock().waits, 0);
}

TEST(KeyboardTest, WaitForKeyWaitsAsLongAsItTakes) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(40000.0, "\x1b[A");  // cursor up
  EXPECT_EQ(waitForKey(screen), kSpecialKey);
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

// A lone Escape is told from a sequence only once the escape delay has passed; one typed just
// before a flush is still on its way then, and the flush must take it all the same.
TEST(KeyboardTest, FlushTakesAnEscapeStillOnItsWay) {
  for (double age : {0.0, 0.005, 0.01, 0.02}) {
    SCOPED_TRACE(age);
    resetFakeConsole(36000.0);
    Screen screen;
    scriptKey(36000.0, "\x1b");
    scriptKey(36001.0, "k");
    pauseFor(screen, age);
    flushKeys(screen);
    EXPECT_LE(steadyNow(), 36000.0 + 0.025 + 1e-9);  // no longer than the delay
    EXPECT_EQ(readKeyUntil(screen, 36002.0), "k");     // a key typed after it is kept
    EXPECT_EQ(readKeyNow(screen), "");
  }
}

TEST(KeyboardTest, FlushKeepsWhatFollowsTheSequenceItTakes) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(36000.0, "a\x1b");
  scriptKey(36000.01, "[A");  // the rest of a cursor key
  scriptKey(36000.015, "b");  // typed after the flush began
  flushKeys(screen);
  EXPECT_EQ(readKeyUntil(screen, 36001.0), "b");
  EXPECT_EQ(readKeyNow(screen), "");
}

TEST(KeyboardTest, SuspendKeyPausesAndIsNoKey) {
  resetFakeConsole(36000.0);
  Screen screen;
  scriptKey(36000.1, "a");
  scriptKey(36000.2, "\x1a");
  scriptKey(36000.3, "b");
  EXPECT_EQ(readKeyUntil(screen, 36001.0), "a");
  EXPECT_EQ(readKeyUntil(screen, 36001.0), "b");
  EXPECT_EQ(fakeTerminal().suspends, 1);
  // Flushed, it still pauses; without a suspend character it is a key like any other.
  scriptKey(36000.8, "\x1a");
  pauseFor(screen, 1.0);
  flushKeys(screen);
  EXPECT_EQ(fakeTerminal().suspends, 2);
  fakeTerminal().suspendKey.clear();
  scriptKey(36003.0, "\x1a");
  EXPECT_EQ(readKeyUntil(screen, 36004.0), "\x1a");
}

// What the program waits for is shown while it waits, below the cursor; the screen the caller
// holds stays as it was, so the next present takes the notice away.
TEST(KeyboardTest, PauseShowingShowsItsNoticeAndLeavesTheScreen) {
  resetFakeConsole(36000.0);
  fakeTerminal().keepFrames = true;
  Screen screen;
  selectColour(screen, 20);
  writeText(screen, "Your Name? (or[CR])");
  Screen before = screen;
  pauseShowing(screen, 0.5, "Waiting for klavo.who ...");
  ASSERT_FALSE(fakeTerminal().frames.empty());
  const Screen& shown = fakeTerminal().frames.back();
  EXPECT_EQ(rowText(shown, 1).substr(0, 19), "Your Name? (or[CR])");
  EXPECT_EQ(rowText(shown, 2).substr(0, 25), "Waiting for klavo.who ...");
  EXPECT_EQ(colourAt(shown, 2, 1), 7);
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(rowText(screen, row), rowText(before, row));
  EXPECT_EQ(screen.colour, 20);
  EXPECT_FLOAT_EQ(clockNow(), 36000.5f);
}

Screen exitScreen;

// Death tests run in a child; it reports what it saw on its way out.
void reportExitScreen() {
  std::fprintf(stderr, "[ended=%d row1=%s row2=%s last=%s]", fakeTerminal().ended ? 1 : 0,
               rowText(exitScreen, 1).c_str(), rowText(exitScreen, 2).c_str(),
               fakeTerminal().lastLine.c_str());
}

// Ctrl-C ends the program from every read and every wait, whether it comes alone, behind other
// keys typed ahead, during a sleep that leaves keys unread, or among the keys a flush discards.
TEST(KeyboardDeathTest, CtrlCBreaksFromEveryReadAndWait) {
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"read until", [] { readKeyUntil(exitScreen, 36010.0); }},
      {"read now", [] { readKeyNow(exitScreen); }},
      {"wait for key", [] { waitForKey(exitScreen); }},
      {"next second", [] { waitNextSecond(exitScreen); }},
      {"pause", [] { pauseFor(exitScreen, 1.0); }},
      {"flush", [] { flushKeys(exitScreen); }},
      {"room", [] { waitForRoom(exitScreen); }},
      {"typed ahead",
       [] {
         fakeTerminal().keys.clear();
         scriptKey(36000.0, "a");
         scriptKey(36000.0, "b");
         scriptKey(36000.0, "\x03");
         readKeyNow(exitScreen);
         std::fprintf(stderr, "[read a key in front of Ctrl-C]");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          resetFakeConsole(36000.0);
          resetScreen(exitScreen);
          writeText(exitScreen, "Your Name? (or[CR])taro");
          scriptKey(36000.0, "\x03");
          std::atexit(reportExitScreen);
          c.run();
        },
        testing::ExitedWithCode(130),
        // The screen stays as it was; "*Break*" goes below it.
        "^\\[ended=1 row1=Your Name\\? \\(or\\[CR\\]\\)taro +row2= +last=\\*Break\\*\\]$");
  }
}

TEST(KeyboardDeathTest, CtrlCTypedDuringASleepEndsItAtOnce) {
  EXPECT_EXIT(
      {
        resetFakeConsole(36000.0);
        resetScreen(exitScreen);
        scriptKey(36000.3, "x");
        scriptKey(36000.4, "\x03");
        std::atexit([] { std::fprintf(stderr, "[at %.2f]", fakeClock().now); });
        pauseFor(exitScreen, 5.0);
      },
      testing::ExitedWithCode(130), "\\[at 36000.40\\]");
}

}  // namespace
