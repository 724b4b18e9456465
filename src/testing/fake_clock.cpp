#include "testing/fake_clock.h"

#include <cmath>
#include <vector>

#include "console/clock.h"

namespace {

FakeClock fake;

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

double wallOffsetAt(double t) {
  double offset = 0;
  for (const ClockStep& step : clockSteps)
    if (step.at <= t) offset += step.seconds;
  return offset;
}

}  // namespace

FakeClock& fakeClock() {
  return fake;
}

void resetFakeClock(double now, std::string date) {
  fake = FakeClock();
  fake.now = now;
  fake.date = std::move(date);
  clockSteps.clear();
}

void moveFakeClockTo(double t) {
  if (t <= fake.now) return;
  fake.now = t;
  ++fake.waits;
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
