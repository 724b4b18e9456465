#include "testing/fake_console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/clock.h"
#include "console/terminal.h"

namespace {
FakeConsole fake;

// The clock reads in hundredths, as the system clock does.
float reading(double t) { return static_cast<float>(std::floor(t * 100.0 + 0.5) / 100.0); }
}  // namespace

FakeConsole& fakeConsole() { return fake; }

void resetFakeConsole(double now, std::string date) {
  fake = FakeConsole();
  fake.now = now;
  fake.date = std::move(date);
}

void scriptKey(double at, std::string text) { fake.keys.push_back({at, std::move(text)}); }

void scriptTyping(double at, double interval, const std::string& text) {
  for (char c : text) {
    scriptKey(at, std::string(1, c));
    at += interval;
  }
}

float clockNow() { return reading(fake.now); }
std::string dateText() { return fake.date; }

void terminalStart() { fake.started = true; }

std::string terminalWaitKey(const Screen&, double deadline) {
  ++fake.presents;
  if (!fake.keys.empty() && (deadline < 0 || fake.keys.front().at <= deadline)) {
    FakeKey key = fake.keys.front();
    fake.keys.pop_front();
    if (key.at > fake.now) {
      fake.now = key.at;
      ++fake.waits;
    }
    return key.text;
  }
  if (deadline < 0) {
    // A wait for ever with nothing left to type would hang the test: say so and stop.
    std::fprintf(stderr, "fake console: the script ran out of keys\n");
    std::exit(3);
  }
  if (deadline > fake.now) {
    fake.now = deadline;
    ++fake.waits;
  }
  return std::string();
}

void terminalSleepUntil(const Screen&, double deadline) {
  ++fake.presents;
  if (deadline > fake.now) {
    fake.now = deadline;
    ++fake.waits;
  }
}

void terminalFlush() {
  ++fake.flushes;
  while (!fake.keys.empty() && fake.keys.front().at <= fake.now) fake.keys.pop_front();
}

void terminalBeep() { ++fake.beeps; }

void terminalEnd(const Screen*) { fake.ended = true; }
