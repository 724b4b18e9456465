#include "console/signalhold.h"

#include <gtest/gtest.h>

namespace {

bool blocked(int signalNumber) {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, signalNumber) == 1;
}

// Holds nest: a record write inside the program's end leaves everything held at its end, and
// a wait for keys in between must see that a hold is in force.
TEST(SignalHoldTest, HoldsNestAndFaultsNeverWait) {
  ASSERT_FALSE(signalsHeld());
  {
    SignalHold outer;
    {
      SignalHold inner;
      EXPECT_TRUE(blocked(SIGTERM));
      EXPECT_TRUE(blocked(SIGINT));
      EXPECT_FALSE(blocked(SIGSEGV));
    }
    EXPECT_TRUE(signalsHeld());
    EXPECT_TRUE(blocked(SIGTERM));
  }
  EXPECT_FALSE(signalsHeld());
  EXPECT_FALSE(blocked(SIGTERM));
}

}  // namespace
