#include "records/registry.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "console/fatal.h"
#include "records/regfile.h"

namespace {

// The player's own record must still be in the file; a file cut short by other means is reported
// rather than filled with a record of zeros.
void requireOwnRecord(const RegistryFile& file, const Registry& registry) {
  if (registry.recordNumber < 1 || registry.recordNumber > registryRecordCount(file))
    fatalFileError(std::string(kRegistryName) + " is damaged: record " +
                       std::to_string(registry.recordNumber) + " of the player is missing",
                   0);
}

// A count that would leave its field ends the program before anything is written, so the file
// keeps its last good state.
void requireInRange(long long value, long long low, long long high, const char* field) {
  if (value < low || value > high)
    fatal(std::string(kRegistryName) + ": " + field + " would overflow (ERR=6)");
}

// The number of the last record named name from record first on, 0 when there is none, with
// that record in *record; *count gets the number of records the file holds.
long lastRecordNamed(const RegistryFile& file, const char* name, PlayerRecord* record, long* count,
                     long first = 1) {
  RecordScan scan = startScan(file, first);
  char wanted[sizeof record->name];
  std::memcpy(wanted, name, sizeof wanted);
  long found = 0, blockFirst, records;
  // A block at a time: a tight loop over millions of names.
  while (const unsigned char* block = nextRecords(scan, &blockFirst, &records)) {
    for (long i = 0; i < records; ++i) {
      const unsigned char* bytes = block + i * kRecordSize;
      if (std::memcmp(bytes, wanted, sizeof wanted) != 0) continue;
      *record = decodeRecord(bytes, kRecordSize);
      found = blockFirst + i;
    }
  }
  *count = scan.count;
  return found;
}

}  // namespace

void lookupPlayer(Registry& registry) {
  RegistryFile file = openRegistry(false, registry.screen);
  long count;
  long found = lastRecordNamed(file, registry.current.name, &registry.current, &count);
  closeRegistry(file);

  registry.registered = found != 0;
  if (registry.registered) {
    registry.recordNumber = found;
    registry.recordCount = count;
  } else {
    PlayerRecord fresh = emptyRecord();
    std::memcpy(fresh.name, registry.current.name, sizeof fresh.name);
    registry.current = fresh;
    registry.recordNumber = count + 1;
    registry.recordCount = count + 1;
  }
}

void startGameRecord(Registry& registry, const std::string& today) {
  RegistryFile file = openRegistry(true, registry.screen);
  if (!registry.registered) {
    // Another program sharing the directory may have signed the same new name in since the
    // lookup: its record is this player's too, where a second one would split the games. Only
    // the records added since the lookup can hold it.
    PlayerRecord found;
    long count;
    long number =
        lastRecordNamed(file, registry.current.name, &found, &count, registry.recordNumber);
    if (number != 0) {
      registry.registered = true;
      registry.recordNumber = number;
      registry.recordCount = count;
    }
  }
  if (registry.registered) {
    requireOwnRecord(file, registry);
    registry.current = readRecord(file, registry.recordNumber);
    // A game that could not be counted is not played: refused now, the file keeps its last score.
    requireInRange(registry.current.gamesPlayed + 1LL, std::numeric_limits<int16_t>::min(),
                   std::numeric_limits<int16_t>::max(), "games played");
    registry.heldLastScore = registry.current.lastScore;
    registry.current.lastScore = 0;
    writeRecord(file, registry.recordNumber, registry.current);
  } else {
    PlayerRecord fresh = emptyRecord();
    std::memcpy(fresh.name, registry.current.name, sizeof fresh.name);
    std::memset(fresh.entryDate, ' ', sizeof fresh.entryDate);
    std::memcpy(fresh.entryDate, today.data(), std::min(today.size(), sizeof fresh.entryDate));
    registry.current = fresh;
    registry.heldLastScore = 0;
    // Another program sharing the directory may have added players since the lookup, so the
    // record goes where the file ends now.
    registry.recordNumber = appendRecord(file, registry.current);
    registry.recordCount = registry.recordNumber;
    registry.registered = true;
  }
  closeRegistry(file);
}

void recordGameResult(Registry& registry, int hits, int misses, int score) {
  RegistryFile file = openRegistry(true, registry.screen);
  requireOwnRecord(file, registry);
  PlayerRecord record = readRecord(file, registry.recordNumber);
  using Int16 = std::numeric_limits<int16_t>;
  using Int32 = std::numeric_limits<int32_t>;
  requireInRange(record.gamesPlayed + 1LL, Int16::min(), Int16::max(), "games played");
  requireInRange(record.totalHits + static_cast<long long>(hits), Int32::min(), Int32::max(),
                 "total hits");
  requireInRange(record.totalMisses + static_cast<long long>(misses), Int32::min(), Int32::max(),
                 "total misses");
  requireInRange(score, Int16::min(), Int16::max(), "score");

  record.gamesPlayed += 1;
  record.totalHits += hits;
  record.totalMisses += misses;
  if (record.bestScore < score) record.bestScore = static_cast<int16_t>(score);
  record.lastScore = registry.heldLastScore;
  updateRecentAverage(record, score);
  registry.current = record;
  writeRecord(file, registry.recordNumber, record);
  closeRegistry(file);
}

void updateRecentAverage(PlayerRecord& record, int score) {
  if (record.gamesPlayed < 3)
    record.recentAverage = averageScore(record);
  else
    record.recentAverage = static_cast<float>(
        (static_cast<double>(record.lastScore) + score + record.previousScore) / 3.0);
  record.previousScore = record.lastScore;
  record.lastScore = static_cast<int16_t>(score);
}
