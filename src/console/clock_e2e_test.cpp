// The real program under a wall clock set by libfaketime in the last minute of a day, before
// 1970 and after: the new player's record, which the game start writes before the midnight guard
// ends the run, carries that day's date.
#include <gtest/gtest.h>

#include <string>

#include "testing/program_pane.h"
#include "testing/record_builder.h"

namespace {

using WallClockTest = ProgramPaneTest;

TEST_F(WallClockTest, TheLastMinuteOfADayIsThatDaysDateBeforeAndAfter1970) {
  if (!commandInstalled("faketime")) GTEST_SKIP() << "faketime is not installed";
  struct Case {
    const char* clock;
    const char* date;
  } cases[] = {
      {"1969-07-20 23:59:30", "1969-07-20"},
      {"1969-12-31 23:59:40", "1969-12-31"},  // the minute before the epoch
      {"2024-05-01 23:59:30", "2024-05-01"},
  };
  // libfaketime with its defaults sets the monotonic clock back as well: before 1970 it reads
  // below zero and must still time every wait. A sanitized build must accept the preloaded
  // library.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    stopTmux(tmux_);
    writeFile("klavo.who", "");
    PaneSetup setup;
    setup.prefix =
        std::string("TZ=UTC ASAN_OPTIONS=verify_asan_link_order=0 faketime -f '@") + c.clock + "'";
    start("taro", setup);
    EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
    EXPECT_NE(capturePane(tmux_).find("Today meets tomorrow..."), std::string::npos)
        << capturePane(tmux_);
    PlayerRecord taro = recordAt(fileText("klavo.who"), 1);
    EXPECT_EQ(std::string(taro.entryDate, 10), c.date);
  }
}

}  // namespace
