// The records' hot paths over large registries: the lookup at sign-in, the ranking written and
// shown at the end of a run, with the heap it takes beside what it had before, and the player
// list; each beside its floor, a plain C program of the bench's own that writes the same bytes
// (records_floor.c), on the same files in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>

#include "console/screen.h"
#include "records/disk.h"
#include "records/playerlist.h"
#include "records/ranking.h"
#include "records/record.h"
#include "records/registry.h"
#include "records_floor.h"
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
constexpr long kMillion = 1000000, kTenMillion = 10000000, kFiftyMillion = 50000000;
const char kDate[] = "1996-07-31";
const char kTime[] = "14:05:09";

uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Players as a long-lived registry holds them: recent averages are means of three whole scores,
// so many players share one, and the ranking's order among equals matters.
PlayerRecord generatedPlayer(uint64_t& state, long i, long count) {
  PlayerRecord record = emptyRecord();
  uint64_t letters = nextRandom(state), numbers = nextRandom(state);
  for (int k = 0; k < 8; ++k)
    record.name[k] = static_cast<char>('A' + (letters >> (8 * k) & 0xff) % 26);
  std::memcpy(record.entryDate, kDate, 10);
  record.gamesPlayed = static_cast<int16_t>(1 + numbers % 2000);
  record.recentAverage =
      static_cast<float>((-90 + static_cast<int>(numbers >> 16 & 0xffff) % 1291) / 3.0);
  record.totalHits = record.gamesPlayed * 180;
  record.totalMisses = record.gamesPlayed * static_cast<int32_t>(i % 17);
  record.bestScore = static_cast<int16_t>(std::max(0.0f, record.recentAverage) * 1.2f);
  record.lastScore = static_cast<int16_t>(record.recentAverage);
  record.previousScore = record.lastScore;
  if (i == count - 1) {
    // The signed-in player: last in the file and near the bottom of the ranking, so that the
    // display reads the whole file to reach the player's line.
    std::memcpy(record.name, kSignedIn, 8);
    record.recentAverage = -29.0f;
  }
  return record;
}

void writeRegistry(long count) {
  std::ofstream out("klavo.who", std::ios::binary);
  uint64_t state = 20240601u + static_cast<uint64_t>(count);
  std::string block;
  for (long i = 0; i < count; ++i) {
    unsigned char encoded[kRecordSize];
    encodeRecord(generatedPlayer(state, i, count), encoded);
    block.append(reinterpret_cast<const char*>(encoded), kRecordSize);
    if (block.size() >= (1 << 20) || i == count - 1) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
}

// The records of the benchmarks' runs, on the system's disk.
Records& benchRecords() {
  static RealDisk disk;
  static Records records{&disk};
  return records;
}

Registry signedIn() {
  Registry registry;
  registry.records = &benchRecords();
  std::memcpy(registry.current.name, kSignedIn, 8);
  return registry;
}

// The ranking written and shown; none (count 0) when the records failed.
Ranking ourRanking() {
  static Registry registry = signedIn();
  static Screen screen;
  resetScreen(screen);
  Ranking ranking;
  std::string err;
  if (!writeRankingFile(registry, kDate, kTime, &ranking, &err) ||
      !showRanking(screen, ranking, &err))
    ranking.count = 0;
  return ranking;
}

bool lookedUp(Registry& registry) {
  std::string err;
  return lookupPlayer(registry, &err);
}

bool listed() {
  std::string err;
  return exportPlayerList(benchRecords(), &err);
}

// Whether two files hold the same bytes.
bool sameBytes(const char* one, const char* other) {
  std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
  static char x[1 << 16], y[1 << 16];
  while (a && b) {
    a.read(x, sizeof x);
    b.read(y, sizeof y);
    if (a.gcount() != b.gcount() || std::memcmp(x, y, a.gcount()) != 0) return false;
  }
  return !a && !b;
}

// What is wrong with a floor's bytes, empty when they are the program's.
std::string floorProblem(long count) {
  Registry registry = signedIn();
  if (!lookedUp(registry)) return "the lookup failed";
  if (floorLookup(kSignedIn) != registry.recordNumber) return "the floor's lookup found another";
  Ranking ranking = ourRanking();
  long own;
  if (floorRanking(kSignedIn, rankingHeading(kDate, kTime).c_str(), &own) != count ||
      own != ranking.ownPosition || !sameBytes("klavo.rnk", "klavo-floor.rnk"))
    return "the floor's ranking holds other bytes";
  if (count <= kTenMillion) {  // the lists are measured up to ten million records
    if (!listed()) return "the player list failed";
    if (floorList() != count || !sameBytes("klavo.lis", "klavo-floor.lis"))
      return "the floor's player list holds other bytes";
  }
  for (const char* name : {"klavo.rnk", "klavo-floor.rnk", "klavo.lis", "klavo-floor.lis"})
    unlink(name);
  return "";
}

// One directory per registry size, in memory so that no disk's writeback enters the figures,
// generated and checked on first use and removed when the program ends.
struct Registries {
  std::string home;
  std::map<long, TempDir> dirs;
  std::map<long, std::string> problems;
  ~Registries() {
    for (auto& [count, dir] : dirs) {
      dir.previous = home;
      leaveTempDir(dir);
    }
  }
};

// Enters the registry of count players; false, with the run told why, when the floor does not
// write the program's bytes there.
bool enterRegistry(benchmark::State& run, long count) {
  static Registries registries;
  if (registries.home.empty()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) std::abort();
    registries.home = cwd;
  }
  auto found = registries.dirs.find(count);
  if (found == registries.dirs.end()) {
    if (chdir(registries.home.c_str()) != 0) std::abort();
    TempDir dir = enterTempDir(true);
    writeRegistry(count);
    registries.dirs[count] = dir;
    registries.problems[count] = floorProblem(count);
  } else if (chdir(found->second.path.c_str()) != 0) {
    std::abort();
  }
  const std::string& problem = registries.problems[count];
  if (!problem.empty()) run.SkipWithError(problem.c_str());
  return problem.empty();
}

