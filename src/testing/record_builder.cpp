/*
 * Builds registry records from named test fields and reads them back out of a file's bytes.
 * recordBytes chains playerRecord and recordBytesOf, which can also be used apart when a test
 * wants to alter the record in between.
 */
#include "testing/record_builder.h"

#include <algorithm>
#include <cstring>

PlayerRecord playerRecord(const TestRecord& fields) {
  PlayerRecord record = emptyRecord();
  // A longer name is cut to the field, and a shorter one leaves the rest as emptyRecord made it.
  // The date below is blanked first instead.
  std::memcpy(record.name, fields.name.data(), std::min(fields.name.size(), sizeof record.name));
  std::memset(record.entryDate, ' ', sizeof record.entryDate);
  std::memcpy(record.entryDate, fields.entryDate.data(),
              std::min(fields.entryDate.size(), sizeof record.entryDate));
  record.gamesPlayed = fields.gamesPlayed;
  record.totalHits = fields.totalHits;
  record.totalMisses = fields.totalMisses;
  record.bestScore = fields.bestScore;
  record.recentAverage = fields.recentAverage;
  record.lastScore = fields.lastScore;
  record.previousScore = fields.previousScore;
  return record;
}

std::string recordBytesOf(const PlayerRecord& record) {
  unsigned char bytes[kRecordSize];
  encodeRecord(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), kRecordSize);
}

std::string recordBytes(const TestRecord& fields) {
  return recordBytesOf(playerRecord(fields));
}

PlayerRecord recordAt(const std::string& file, long number) {
  size_t offset = static_cast<size_t>(number - 1) * kRecordSize;
  // A number below 1 would wrap to a huge offset, so it is refused before the offset is used. With
  // 38-byte records and a file of 50 bytes, record 2 starts at 38 and has 12 bytes to decode.
  if (number < 1 || offset >= file.size()) return emptyRecord();
  size_t length = std::min<size_t>(kRecordSize, file.size() - offset);
  return decodeRecord(reinterpret_cast<const unsigned char*>(file.data()) + offset,
                      static_cast<int>(length));
}
