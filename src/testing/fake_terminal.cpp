#include "testing/fake_terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "console/keyboard.h"
#include "console/terminal.h"

namespace {
FakeTerminal fake;

double now() {
  return fakeClock().now;
}

constexpr double kNever = std::numeric_limits<double>::infinity();

// The bells rang as the real terminal rings them while the clock moves on: each once it is due.
void ringBellsUntil(double t) {
  while (fake.bells.waiting > 0 && nextBellAt(fake.bells) <= t) {
    double at = std::max(nextBellAt(fake.bells), now());
    ringBell(&fake.bells, at);
    fake.bellTimes.push_back(at);
  }
}

void moveClockTo(double t) {
  if (t <= now()) return;
  ringBellsUntil(t);
  moveFakeClockTo(t);
}

void present(const Screen& screen) {
  ++fake.presents;
  if (fake.keepFrames) fake.frames.push_back(screen);
  ringBellsUntil(now());
}

// Whatever was typed by now: keys as they are, bytes into the decoder's input.
void deliverArrived(std::vector<std::string>* keys) {
  while (!fake.keys.empty() && fake.keys.front().at <= now()) {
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
  takeKeys(&fake.input, now(), keys);
}

// When something next arrives or becomes a key.
double nextEvent() {
  double next = fake.keys.empty() ? kNever : fake.keys.front().at;
  double unfinished = unfinishedUntil(fake.input);
  if (unfinished >= 0 && unfinished < next) next = unfinished;
  return std::max(next, now());
}

}  // namespace

FakeTerminal& fakeTerminal() {
  return fake;
}

void resetFakeConsole(double now, std::string date) {
  fake = FakeTerminal();
  resetFakeClock(now, std::move(date));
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

void terminalStart() {
  fake.started = true;
}

void terminalWaitKeys(const Screen& screen, double deadline, std::vector<std::string>* keys) {
  present(screen);
  double limit = deadline < 0 ? kNever : deadline;
  std::size_t before = keys->size();
  for (;;) {
    deliverKeys(keys);
    if (keys->size() > before || now() >= limit) return;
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
  while (!fake.input.bytes.empty() && !takeKey(&fake.input, now(), keys)) {
    moveClockTo(nextEvent());
    deliverArrived(keys);
  }
}

bool terminalFits() {
  return true;
}

void terminalBeep() {
  ++fake.beeps;
  addBell(&fake.bells, now());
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
