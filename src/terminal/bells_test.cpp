/*
 * Plays lists of asked-for bells against a pretended clock, and checks when each rang and whose it
 * was. ringing() stands in for the program's waits: it adds what has been asked by now, rings at
 * most one bell, then jumps to the next instant at which something happens, so no test sleeps.
 * Instants are compared within 1e-9, because sums of 0.2 are not exact.
 */
#include "terminal/bells.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lists of these must be in order of time, as ringing() goes through them once.
struct Asked {
  double at;
  Beep beep;
};

struct Rang {
  double at;
  Beep beep;
};

// Asks for bells at the given instants and rings each as soon as it is due, as the waits do;
// returns the instants at which they rang, and whose they were.
std::vector<Rang> ringing(const std::vector<Asked>& asked) {
  Bells bells;
  std::vector<Rang> rang;
  std::size_t next = 0;
  // Starts at the first request and not at 0, since a steady clock may read below zero.
  double now = asked.empty() ? 0 : asked[0].at;
  while (next < asked.size() || nextBellAt(bells) != kForever) {
    // Everything asked by now is added before a bell rings: of 1000 keys at 5.0, three are kept
    // and the rest dropped while none has rung yet.
    while (next < asked.size() && asked[next].at <= now) {
      addBell(&bells, asked[next].beep, now);
      ++next;
    }
    // Looked up before ringBell lowers the count; the game's go first.
    Beep whose = bells.gameWaiting > 0 ? Beep::kGame : Beep::kKey;
    // Nothing rings when the clock stopped only for a request, less than the spacing after the
    // last bell.
    if (ringBell(&bells, now)) rang.push_back({now, whose});
    double due = nextBellAt(bells);
    // Stops at a request that comes before the next bell is due, so that addBell sees the queue as
    // it was at that instant.
    if (next < asked.size() && asked[next].at < due) due = asked[next].at;
    if (due == kForever) break;
    now = due > now ? due : now;
  }
  return rang;
}

// Keys' bells alone, at the given instants.
std::vector<double> ringTimes(const std::vector<double>& keys) {
  std::vector<Asked> asked;
  for (double at : keys) asked.push_back({at, Beep::kKey});
  std::vector<double> times;
  for (const Rang& rang : ringing(asked)) times.push_back(rang.at);
  return times;
}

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
    // Stops the case here if the counts differ, or the loop would read past the shorter list.
    ASSERT_EQ(rang.size(), c.rang.size());
    for (std::size_t i = 0; i < rang.size(); ++i) EXPECT_NEAR(rang[i], c.rang[i], 1e-9);
  }
}

// The game's beeps are rung in full, spaced as every bell is, whatever keys' bells wait or ring;
// keys' bells still waiting when the game asks give way to its beeps, and those asked after wait
// behind them.
TEST(BellsTest, TheGamesBeepsAreAllRungAndKeysGiveWay) {
  constexpr Beep G = Beep::kGame;
  constexpr Beep K = Beep::kKey;
  // In the case of three misses, keys ring at 0 and 0.2; the game's request at 0.25 drops the
  // third, and its own first bell waits until 0.4.
  struct Case {
    const char* what;
    std::vector<Asked> asked;
    std::vector<Rang> rang;
  } cases[] = {
      {"the end's three", {{0, G}, {0, G}, {0, G}}, {{0, G}, {0.2, G}, {0.4, G}}},
      {"five of the game at once are all rung",
       {{0, G}, {0, G}, {0, G}, {0, G}, {0, G}},
       {{0, G}, {0.2, G}, {0.4, G}, {0.6, G}, {0.8, G}}},
      {"a miss just before the end",
       {{0, K}, {0.05, G}, {0.05, G}, {0.05, G}},
       {{0, K}, {0.2, G}, {0.4, G}, {0.6, G}}},
      {"three misses, then the end",
       {{0, K}, {0, K}, {0, K}, {0.25, G}, {0.25, G}, {0.25, G}},
       {{0, K}, {0.2, K}, {0.4, G}, {0.6, G}, {0.8, G}}},
      {"a flood of misses, then the end",
       {{0, K}, {0, K}, {0, K}, {0, K}, {0, K}, {0.01, G}, {0.01, G}, {0.01, G}},
       {{0, K}, {0.2, G}, {0.4, G}, {0.6, G}}},
      {"misses during the game's beeps wait behind them, capped",
       {{0, G}, {0, G}, {0.1, K}, {0.1, K}, {0.1, K}, {0.1, K}},
       {{0, G}, {0.2, G}, {0.4, K}, {0.6, K}, {0.8, K}}},
      {"the game's ringing does not count against the keys",
       {{0, G}, {0.05, K}, {0.05, K}, {0.05, K}},
       {{0, G}, {0.2, K}, {0.4, K}, {0.6, K}}},
      {"a bell of the game at a key's heels waits its spacing",
       {{0, K}, {0.1, G}},
       {{0, K}, {0.2, G}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Rang> rang = ringing(c.asked);
    ASSERT_EQ(rang.size(), c.rang.size());
    for (std::size_t i = 0; i < rang.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(rang[i].at, c.rang[i].at, 1e-9);
      EXPECT_EQ(rang[i].beep, c.rang[i].beep);
    }
  }
}

TEST(BellsTest, NoneWaitingIsNeverDue) {
  Bells bells;
  // No bell has rung yet, so the spacing would allow one: it is the empty queue that refuses.
  EXPECT_FALSE(ringBell(&bells, 100.0));
  EXPECT_EQ(nextBellAt(bells), kForever);
  for (Beep beep : {Beep::kGame, Beep::kKey}) {
    addBell(&bells, beep, 100.0);
    EXPECT_TRUE(bellDue(bells, 100.0));
    EXPECT_TRUE(ringBell(&bells, 100.0));
    EXPECT_EQ(nextBellAt(bells), kForever);
    // Forgets the bell just rung, or the key's beep, asked at the same instant, would not be due
    // until 100.2.
    bells = Bells();
  }
}

}  // namespace
