#include "testing/fake_console.h"

#include <algorithm>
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

constexpr double kNever = std::numeric_limits<double>::infinity();

// The bells rang as the real terminal rings them while the clock moves on: each once it is due.
void ringBellsUntil(double t) {
  while (fake.bells.waiting > 0 && nextBellAt(fake.bells) <= t) {
    double at = std::max(nextBellAt(fake.bells), fake.now);
    ringBell(&fake.bells, at);
    fake.bellTimes.push_back(at);
  }
}

void moveClockTo(double t) {
  if (t <= fake.now) return;
  ringBellsUntil(t);
  fake.now = t;
  ++fake.waits;
}

void present(const Screen& screen) {
  ++fake.presents;
  if (fake.keepFrames) fake.frames.push_back(screen);
  ringBellsUntil(fake.now);
}

// Whatever was typed by now: keys as they are, bytes into the decoder's input.
void deliverArrived(std::vector<std::string>* keys) {
  while (!fake.keys.empty() && fake.keys.front().at <= fake.now) {
    FakeKey& key = fake.keys.front();
    if (key.bytes) {
      addInput(&fake.input, key.text.data(), key.text.size(), key.at);
    } else {
      takeKeys(&fake.input, key.at, keys);
      keys->push_back(key.text);
    }
    fake.keys.pop_front();
  }
}

void deliverKeys(std::vector<std::string>* keys) {
  deliverArrived(keys);
  takeKeys(&fake.input, fake.now, keys);
}

// When something next arrives or becomes a key.
double nextEvent() {
  double next = fake.keys.empty() ? kNever : fake.keys.front().at;
  double unfinished = unfinishedUntil(fake.input);
  if (unfinished >= 0 && unfinished < next) next = unfinished;
  return std::max(next, fake.now);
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

void scriptBytes(double at, std::string bytes) {
  fake.keys.push_back({at, std::move(bytes), true});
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
  present(screen);
  double limit = deadline < 0 ? kNever : deadline;
  std::size_t before = keys->size();
  for (;;) {
    deliverKeys(keys);
    if (keys->size() > before || fake.now >= limit) return;
    double next = std::min(nextEvent(), limit);
    if (next == kNever) {
      // A wait for ever with nothing left to type would hang the test: say so and stop.
      std::fprintf(stderr, "fake console: the script ran out of keys\n");
      std::exit(3);
    }
    moveClockTo(next);
  }
}

void terminalFlushKeys(const Screen& screen, std::vector<std::string>* keys) {
  present(screen);
  deliverKeys(keys);
  while (!fake.input.bytes.empty() && !takeKey(&fake.input, fake.now, keys)) {
    moveClockTo(nextEvent());
    deliverArrived(keys);
  }
}

bool terminalFits() {
  return true;
}

void terminalBeep() {
  ++fake.beeps;
  addBell(&fake.bells, fake.now);
}

std::string terminalSuspendKey() {
  return fake.suspendKey;
}

void terminalSuspend() {
  ++fake.suspends;
}

void terminalEnd(const Screen* finalScreen, const char* lastLine) {
  if (fake.ended) return;
  fake.ended = true;
  if (finalScreen != nullptr && fake.keepFrames) fake.frames.push_back(*finalScreen);
  if (lastLine != nullptr) fake.lastLine = lastLine;
}
