#include "records/ranking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "console/fatal.h"
#include "console/numtext.h"
#include "console/screen.h"
#include "records/record.h"
#include "records/regfile.h"
#include "records/registry.h"

namespace {

const char kRankingName[] = "klavo.rnk";
const char kGuestName[] = "GUEST   ";
// Rows 7 to 23 hold 17 lines; of a longer list only the last 17 lines shown can still be seen.
constexpr long kWindowLines = 17;

// The sort key of one table position: the average, and where the record lies in the table.
struct RankEntry {
  float recentAverage;
  uint32_t index;
};

// Descending recentAverage. A damaged record may hold NaN, which compares with nothing; it ranks
// below every number so that the order stays a strict one.
bool ranksAbove(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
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
  RegistryFile file = openRegistry(false);
  long count = registryRecordCount(file);
  if (count > UINT32_MAX) fatal(std::string(kRegistryName) + " holds too many records (ERR=7)");
  auto table = allocateTable<unsigned char>(count * kRecordSize);
  readRecords(file, 1, count, table.get());
  closeRegistry(file);

  auto order = allocateTable<RankEntry>(count);
  for (long i = 0; i < count; ++i)
    order[i] = {recentAverageOf(table.get() + i * kRecordSize), static_cast<uint32_t>(i)};
  // Stable: players with equal averages keep their order from the file.
  std::stable_sort(order.get(), order.get() + count, [](const RankEntry& a, const RankEntry& b) {
    return ranksAbove(a.recentAverage, b.recentAverage);
  });

  TextFileOut out = createTextFile(kRankingName);
  addText(out, "**** KLAVOR-STADIA 1.40  / RANKING: " + date + " " + time + " ****\r\n\r\n");
  addText(out, "Rank  Name       Recent     Average    BestScore   Miss Rate\r\n\r\n");
  Ranking ranking;
  ranking.count = count;
  long rank = 1;
  for (long i = 1; i <= count; ++i) {
    const RankEntry& entry = order[i - 1];
    if (i > 1 && ranksAbove(order[i - 2].recentAverage, entry.recentAverage)) rank = i;
    PlayerRecord record = decodeRecord(table.get() + entry.index * kRecordSize, kRecordSize);
    if (std::memcmp(record.name, registry.current.name, sizeof record.name) == 0)
      ranking.ownPosition = i;
    if (std::memcmp(record.name, kGuestName, sizeof record.name) == 0) ranking.guestPosition = i;
    addText(out, formatPattern("###   ", {static_cast<double>(rank)}));
    addText(out, std::string_view(record.name, sizeof record.name));
    addText(out, formatPattern("  ####.##     ####.##      ####       ###.##_%",
                               {record.recentAverage, averageScore(record),
                                static_cast<double>(record.bestScore), missRate(record)}));
    addText(out, "\r\n");
  }
  commitTextFile(out);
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

void showRanking(Screen& screen, const Ranking& ranking) {
  setScrollWindow(screen, 5, 25);
  clearScreen(screen);
  TextFileIn file = openTextFile(kRankingName);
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
  for (long i = 1; i <= shown; ++i) {
    bool own = i == ranking.ownPosition;
    if (i < firstDrawn) {
      readTextLine(file, skipped);
      continue;
    }
    selectColour(screen, own ? 20 : 7);
    showRankingLine(screen, file, own || i == ranking.guestPosition);
  }
  closeTextFile(file);
}