// Each iteration's file is removed before the next, untimed, so that memory holds one at most.
void removeUntimed(benchmark::State& run, const char* name) {
  run.PauseTiming();
  unlink(name);
  run.ResumeTiming();
}

void BM_LookupPlayer(benchmark::State& run) {
  if (!enterRegistry(run, run.range(0))) return;
  for (auto _ : run) {
    Registry registry = signedIn();
    if (!lookedUp(registry) || registry.recordNumber != run.range(0))
      run.SkipWithError("the player was not found");
  }
  run.SetItemsProcessed(run.iterations() * run.range(0));
}

void BM_LookupFloor(benchmark::State& run) {
  if (!enterRegistry(run, run.range(0))) return;
  for (auto _ : run)
    if (floorLookup(kSignedIn) != run.range(0)) run.SkipWithError("the player was not found");
  run.SetItemsProcessed(run.iterations() * run.range(0));
}

void BM_RankingWrittenAndShown(benchmark::State& run) {
  long count = run.range(0);
  if (!enterRegistry(run, count)) return;
  long long extra = 0;
  for (auto _ : run) {
    heapNow = heapPeak = 0;
    counting = true;
    Ranking ranking = ourRanking();
    counting = false;
    extra = std::max(extra, heapPeak);
    if (ranking.count != count) run.SkipWithError("not every player was ranked");
    removeUntimed(run, "klavo.rnk");
  }
  run.counters["heap_bytes_per_record"] = static_cast<double>(extra) / count;
  run.SetItemsProcessed(run.iterations() * count);
}

void BM_RankingFloor(benchmark::State& run) {
  long count = run.range(0);
  if (!enterRegistry(run, count)) return;
  std::string heading = rankingHeading(kDate, kTime);
  for (auto _ : run) {
    long own;
    if (floorRanking(kSignedIn, heading.c_str(), &own) != count)
      run.SkipWithError("not every player was ranked");
    removeUntimed(run, "klavo-floor.rnk");
  }
  run.SetItemsProcessed(run.iterations() * count);
}

void BM_PlayerList(benchmark::State& run) {
  if (!enterRegistry(run, run.range(0))) return;
  for (auto _ : run) {
    if (!listed()) run.SkipWithError("the player list failed");
    removeUntimed(run, "klavo.lis");
  }
  run.SetItemsProcessed(run.iterations() * run.range(0));
}

void BM_PlayerListFloor(benchmark::State& run) {
  if (!enterRegistry(run, run.range(0))) return;
  for (auto _ : run) {
    if (floorList() != run.range(0)) run.SkipWithError("not every record was listed");
    removeUntimed(run, "klavo-floor.lis");
  }
  run.SetItemsProcessed(run.iterations() * run.range(0));
}

// The player lines alone, from a ranked table in memory: the formatting of a ranking without
// its files.
void BM_RankingLines(benchmark::State& run) {
  const long count = 100000;
  static RankedPlayers players;
  if (players.count == 0) {
    uint64_t state = 7;
    players.entries.reset(new RankEntry[count]);
    players.count = count;
    for (long i = 0; i < count; ++i) {
      PlayerRecord record = generatedPlayer(state, i, count);
      RankEntry& entry = players.entries[i];
      float average = static_cast<float>((1200 - i * 1291 / count - 90) / 3.0);  // descending
      uint32_t bits;
      std::memcpy(&bits, &average, 4);
      entry.key = (bits & 0x80000000u) ? bits : ~bits & 0x7fffffffu;
      std::memcpy(entry.name, record.name, 8);
      entry.averageScore = averageScore(record);
      entry.missRate = missRate(record);
      entry.bestScore = record.bestScore;
    }
  }
  static char block[1 << 16];
  for (auto _ : run) {
    RankingLines lines = startRankingLines(players, kSignedIn, nullptr);
    for (char* end; (end = putRankingLines(lines, block, sizeof block)) != block;)
      benchmark::DoNotOptimize(end);
  }
  run.SetItemsProcessed(run.iterations() * count);
}
BENCHMARK(BM_RankingLines)->Unit(benchmark::kMillisecond);

// Each size's program run beside its floor's, so that both see the machine alike.
BENCHMARK(BM_LookupPlayer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupPlayer)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupFloor)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupPlayer)->Arg(kTenMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupFloor)->Arg(kTenMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankingWrittenAndShown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankingWrittenAndShown)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankingFloor)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankingWrittenAndShown)->Arg(kTenMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankingFloor)->Arg(kTenMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerList)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerListFloor)->Arg(kMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerList)->Arg(kTenMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerListFloor)->Arg(kTenMillion)->Unit(benchmark::kMillisecond);
// 1.9 GB of registry, 3 GB of ranking and 1.4 GB of table: a second or more a run.
BENCHMARK(BM_RankingWrittenAndShown)
    ->Arg(kFiftyMillion)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankingFloor)
    ->Arg(kFiftyMillion)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
