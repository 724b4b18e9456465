/*
 * Checks how errno values become error numbers and message texts, and that fatal ends the
 * terminal, reports and exits with status 1. The exit is run as a death test in a child process,
 * so the test program outlives it.
 */
#include "console/fatal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "testing/fake_terminal.h"

namespace {

// The last row includes 0, no error at all, which falls to 57 like any unlisted value.
TEST(FatalTest, ErrorNumbersFollowTheCauseOfTheFailure) {
  struct Case {
    int errnoValue;
    int number;
  } cases[] = {
      {ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61},                                   // disk full
      {EROFS, 70},  {EACCES, 70}, {EPERM, 70},                                   // write-protected
      {ENXIO, 71},  {ENODEV, 71}, {ENOMEDIUM, 71}, {EBUSY, 71}, {EAGAIN, 71},    // not ready
      {EIO, 72},                                                                 // disk error
      {ENOENT, 57}, {EISDIR, 57}, {EBADF, 57},  {EINVAL, 57}, {0, 57},           // the rest
  };
  for (const Case& c : cases) EXPECT_EQ(dosErrorNumber(c.errnoValue), c.number) << c.errnoValue;
}

// Runs at exit, since fatal never returns to a place that could look at the fake terminal; stderr
// carries the flag to the parent.
void reportTerminal() { std::fprintf(stderr, "[ended=%d]", fakeTerminal().ended ? 1 : 0); }

TEST(FatalDeathTest, FatalRestoresTheTerminalAndReports) {
  EXPECT_EXIT(
      {
        resetFakeConsole();
        std::atexit(reportTerminal);
        fatal("cannot read klavo.rnk");
      },
      testing::ExitedWithCode(1), "^klavo: cannot read klavo.rnk\n\\[ended=1\\]$");
}

// The reason comes from strerror, so the expected wording is that of the C locale.
TEST(FileErrorTest, FileErrorsNameTheReasonAndTheNumber) {
  EXPECT_EQ(fileErrorText("cannot write klavo.who", ENOSPC),
            "cannot write klavo.who: No space left on device (ERR=61)");
  EXPECT_EQ(fileErrorText("cannot create klavo.lis", EROFS),
            "cannot create klavo.lis: Read-only file system (ERR=70)");
  // A failure the system gave no reason for, such as a file cut short.
  EXPECT_EQ(fileErrorText("klavo.who is damaged", 0), "klavo.who is damaged (ERR=57)");
}

}  // namespace
