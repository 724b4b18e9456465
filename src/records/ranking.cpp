#include "records/ranking.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "console/fatal.h"
#include "console/numtext.h"
#include "console/screen.h"
#include "records/breakwatch.h"
#include "records/record.h"
#include "records/regfile.h"
#include "records/registry.h"
#include "records/textfile.h"

namespace {

const char kRankingName[] = "klavo.rnk";
// Rows 7 to 23 hold 17 lines; of a longer list only the last 17 lines shown can still be seen.
constexpr long kWindowLines = 17;

// What a player line needs of one record, and where the record stands in the file: 28 bytes a
// player, fewer than the record's 38, and sorted whole, so that the lines come out in one
// sequential pass over the table.
struct RankEntry {
  uint32_t key;    // ascending keys are descending averages (rankKey)
  uint32_t index;  // the record's place in the file: equal averages keep file order
  char name[8];
  float averageScore;
  float missRate;
  int16_t bestScore;
};

constexpr uint32_t kSignBit = 0x80000000u;

// The order of the averages as unsigned keys. Averages that compare equal get one key: 0 and
// -0, and every NaN, which only a damaged record holds and which ranks below every number.
uint32_t rankKey(float average) {
  if (std::isnan(average)) return UINT32_MAX;
  uint32_t bits = std::bit_cast<uint32_t>(average == 0 ? 0.0f : average);
  return (bits & kSignBit) ? bits : ~bits & ~kSignBit;
}

float averageOfKey(uint32_t key) {
  return std::bit_cast<float>((key & kSignBit) ? key : ~key & ~kSignBit);
}

bool ranksBefore(const RankEntry& a, const RankEntry& b) {
  return a.key != b.key ? a.key < b.key : a.index < b.index;
}

// The order of the sort, which watches for Ctrl-C as it goes: sorting millions of players takes
// seconds.
struct WatchedOrder {
  BreakWatch* watch;
  bool operator()(const RankEntry& a, const RankEntry& b) const {
    endOnBreak(*watch);
    return ranksBefore(a, b);
  }
};

// Comparisons and lines between two readings of the clock: each takes far less than a
// microsecond.
constexpr long kSortStride = 1 << 16;
constexpr long kLineStride = 1 << 10;

RankEntry rankEntryOf(const unsigned char* bytes, long number) {
  PlayerRecord record = decodeRecord(bytes, kRecordSize);
  RankEntry entry;
  entry.key = rankKey(record.recentAverage);
  entry.index = static_cast<uint32_t>(number);
  std::memcpy(entry.name, record.name, sizeof entry.name);
  entry.averageScore = averageScore(record);
  entry.missRate = missRate(record);
  entry.bestScore = record.bestScore;
  return entry;
}

template <typename T>
std::unique_ptr<T[]> allocateTable(long count) {
  std::unique_ptr<T[]> table(new (std::nothrow) T[std::max(count, 1L)]);
  if (!table) fatal("not enough memory to rank " + std::to_string(count) + " players (ERR=7)");
  return table;
}

}  // namespace

Ranking writeRankingFile(const Registry& registry, const std::string& date,
                         const std::string& time) {
  RegistryFile file = openRegistry(false, registry.screen);
  struct stat registryStatus = file.status;
  RecordScan scan = startScan(file);
  long count = scan.count;
  if (count > UINT32_MAX) fatal(std::string(kRegistryName) + " holds too many records (ERR=7)");
  auto table = allocateTable<RankEntry>(count);
  long number;
  while (const unsigned char* bytes = nextRecord(scan, &number))
    table[number - 1] = rankEntryOf(bytes, number);
  closeRegistry(file);
  scan = RecordScan();  // its block is not needed any longer

  // The file index makes every key distinct, so this sort gives the stable order without the
  // buffer of a stable sort.
  BreakWatch watch = startBreakWatch(registry.screen, kSortStride);
  std::sort(table.get(), table.get() + count, WatchedOrder{&watch});

  TextFileOut out = createTextFile(kRankingName, &registryStatus, registry.screen);
  addText(out, "**** KLAVOR-STADIA 1.40  / RANKING: " + date + " " + time + " ****\r\n\r\n");
  addText(out, "Rank  Name       Recent     Average    BestScore   Miss Rate\r\n\r\n");
  Ranking ranking;
  ranking.count = count;
  long rank = 1;
  watch = startBreakWatch(registry.screen, kLineStride);
  for (long i = 1; i <= count; ++i) {
    endOnBreak(watch);
    const RankEntry& entry = table[i - 1];
    if (i > 1 && table[i - 2].key < entry.key) rank = i;
    if (std::memcmp(entry.name, registry.current.name, sizeof entry.name) == 0)
      ranking.ownPosition = i;
    if (std::memcmp(entry.name, kGuestName, sizeof entry.name) == 0) ranking.guestPosition = i;
    addText(out, formatPattern("###   ", {static_cast<double>(rank)}));
    addText(out, printableText(entry.name, sizeof entry.name));
    addText(out, formatPattern("  ####.##     ####.##      ####       ###.##_%",
                               {averageOfKey(entry.key), entry.averageScore,
                                static_cast<double>(entry.bestScore), entry.missRate}));
    addText(out, "\r\n");
  }
  commitTextFile(out, &ranking.written);
  return ranking;
}

namespace {

// Reads the next line of the file and writes it from column 11; a line the file no longer has
// shows as blanks.
void showRankingLine(Screen& screen, TextFileIn& file, bool open) {
  std::string line;
  readTextLine(file, line);
  writeLine(screen, std::string(10, ' ') + (open ? line : hiddenRankingLine(line)));
}

}  // namespace

std::string hiddenRankingLine(std::string_view line) {
  // The name starts three blanks after the rank: at character 7, or further right when a rank
  // beyond 999 overflowed its field, which would otherwise leave the whole name open.
  size_t from = 7;
  size_t rank = line.find_first_not_of(' ');
  size_t rankEnd = rank == std::string_view::npos ? rank : line.find(' ', rank);
  if (rankEnd != std::string_view::npos) from = std::max(from, rankEnd + 4);
  std::string hidden(line);
  for (size_t i = from; i < hidden.size() && hidden[i] != ' '; ++i) hidden[i] = '?';
  return hidden;
}

void showRanking(Screen& screen, Ranking& ranking) {
  setScrollWindow(screen, 5, 25);
  clearScreen(screen);
  TextFileIn& file = ranking.written;
  if (file.fd < 0) failFile("read", kRankingName, EBADF);  // a ranking this run did not write
  std::string skipped;
  readTextLine(file, skipped);
  readTextLine(file, skipped);
  selectColour(screen, 6);
  showRankingLine(screen, file, true);
  showRankingLine(screen, file, true);

  setScrollWindow(screen, 7, 23);
  long shown = std::min(std::max(ranking.ownPosition + 2, 16L), ranking.count);
  // Lines that would scroll out of the window before anyone sees them are read but not drawn:
  // every line takes at least one row, so the screen ends up the same.
  long firstDrawn = std::max(1L, shown - kWindowLines + 1);
  BreakWatch watch = startBreakWatch(&screen, kLineStride);
  for (long i = 1; i <= shown; ++i) {
    bool own = i == ranking.ownPosition;
    if (i < firstDrawn) {
      endOnBreak(watch);
      readTextLine(file, skipped);
      continue;
    }
    selectColour(screen, own ? 20 : 7);
    showRankingLine(screen, file, own || i == ranking.guestPosition);
  }
  closeTextFile(file);
}
