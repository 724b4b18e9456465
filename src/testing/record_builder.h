// Registry records for tests: a player's fields by name to the 38 bytes of klavo.who, and the
// record at a place of a file's bytes back to its fields.
#pragma once

#include <cstdint>
#include <string>

#include "records/record.h"

// Every field a record has, with the values most tests do not care about.
struct TestRecord {
  std::string name;  // blank padded or cut to 8 bytes
  std::string entryDate = "1990-01-01";
  int16_t gamesPlayed = 0;
  int32_t totalHits = 0;
  int32_t totalMisses = 0;
  int16_t bestScore = 0;
  float recentAverage = 0;
  int16_t lastScore = 0;
  int16_t previousScore = 0;
};

PlayerRecord playerRecord(const TestRecord& fields);
std::string recordBytesOf(const PlayerRecord& record);
std::string recordBytes(const TestRecord& fields);
// Record number (1-based) of a file's bytes: a short piece reads with zeros for its missing
// bytes, a record the bytes do not reach as emptyRecord().
PlayerRecord recordAt(const std::string& file, long number);
