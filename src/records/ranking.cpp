#include "records/ranking.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console/numtext.h"
#include "console/screen.h"
#include "records/breakwatch.h"
#include "records/filecall.h"
#include "records/record.h"
#include "records/regfile.h"
#include "records/registry.h"
#include "records/textfile.h"

namespace {

const char kRankingName[] = "klavo.rnk";
// Rows 7 to 23 hold 17 lines; of a longer list only the last 17 lines shown can still be seen.
constexpr long kWindowLines = 17;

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

// The sort orders (key, file index) pairs, the key in the high half, by three stable counting
// passes over 11, 11 and 10 bits of the key, the lowest first. The pairs start in file order, so
// equal averages keep it.
constexpr int kPasses = 3;
constexpr int kDigitShift[kPasses] = {0, 11, 22};
constexpr uint32_t kDigits = 1 << 11;

uint32_t digitOf(uint64_t keyed, int pass) {
  return static_cast<uint32_t>(keyed >> (32 + kDigitShift[pass])) & (kDigits - 1);
}

// How many keys have each digit, for each pass.
using DigitCounts = std::vector<uint32_t>;  // kPasses * kDigits

// Elements of a pass of the sort, or of the placing, between two looks at the keyboard; each
// takes a few nanoseconds.
constexpr long kSortChunk = 1 << 16;

template <typename T>
bool allocateTable(long count, std::unique_ptr<T[]>* made, std::string* err) {
  std::unique_ptr<T[]>& table = *made;
  table.reset(new (std::nothrow) T[std::max(count, 1L)]);
  if (!table)
    return fail("not enough memory to rank " + std::to_string(count) + " players (ERR=7)", err);
  // The sort and the placing of the records touch the tables all over: with the system's small
  // pages, tens of millions of players would make each touch a walk of the page tables. (A table
  // smaller than a huge page has nothing to gain.)
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  constexpr uintptr_t kHugePage = 2 << 20;
  uintptr_t start = (reinterpret_cast<uintptr_t>(table.get()) + page - 1) & ~(page - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(table.get() + count) & ~(page - 1);
  if (end > start && end - start >= kHugePage)
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // a hint alone
  return true;
}

// Sorts the count pairs of keyed by their keys, stably; spare is a second table as large.
void sortKeys(std::unique_ptr<uint64_t[]>& keyed, std::unique_ptr<uint64_t[]>& spare, long count,
              const DigitCounts& counts, BreakWatch& watch) {
  for (int pass = 0; pass < kPasses; ++pass) {
    const uint32_t* digitCounts = counts.data() + pass * kDigits;
    if (count == 0 || digitCounts[digitOf(keyed[0], pass)] == count) continue;  // one digit
    uint32_t next[kDigits];
    uint32_t total = 0;
    for (uint32_t digit = 0; digit < kDigits; ++digit) {
      next[digit] = total;
      total += digitCounts[digit];
    }
    const uint64_t* from = keyed.get();
    uint64_t* to = spare.get();
    for (long chunk = 0; chunk < count; chunk += kSortChunk) {
      endOnBreak(watch);
      long end = std::min(count, chunk + kSortChunk);
      for (long i = chunk; i < end; ++i) to[next[digitOf(from[i], pass)]++] = from[i];
    }
    std::swap(keyed, spare);
  }
}

RankEntry rankEntryOf(const unsigned char* bytes) {
  PlayerRecord record = decodeRecord(bytes, kRecordSize);
  RankEntry entry;
  entry.key = rankKey(record.recentAverage);
  std::memcpy(entry.name, record.name, sizeof entry.name);
  entry.averageScore = averageScore(record);
  entry.missRate = missRate(record);
  entry.bestScore = record.bestScore;
  return entry;
}

// The pieces of a player line, the name between the first two.
const NumberPattern kRankPiece = readPattern("###   ");
const NumberPattern kRecentPiece = readPattern("  ####.##");
// The last three pieces one after another: "     ####.##", "      ####" and "       ###.##_%".
const NumberPattern kLastPieces = readPattern("     ####.##      ####       ###.##_%");

// The display shows the first 16 lines, and more down to two lines below the own line; of these,
// the last that fit the window are drawn.
long lastLineShown(long ownPosition, long count) {
  return std::min(std::max(ownPosition + 2, 16L), count);
}

long firstLineDrawn(long lastShown) {
  return std::max(1L, lastShown - kWindowLines + 1);
}

constexpr long kLineStarts = 32;

// A piece kept from the line before: one move of 32 bytes for any but a far too wide number.
char* copyPiece(char* out, const char* piece, long size) {
  if (size <= 32)
    std::memcpy(out, piece, 32);
  else
    std::memcpy(out, piece, size);
  return out + size;
}

}  // namespace

// The rank writes at most 19 bytes, the name 8, the four numbers 18, 21, 22 and 24 (a field of
// p "#" and d decimals at most max(16, p + 6 + d), with the literals around it), and a piece
// may write up to 16 bytes ahead.
const size_t kLongestRankingLine = 160;

bool rankPlayers(const RegistryFile& file, RankedPlayers* ranked, std::string* err) {
  RecordScan scan;
  if (!startScan(file, 1, &scan, err)) return false;
  long count = scan.count;
  if (count > UINT32_MAX)
    return fail(std::string(kRegistryName) + " holds too many records (ERR=7)", err);

  // First the keys and the places they come from, 16 bytes a player while they are sorted.
  std::unique_ptr<uint64_t[]> keyed;
  if (!allocateTable(count, &keyed, err)) return false;
  BreakWatch watch = startBreakWatch(file.screen, 1);
  {
    DigitCounts counts(kPasses * kDigits);
    long first, records;
    while (const unsigned char* block = nextRecords(scan, &first, &records)) {
      for (long i = 0; i < records; ++i) {
        uint64_t key = rankKey(recentAverageOf(block + i * kRecordSize));
        uint64_t keyedPlace = key << 32 | static_cast<uint64_t>(first - 1 + i);
        keyed[first - 1 + i] = keyedPlace;
        for (int pass = 0; pass < kPasses; ++pass)
          ++counts[pass * kDigits + digitOf(keyedPlace, pass)];
      }
    }
    if (!scanSucceeded(scan, err)) return false;
    scan = RecordScan();
    std::unique_ptr<uint64_t[]> spare;
    if (!allocateTable(count, &spare, err)) return false;
    sortKeys(keyed, spare, count, counts, watch);
  }

  // Then each record's place in the ranking, and the records read again into their places: 28
  // bytes a player.
  std::unique_ptr<uint32_t[]> place;
  if (!allocateTable(count, &place, err)) return false;
  for (long chunk = 0; chunk < count; chunk += kSortChunk) {
    endOnBreak(watch);
    for (long i = chunk; i < std::min(count, chunk + kSortChunk); ++i)
      place[static_cast<uint32_t>(keyed[i])] = static_cast<uint32_t>(i);
  }
  keyed.reset();
  if (!allocateTable(count, &ranked->entries, err)) return false;
  ranked->count = count;
  scan = scanFirstRecords(file, count);
  long first, records;
  while (const unsigned char* block = nextRecords(scan, &first, &records))
    for (long i = 0; i < records; ++i)
      ranked->entries[place[first - 1 + i]] = rankEntryOf(block + i * kRecordSize);
  return scanSucceeded(scan, err);
}

std::string rankingHeading(const std::string& date, const std::string& time) {
  return "**** KLAVOR-STADIA 1.40  / RANKING: " + date + " " + time + " ****\r\n\r\n" +
         "Rank  Name       Recent     Average    BestScore   Miss Rate\r\n\r\n";
}

RankingLines startRankingLines(const RankedPlayers& players, const char* ownName, Screen* screen) {
  RankingLines lines;
  lines.players = &players;
  std::memcpy(lines.ownName, ownName, sizeof lines.ownName);
  lines.watch = startBreakWatch(screen, 1);
  return lines;
}

char* putRankingLines(RankingLines& lines, char* out, size_t room) {
  const RankedPlayers& players = *lines.players;
  const char* last = out + room - kLongestRankingLine;  // the last start of a line
  const char* start = out;
  endOnBreak(lines.watch);  // a block at a time
  while (lines.next < players.count && out <= last) {
    const RankEntry& entry = players.entries[lines.next];
    long i = ++lines.next;
    lines.lineStarts[i % kLineStarts] = lines.written + (out - start);
    if (i > 1 && players.entries[i - 2].key < entry.key) lines.rank = i;
    if (std::memcmp(entry.name, lines.ownName, sizeof entry.name) == 0) {
      lines.ownPosition = i;
      long first = firstLineDrawn(lastLineShown(i, players.count));
      lines.ownWindowStart = first > 1 ? lines.lineStarts[first % kLineStarts] : 0;
    }
    if (std::memcmp(entry.name, kGuestName, sizeof entry.name) == 0) lines.guestPosition = i;
    if (i == 1 || players.entries[i - 2].key != entry.key) {
      // Equal averages share the rank and its text, and so the two pieces they make.
      lines.rankPieceSize =
          putPattern(lines.rankPiece, kRankPiece, {static_cast<double>(lines.rank)}) -
          lines.rankPiece;
      lines.recentPieceSize =
          putPattern(lines.recentPiece, kRecentPiece, {averageOfKey(entry.key)}) -
          lines.recentPiece;
    }
    out = copyPiece(out, lines.rankPiece, lines.rankPieceSize);
    out = putPrintableText(out, entry.name, sizeof entry.name);
    out = copyPiece(out, lines.recentPiece, lines.recentPieceSize);
    out = putPattern(out, kLastPieces,
                     {entry.averageScore, static_cast<double>(entry.bestScore), entry.missRate});
    *out++ = '\r';
    *out++ = '\n';
  }
  lines.written += out - start;
  return out;
}

namespace {

// The ranking of players into out, named after the own line of registry's player.
bool writeRankingLines(const Registry& registry, const RankedPlayers& players,
                       const std::string& heading, TextFileOut& out, Ranking* ranking,
                       std::string* err) {
  if (!addText(out, heading, err)) return false;
  RankingLines lines = startRankingLines(players, registry.current.name, registry.records->screen);
  char block[1 << 14];
  for (char* end; (end = putRankingLines(lines, block, sizeof block)) != block;)
    if (!addText(out, std::string_view(block, end - block), err)) return false;
  ranking->count = players.count;
  ranking->ownPosition = lines.ownPosition;
  ranking->guestPosition = lines.guestPosition;
  // The display starts there, and need not read the lines above it.
  ranking->firstDrawn = firstLineDrawn(lastLineShown(ranking->ownPosition, ranking->count));
  if (ranking->firstDrawn > 1) {
    bool recent = ranking->firstDrawn > ranking->count - kLineStarts;
    ranking->firstDrawnAt =
        static_cast<off_t>(heading.size()) +
        (recent ? lines.lineStarts[ranking->firstDrawn % kLineStarts] : lines.ownWindowStart);
  }
  return true;
}

}  // namespace

bool writeRankingFile(const Registry& registry, const std::string& date, const std::string& time,
                      Ranking* ranking, std::string* err) {
  Records& records = *registry.records;
  RegistryFile file;
  RankedPlayers players;
  if (!openRegistry(records, false, &file, err) || !rankPlayers(file, &players, err)) return false;
  struct stat registryStatus = file.status;
  if (!closeRegistry(file, err)) return false;

  TextFileOut out;
  if (!createTextFile(records, kRankingName, &registryStatus, &out, err) ||
      !writeRankingLines(registry, players, rankingHeading(date, time), out, ranking, err))
    return false;
  players = RankedPlayers();  // not needed for the display
  return commitTextFile(out, &ranking->written, err);
}

namespace {

// Reads the next line of the file and writes it from column 11; a line the file no longer has
// shows as blanks.
bool showRankingLine(Screen& screen, TextFileIn& file, bool open, std::string* err) {
  std::string line;
  if (!readTextLine(file, line) && !file.error.empty()) return fail(file.error, err);
  writeLine(screen, std::string(10, ' ') + (open ? line : hiddenRankingLine(line)));
  return true;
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

bool showRanking(Screen& screen, Ranking& ranking, std::string* err) {
  setScrollWindow(screen, 5, 25);
  clearScreen(screen);
  TextFileIn& file = ranking.written;
  // A ranking this run did not write.
  if (file.fd < 0) return failFile("read", kRankingName, EBADF, err);
  std::string skipped;
  for (int heading = 0; heading < 2; ++heading)
    if (!readTextLine(file, skipped) && !file.error.empty()) return fail(file.error, err);
  selectColour(screen, 6);
  if (!showRankingLine(screen, file, true, err) || !showRankingLine(screen, file, true, err))
    return false;

  setScrollWindow(screen, 7, 23);
  long shown = lastLineShown(ranking.ownPosition, ranking.count);
  // Lines that would scroll out of the window before anyone sees them are not drawn, nor read:
  // every line takes at least one row, so the screen ends up the same. The file is read from
  // where this run wrote the first line drawn.
  if (ranking.firstDrawn > 1 && !seekTextFile(file, ranking.firstDrawnAt, err)) return false;
  for (long i = ranking.firstDrawn; i <= shown; ++i) {
    bool own = i == ranking.ownPosition;
    selectColour(screen, own ? 20 : 7);
    if (!showRankingLine(screen, file, own || i == ranking.guestPosition, err)) return false;
  }
  return closeTextFile(file, err);
}
