// The number texts over the floats in order rather than by guessing: a sample of every binade of
// both signs, and every float whose exact value is a tie for one of the roundings the program
// makes (the seventh significant digit of the plain form, the 0, 1 and 2 decimals of the
// fields), where rounding half away from zero and printf's half to even part; and whole numbers
// as the ranking's rank and best score fields take them, up to the largest rank.
// Usage: numtext_sweep [threads]; prints the counts and exits non-zero on the first wrong text.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "numtext_oracle.h"

namespace {

std::atomic<long> checked{0};
std::mutex reportLock;

void require(const std::string& problem) {
  if (problem.empty()) return;
  std::lock_guard<std::mutex> hold(reportLock);
  std::fprintf(stderr, "numtext_sweep: %s\n", problem.c_str());
  std::exit(1);
}

void checkFloat(float value) {
  require(checkPlainSingle(value));
  require(checkPatternField(4, true, 2, value));  // the ranking's average columns
  require(checkPatternField(3, true, 2, value));  // its miss rate
  require(checkPatternField(3, true, 1, value));  // the game's rates
  require(checkPatternField(4, false, 0, value));
  checked.fetch_add(1, std::memory_order_relaxed);
}

// A rank or a best score: the fields of the ranking that take whole numbers.
void checkWhole(double value) {
  require(checkPatternField(3, false, 0, value));
  require(checkPatternField(4, false, 0, value));
  checked.fetch_add(1, std::memory_order_relaxed);
}

// A stratum is a piece of work one thread does at a time.
struct Stratum {
  std::function<void()> run;
};

// 4096 mantissas of one binade: its first and last 64 and an even spread between them.
void sampleBinade(uint32_t signAndExponent) {
  constexpr uint32_t kMantissas = 1u << 23;
  auto check = [&](uint32_t mantissa) {
    checkFloat(std::bit_cast<float>(signAndExponent << 23 | mantissa));
  };
  for (uint32_t m = 0; m < 64; ++m) check(m), check(kMantissas - 1 - m);
  for (uint32_t m = 64; m < kMantissas - 64; m += (kMantissas - 128) / 3968) check(m);
}

// Every float odd * 2^-k whose expansion ends in a 5 at the rounding position: odd below 2^24.
void tiesOfPower(int k, uint32_t oddFirst, uint32_t oddLast) {
  for (uint32_t odd = oddFirst | 1; odd <= oddLast && odd < (1u << 24); odd += 2)
    checkFloat(std::ldexp(static_cast<float>(odd), -k));
}

}  // namespace

int main(int argc, char** argv) {
  int threads = argc > 1 ? std::atoi(argv[1]) : 4;
  std::vector<Stratum> strata;
  for (uint32_t signAndExponent = 0; signAndExponent < 512; ++signAndExponent)
    strata.push_back({[=] { sampleBinade(signAndExponent); }});
  // Ties of the plain form: odd * 5^k with exactly eight digits, for 2^-k with k = 0..11.
  long pow5 = 1;
  for (int k = 0; k <= 11; ++k, pow5 *= 5) {
    uint32_t first = static_cast<uint32_t>((10000000 + pow5 - 1) / pow5);
    uint32_t last = static_cast<uint32_t>(std::min<long>((100000000 - 1) / pow5, (1 << 24) - 1));
    for (uint32_t from = first; from <= last; from += 1 << 20)
      strata.push_back({[=] { tiesOfPower(k, from, std::min(last, from + (1u << 20) - 1)); }});
  }
  // Ties of the fields with 0, 1 and 2 decimals: odd / 2, odd / 4 and odd / 8.
  for (int k = 1; k <= 3; ++k)
    for (uint32_t from = 1; from < (1u << 24); from += 1 << 20)
      strata.push_back({[=] { tiesOfPower(k, from, from + (1u << 20) - 1); }});

  // Whole numbers: every one below 2^20 and from 9,000,000 to 11,000,000 (the first ranks that go
  // exponential, every tie of the seventh digit among them), then 65536 spread over each binade
  // up to 2^32.
  strata.push_back({[] {
    for (uint32_t n = 0; n < (1u << 20); ++n) checkWhole(n);
  }});
  strata.push_back({[] {
    for (uint32_t n = 9000000; n <= 11000000; ++n) checkWhole(n);
  }});
  for (int b = 20; b < 32; ++b)
    strata.push_back({[b] {
      uint64_t first = uint64_t{1} << b, step = first >> 16;
      for (uint64_t n = first; n < 2 * first; n += step) checkWhole(static_cast<double>(n + b % 7));
    }});

  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < strata.size();) strata[i].run();
    });
  for (std::thread& worker : workers) worker.join();
  std::printf("numtext_sweep: %ld numbers checked, 0 wrong\n", checked.load());
  return 0;
}
