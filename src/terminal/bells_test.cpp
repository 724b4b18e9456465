/*
 * Runs the bell queue against a simulated clock, so no test has to wait. ringTimes jumps from one
 * instant of interest to the next and records the rings, which the table compares with the
 * expected instants.
 */
#include "terminal/bells.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Asks for bells at the given instants and rings each as soon as it is due, as the waits do;
// returns the instants at which they rang.
std::vector<double> ringTimes(const std::vector<double>& asked) {
  Bells bells;
  std::vector<double> rang;
  std::size_t next = 0;
  double now = asked.empty() ? 0 : asked[0];
  while (next < asked.size() || bells.waiting > 0) {
    while (next < asked.size() && asked[next] <= now) {
      addBell(&bells, now);
      ++next;
    }
    if (ringBell(&bells, now)) rang.push_back(now);
    // The next stop is the earlier of the next due bell and the next request, so requests made
    // between two rings meet the queue as it stood then.
    double due = nextBellAt(bells);
    if (next < asked.size() && asked[next] < due) due = asked[next];
    if (due == kForever) break;
    now = due > now ? due : now;
  }
  return rang;
}

// In the last case one bell still waits at 0.3 and the one rung at 0.2 still counts, so 1 + 1
// leaves room for one of the four requests; the others are dropped, and rings follow at 0.4 and
// 0.6.
TEST(BellsTest, EachRingsSpacedFromTheOneBefore) {
  struct Case {
    const char* what;
    std::vector<double> asked;
    std::vector<double> rang;
  } cases[] = {
      {"three at once", {0, 0, 0}, {0, 0.2, 0.4}},
      {"a flood rings three", std::vector<double>(1000, 5.0), {5.0, 5.2, 5.4}},
      {"far enough apart", {0, 0.5, 1.0}, {0, 0.5, 1.0}},
      {"too close", {0, 0.1}, {0, 0.2}},
      {"two, then one after the gap", {0, 0, 0.9}, {0, 0.2, 0.9}},
      {"one asked while three ring is dropped", {0, 0, 0, 0.1}, {0, 0.2, 0.4}},
      {"on a clock that reads below zero", {-50.0, -50.0}, {-50.0, -49.8}},
      {"a flood that lasts rings on", {0, 0, 0, 0.3, 0.3, 0.3, 0.3}, {0, 0.2, 0.4, 0.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> rang = ringTimes(c.asked);
    ASSERT_EQ(rang.size(), c.rang.size());
    for (std::size_t i = 0; i < rang.size(); ++i) EXPECT_NEAR(rang[i], c.rang[i], 1e-9);
  }
}

// lastRung starts at minus infinity, so a first bell is due the moment it is asked for.
TEST(BellsTest, NoneWaitingIsNeverDue) {
  Bells bells;
  EXPECT_FALSE(ringBell(&bells, 100.0));
  EXPECT_EQ(nextBellAt(bells), kForever);
  addBell(&bells, 100.0);
  EXPECT_TRUE(bellDue(bells, 100.0));
  EXPECT_TRUE(ringBell(&bells, 100.0));
  EXPECT_EQ(nextBellAt(bells), kForever);
}

}  // namespace
