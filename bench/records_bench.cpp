// The records' hot paths over large registries: the lookup at sign-in, and the ranking written
// and shown at the end of a run, with the heap it takes beside what it had before.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>

#include "console/screen.h"
#include "records/ranking.h"
#include "records/record.h"
#include "records/registry.h"
#include "testing/temp_dir.h"

// The heap as the program's own allocations see it, counted while a ranking is measured: every
// operator new of the library, the nothrow and array forms included, comes through here.
namespace {
bool counting = false;
long long heapNow = 0;
long long heapPeak = 0;
}  // namespace

// Our operator delete frees what our operator new took from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (counting) {
    heapNow += static_cast<long long>(malloc_usable_size(block));
    heapPeak = std::max(heapPeak, heapNow);
  }
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  if (counting) heapNow -= static_cast<long long>(malloc_usable_size(block));
  std::free(block);
}
void operator delete(void* block, size_t) noexcept { operator delete(block); }

namespace {

const char kSignedIn[] = "ZZSIGNED";

// Players as a long-lived registry holds them: recent averages are means of three whole scores,
// so many players share one, and the ranking's order among equals matters.
std::string registryBytes(long count) {
  std::mt19937 generator(20240601u + static_cast<unsigned>(count));
  std::uniform_int_distribution<int> letter('A', 'Z'), games(1, 2000), thirds(-90, 1200);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * kRecordSize);
  for (long i = 0; i < count; ++i) {
    PlayerRecord record = emptyRecord();
    for (char& c : record.name) c = static_cast<char>(letter(generator));
    std::memcpy(record.entryDate, "1996-07-31", 10);
    record.gamesPlayed = static_cast<int16_t>(games(generator));
    record.recentAverage = static_cast<float>(thirds(generator) / 3.0);
    record.totalHits = record.gamesPlayed * 180;
    record.totalMisses = record.gamesPlayed * (i % 17);
    record.bestScore = static_cast<int16_t>(std::max(0.0f, record.recentAverage) * 1.2f);
    record.lastScore = static_cast<int16_t>(record.recentAverage);
    record.previousScore = record.lastScore;
    if (i == count - 1) {
      // The signed-in player: last in the file and near the bottom of the ranking, so that the
      // display reads the whole file to reach the player's line.
      std::memcpy(record.name, kSignedIn, 8);
      record.recentAverage = -29.0f;
    }
    unsigned char encoded[kRecordSize];
    encodeRecord(record, encoded);
    bytes.append(reinterpret_cast<const char*>(encoded), kRecordSize);
  }
  return bytes;
}

// One directory per registry size, generated on first use and removed when the program ends.
struct Registries {
  std::string home;
  std::map<long, TempDir> dirs;
  ~Registries() {
    for (auto& [count, dir] : dirs) {
      dir.previous = home;
      leaveTempDir(dir);
    }
  }
};

void enterRegistry(long count) {
  static Registries registries;
  if (registries.home.empty()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) std::abort();
    registries.home = cwd;
  }
  auto found = registries.dirs.find(count);
  if (found == registries.dirs.end()) {
    if (chdir(registries.home.c_str()) != 0) std::abort();
    TempDir dir = enterTempDir();
    writeFileBytes("klavo.who", registryBytes(count));
    registries.dirs[count] = dir;
    return;
  }
  if (chdir(found->second.path.c_str()) != 0) std::abort();
}

Registry signedIn() {
  Registry registry;
  std::memcpy(registry.current.name, kSignedIn, 8);
  return registry;
}

void BM_LookupPlayer(benchmark::State& run) {
  enterRegistry(run.range(0));
  for (auto _ : run) {
    Registry registry = signedIn();
    lookupPlayer(registry);
    if (registry.recordNumber != run.range(0)) run.SkipWithError("the player was not found");
  }
  run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_LookupPlayer)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RankingWrittenAndShown(benchmark::State& run) {
  long count = run.range(0);
  enterRegistry(count);
  Registry registry = signedIn();
  lookupPlayer(registry);
  static Screen screen;
  long long extra = 0;
  for (auto _ : run) {
    resetScreen(screen);
    heapNow = heapPeak = 0;
    counting = true;
    Ranking ranking = writeRankingFile(registry, "1996-07-31", "14:05:09");
    showRanking(screen, ranking);
    counting = false;
    extra = std::max(extra, heapPeak);
    if (ranking.count != count) run.SkipWithError("not every player was ranked");
  }
  run.counters["heap_bytes_per_record"] = static_cast<double>(extra) / count;
  run.SetItemsProcessed(run.iterations() * count);
}
BENCHMARK(BM_RankingWrittenAndShown)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
