// The key decoder on what a player sends: a letter, a full-width letter in UTF-8, and a cursor
// key with a modifier, matched against xterm's key strings before the grammar.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "terminal/keydecode.h"

namespace {

const KeyDecoder& xtermDecoder() {
  static KeyDecoder decoder = [] {
    KeyDecoder made;
    std::string err;
    if (!openEncoding("UTF-8", &made.encoding, &err)) std::abort();
    // Every capability with a string of xterm's length and form, so that the match has a full
    // table to search.
    std::vector<std::pair<std::string, std::string>> strings;
    for (std::size_t i = 0; i < kKeyCapabilityCount; ++i)
      strings.emplace_back(kKeyCapabilities[i], "\x1b[" + std::to_string(i) + ";9~");
    strings.emplace_back("kLFT5", "\x1b[1;5D");
    setKeyStrings(&made, strings);
    return made;
  }();
  return decoder;
}

void decodeEach(benchmark::State& run, const std::string& bytes) {
  const KeyDecoder& decoder = xtermDecoder();
  std::string key;
  for (auto _ : run) {
    benchmark::DoNotOptimize(decodeKey(decoder, bytes, false, &key));
    benchmark::DoNotOptimize(key.data());
  }
}

void BM_DecodeKeyAscii(benchmark::State& run) {
  decodeEach(run, "a");
}
BENCHMARK(BM_DecodeKeyAscii);

void BM_DecodeKeyFullWidth(benchmark::State& run) {
  decodeEach(run, "\xef\xbd\x94");
}
BENCHMARK(BM_DecodeKeyFullWidth);

void BM_DecodeKeyCtrlLeft(benchmark::State& run) {
  decodeEach(run, "\x1b[1;5D");
}
BENCHMARK(BM_DecodeKeyCtrlLeft);

void BM_DecodeKeyUnnamed(benchmark::State& run) {
  decodeEach(run, "\x1b[4~");
}
BENCHMARK(BM_DecodeKeyUnnamed);

}  // namespace
