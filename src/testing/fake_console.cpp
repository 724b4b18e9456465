#include "testing/fake_console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/terminal.h"

namespace {
FakeConsole fake;

struct ClockStep {
  double at;
  double seconds;
};
std::vector<ClockStep> clockSteps;

// Truncated to hundredths, as the system clock reads; the guard keeps a time that lies exactly
// on a hundredth, such as 36000.29, from reading as the hundredth before.
float reading(double t) {
  return static_cast<float>(std::floor(t * 100.0 + 1e-6) / 100.0);
}

void moveClockTo(double t) {
  if (t <= fake.now) return;
  fake.now = t;
  ++fake.waits;
}

double wallOffsetAt(double t) {
  double offset = 0;
  for (const ClockStep& step : clockSteps)
    if (step.at <= t) offset += step.seconds;
  return offset;
}
}  // namespace

FakeConsole& fakeConsole() {
  return fake;
}

void resetFakeConsole(double now, std::string date) {
  fake = FakeConsole();
  fake.now = now;
  fake.date = std::move(date);
  clockSteps.clear();
  resetKeyboard();
}

void scriptKey(double at, std::string text) {
  fake.keys.push_back({at, std::move(text)});
}

void scriptTyping(double at, double interval, const std::string& text) {
  for (char c : text) {
    scriptKey(at, std::string(1, c));
    at += interval;
  }
}

void scriptClockStep(double at, double seconds) {
  clockSteps.push_back({at, seconds});
}

float clockNow() {
  return reading(fake.now + wallOffsetAt(fake.now));
}
double clockSeconds() {
  return fake.now + wallOffsetAt(fake.now);
}
double steadyNow() {
  fake.now += fake.steadyStep;
  return fake.now;
}
std::string dateText() {
  return fake.date;
}

void terminalStart() {
  fake.started = true;
}

void terminalWaitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys) {
  ++fake.presents;
  if (fake.keepFrames) fake.frames.push_back(screen);
  double limit = deadline < 0 ? std::numeric_limits<double>::infinity() : deadline;
  if (!fake.keys.empty() && fake.keys.front().at <= limit) {
    moveClockTo(fake.keys.front().at);
  } else if (deadline < 0) {
    // A wait for ever with nothing left to type would hang the test: say so and stop.
    std::fprintf(stderr, "fake console: the script ran out of keys\n");
    std::exit(3);
  } else {
    moveClockTo(deadline);
  }
  while (!fake.keys.empty() && fake.keys.front().at <= fake.now) {
    keys->push_back(fake.keys.front().text);
    fake.keys.pop_front();
  }
}

bool terminalFits() {
  return true;
}

void terminalBeep() {
  ++fake.beeps;
}

void terminalEnd(const Screen* finalScreen, const char* lastLine) {
  if (fake.ended) return;
  fake.ended = true;
  if (finalScreen != nullptr && fake.keepFrames) fake.frames.push_back(*finalScreen);
  if (lastLine != nullptr) fake.lastLine = lastLine;
}
