// The registry reader: any bytes as klavo.who, a damaged tail included, through every operation
// of a run: the lookup, the player list, both writes of a game, the ranking file and its display.
// Afterwards every byte outside the player's own record is as it was, and the own record holds
// exactly what the game put there.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "console/screen.h"
#include "records/disk.h"
#include "records/playerlist.h"
#include "records/ranking.h"
#include "records/record.h"
#include "records/registry.h"
#include "testing/temp_dir.h"

namespace {

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "registry: %s\n", what);
  std::abort();
}

// Record k (1-based) of a file's bytes, a short piece filled with zeros.
std::string recordAt(const std::string& bytes, long k) {
  size_t offset = static_cast<size_t>(k - 1) * kRecordSize;
  std::string record = offset < bytes.size() ? bytes.substr(offset, kRecordSize) : "";
  record.resize(kRecordSize, '\0');
  return record;
}

PlayerRecord decoded(const std::string& record) {
  return decodeRecord(reinterpret_cast<const unsigned char*>(record.data()), kRecordSize);
}

// The list holds one line per record: its first 18 bytes as stored, control bytes as "?",
// numbers, CR LF.
void checkList(const std::string& registry, long count) {
  std::string list = readFileBytes("klavo.lis");
  size_t at = 0;
  for (long k = 1; k <= count; ++k) {
    std::string text = printableText(recordAt(registry, k).data(), 18);
    require(list.compare(at, 18, text) == 0, "list line lost its name");
    size_t end = list.find("\r\n", at + 18);
    require(end != std::string::npos, "list line without its end");
    at = end + 2;
  }
  require(at == list.size(), "list holds more than one line per record");
}

// Everything but record own is as before; the file may only have grown by the own record, after
// a damaged piece filled up with zeros.
void checkOthersKept(const std::string& before, const std::string& after, long own) {
  size_t from = static_cast<size_t>(own - 1) * kRecordSize;
  require(after.size() == std::max(before.size(), from + kRecordSize), "file length changed");
  std::string kept = before.substr(0, from);
  kept.resize(from, '\0');
  require(after.compare(0, from, kept) == 0, "a record before the own one changed");
  if (before.size() > from + kRecordSize)
    require(after.compare(from + kRecordSize, std::string::npos, before, from + kRecordSize) == 0,
            "a record after the own one changed");
}

bool fitsInt16(long long v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

bool fitsInt32(long long v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

TempDir workDir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workDir = enterTempDir();
  std::atexit([] { leaveTempDir(workDir); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint8_t choice = data[0];
  int hits = data[1] | (data[2] & 0x7f) << 8;
  int misses = data[3] | (data[4] & 0x7f) << 8;
  std::string before(reinterpret_cast<const char*>(data) + 5, size - 5);
  writeFileBytes("klavo.who", before);
  unlink("klavo.rnk");
  unlink("klavo.lis");
  long count = static_cast<long>((before.size() + kRecordSize - 1) / kRecordSize);

  // An existing player, or a new one.
  long pick = choice % (count + 1) + 1;
  std::string name = pick <= count ? recordAt(before, pick).substr(0, 8) : "NEWCOMER";
  long expected = 0;
  for (long k = 1; k <= count; ++k)
    if (recordAt(before, k).compare(0, 8, name) == 0) expected = k;

  static RealDisk disk;
  Records records{&disk};
  Registry registry;
  registry.records = &records;
  std::memcpy(registry.current.name, name.data(), 8);
  std::string err;
  require(lookupPlayer(registry, &err), err.c_str());
  require(registry.registered == (expected != 0), "lookup missed the player");
  require(registry.recordNumber == (expected ? expected : count + 1),
          "lookup chose a wrong record");
  require(registry.recordCount == (expected ? count : count + 1), "lookup counted wrong");
  require(readFileBytes("klavo.who") == before, "lookup changed the file");

  require(exportPlayerList(records, &err), err.c_str());
  checkList(before, count);

  // A game that could not be counted is refused at its start, before anything is written.
  if (expected && !fitsInt16(decoded(recordAt(before, expected)).gamesPlayed + 1LL)) return 0;
  require(startGameRecord(registry, "1996-07-31", &err), err.c_str());
  std::string started = readFileBytes("klavo.who");
  long own = registry.recordNumber;
  checkOthersKept(before, started, own);
  std::string ownRecord = recordAt(started, own);
  if (expected) {
    std::string old = recordAt(before, own);
    old[34] = old[35] = '\0';
    require(ownRecord == old, "game start changed more than the last score");
  } else {
    require(own == count + 1, "new player not appended after the last piece");
    require(ownRecord == name + "1996-07-31" + std::string(20, '\0'), "new record wrong");
  }

  PlayerRecord start = decoded(ownRecord);
  if (fitsInt16(start.gamesPlayed + 1LL) &&
      fitsInt32(start.totalHits + static_cast<long long>(hits)) &&
      fitsInt32(start.totalMisses + static_cast<long long>(misses))) {
    require(recordGameResult(registry, hits, misses, hits - misses, &err), err.c_str());
    std::string finished = readFileBytes("klavo.who");
    checkOthersKept(started, finished, own);
    PlayerRecord result = decoded(recordAt(finished, own));
    require(result.gamesPlayed == start.gamesPlayed + 1, "game not counted");
    require(result.totalHits == start.totalHits + hits, "hits not added");
    require(result.totalMisses == start.totalMisses + misses, "misses not added");
    require(result.lastScore == hits - misses, "score not stored");
  }

  Ranking ranking;
  require(writeRankingFile(registry, "1996-07-31", "10:00:00", &ranking, &err), err.c_str());
  require(ranking.count == registry.recordCount, "ranking does not hold every record");
  require(ranking.ownPosition >= 1 && ranking.ownPosition <= ranking.count, "own line missing");
  static Screen screen;
  resetScreen(screen);
  require(showRanking(screen, ranking, &err), err.c_str());
  require(screen.row >= screen.top && screen.row <= screen.bottom, "cursor left the window");
  return 0;
}
