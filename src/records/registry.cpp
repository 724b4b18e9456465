#include "records/registry.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "console/fatal.h"
#include "records/regfile.h"

namespace {

// The player's own record must still be in the file; a file cut short by other means is reported
// rather than filled with a record of zeros.
bool requireOwnRecord(const RegistryFile& file, const Registry& registry, std::string* err) {
  long count;
  if (!registryRecordCount(file, &count, err)) return false;
  if (registry.recordNumber >= 1 && registry.recordNumber <= count) return true;
  return fail(fileErrorText(std::string(kRegistryName) + " is damaged: record " +
                                std::to_string(registry.recordNumber) + " of the player is missing",
                            0),
              err);
}

// A count that would leave its field is refused before anything is written, so the file keeps
// its last good state.
bool requireInRange(long long value, long long low, long long high, const char* field,
                    std::string* err) {
  if (value >= low && value <= high) return true;
  return fail(std::string(kRegistryName) + ": " + field + " would overflow (ERR=6)", err);
}

// The number of the last record named name from record first on, 0 when there is none, in
// *found, with that record in *record; *count gets the number of records the file holds.
bool lastRecordNamed(const RegistryFile& file, const char* name, long first, PlayerRecord* record,
                     long* count, long* found, std::string* err) {
  RecordScan scan;
  if (!startScan(file, first, &scan, err)) return false;
  char wanted[sizeof record->name];
  std::memcpy(wanted, name, sizeof wanted);
  *found = 0;
  long blockFirst, records;
  // A block at a time: a tight loop over millions of names.
  while (const unsigned char* block = nextRecords(scan, &blockFirst, &records)) {
    for (long i = 0; i < records; ++i) {
      const unsigned char* bytes = block + i * kRecordSize;
      if (std::memcmp(bytes, wanted, sizeof wanted) != 0) continue;
      *record = decodeRecord(bytes, kRecordSize);
      *found = blockFirst + i;
    }
  }
  *count = scan.count;
  return scanSucceeded(scan, err);
}

// The game about to start, in the registered player's record, which the file holds.
bool startRegisteredGame(const RegistryFile& file, Registry& registry, std::string* err) {
  if (!requireOwnRecord(file, registry, err) ||
      !readRecord(file, registry.recordNumber, &registry.current, err))
    return false;
  // A game that could not be counted is not played: refused now, the file keeps its last score.
  if (!requireInRange(registry.current.gamesPlayed + 1LL, std::numeric_limits<int16_t>::min(),
                      std::numeric_limits<int16_t>::max(), "games played", err))
    return false;
  registry.heldLastScore = registry.current.lastScore;
  registry.current.lastScore = 0;
  return writeRecord(file, registry.recordNumber, registry.current, err);
}

}  // namespace

bool lookupPlayer(Registry& registry, std::string* err) {
  RegistryFile file;
  long count, found;
  if (!openRegistry(*registry.records, false, &file, err) ||
      !lastRecordNamed(file, registry.current.name, 1, &registry.current, &count, &found, err) ||
      !closeRegistry(file, err))
    return false;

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
  return true;
}

bool startGameRecord(Registry& registry, const std::string& today, std::string* err) {
  RegistryFile file;
  if (!openRegistry(*registry.records, true, &file, err)) return false;
  if (!registry.registered) {
    // Another program sharing the directory may have signed the same new name in since the
    // lookup: its record is this player's too, where a second one would split the games. Only
    // the records added since the lookup can hold it.
    PlayerRecord found;
    long count, number;
    if (!lastRecordNamed(file, registry.current.name, registry.recordNumber, &found, &count,
                         &number, err))
      return false;
    if (number != 0) {
      registry.registered = true;
      registry.recordNumber = number;
      registry.recordCount = count;
    }
  }
  if (registry.registered) {
    if (!startRegisteredGame(file, registry, err)) return false;
  } else {
    PlayerRecord fresh = emptyRecord();
    std::memcpy(fresh.name, registry.current.name, sizeof fresh.name);
    std::memset(fresh.entryDate, ' ', sizeof fresh.entryDate);
    std::memcpy(fresh.entryDate, today.data(), std::min(today.size(), sizeof fresh.entryDate));
    registry.current = fresh;
    registry.heldLastScore = 0;
    // Another program sharing the directory may have added players since the lookup, so the
    // record goes where the file ends now.
    if (!appendRecord(file, registry.current, &registry.recordNumber, err)) return false;
    registry.recordCount = registry.recordNumber;
    registry.registered = true;
  }
  return closeRegistry(file, err);
}

bool recordGameResult(Registry& registry, int hits, int misses, int score, std::string* err) {
  RegistryFile file;
  PlayerRecord record;
  if (!openRegistry(*registry.records, true, &file, err) ||
      !requireOwnRecord(file, registry, err) ||
      !readRecord(file, registry.recordNumber, &record, err))
    return false;
  using Int16 = std::numeric_limits<int16_t>;
  using Int32 = std::numeric_limits<int32_t>;
  if (!requireInRange(record.gamesPlayed + 1LL, Int16::min(), Int16::max(), "games played", err) ||
      !requireInRange(record.totalHits + static_cast<long long>(hits), Int32::min(), Int32::max(),
                      "total hits", err) ||
      !requireInRange(record.totalMisses + static_cast<long long>(misses), Int32::min(),
                      Int32::max(), "total misses", err) ||
      !requireInRange(score, Int16::min(), Int16::max(), "score", err))
    return false;

  record.gamesPlayed += 1;
  record.totalHits += hits;
  record.totalMisses += misses;
  if (record.bestScore < score) record.bestScore = static_cast<int16_t>(score);
  record.lastScore = registry.heldLastScore;
  updateRecentAverage(record, score);
  registry.current = record;
  return writeRecord(file, registry.recordNumber, record, err) && closeRegistry(file, err);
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
