/*
 * Replays byte arrivals into a KeyInput and checks which keys come out. Time is a plain number
 * passed to each call, so nothing sleeps. The table cases each get a fresh input; the last test
 * follows one Escape through a single input.
 */
#include "terminal/keyinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Arrival {
  double at;
  std::string bytes;
};

// The keys taken at instant at, once every arrival up to it has come in.
std::vector<std::string> keysAt(const std::vector<Arrival>& arrivals, double at) {
  KeyInput input;
  std::vector<std::string> keys;
  for (const Arrival& arrival : arrivals) {
    // Arrivals must be in time order, since the first later one ends the replay.
    if (arrival.at > at) break;
    // Keys already due leave before new bytes join: at 0.03 an Escape from 0 goes out alone, where
    // "[A" added first would complete it into one key.
    popKeys(&input, arrival.at, &keys);
    addInput(&input, arrival.bytes.data(), arrival.bytes.size(), arrival.at);
  }
  popKeys(&input, at, &keys);
  return keys;
}

TEST(KeyInputTest, AnUnfinishedSequenceWaitsForItsRestOrTheDelay) {
  const std::string up(kSpecialKey);
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    double at;
    std::vector<std::string> keys;
  } cases[] = {
      {"a letter at once", {{0, "a"}}, 0, {"a"}},
      {"a lone Escape waits", {{0, "\x1b"}}, 0.024, {}},
      {"and is Escape after the delay", {{0, "\x1b"}}, 0.025, {"\x1b"}},
      {"a sequence in two reads is one key", {{0, "\x1b"}, {0.01, "[A"}}, 0.01, {up}},
      {"its rest after the delay is too late", {{0, "\x1b"}, {0.03, "[A"}}, 0.03,
       {"\x1b", "[", "A"}},
      {"keys before an Escape come at once", {{0, "ab\x1b"}}, 0, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keysAt(c.arrivals, c.at), c.keys);
  }
}

TEST(KeyInputTest, TheDelayEndsAtTheInstantItSays) {
  KeyInput input;
  EXPECT_EQ(unfinishedUntil(input), kForever);
  addInput(&input, "\x1b", 1, 10.0);
  EXPECT_DOUBLE_EQ(unfinishedUntil(input), 10.0 + kEscapeDelay);
  std::vector<std::string> keys;
  EXPECT_FALSE(popKey(&input, 10.01, &keys));
  // popKey compares with >= against the same sum, so the returned instant itself is late enough.
  EXPECT_TRUE(popKey(&input, unfinishedUntil(input), &keys));
  EXPECT_EQ(keys, std::vector<std::string>{"\x1b"});
  EXPECT_EQ(unfinishedUntil(input), kForever);
}

}  // namespace
