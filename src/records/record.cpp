#include "records/record.h"

#include <bit>
#include <cstring>

namespace {

// Field offsets inside the 38 bytes of a record.
constexpr int kNameAt = 0;
// Each offset is the previous one plus that field's width, up to 36 + 2 = 38. The float at 30 is
// not 4-byte aligned, so a struct with ordinary alignment cannot simply be copied to the file.
constexpr int kEntryDateAt = 8;
constexpr int kGamesPlayedAt = 18;
constexpr int kTotalHitsAt = 20;
constexpr int kTotalMissesAt = 24;
constexpr int kBestScoreAt = 28;
constexpr int kRecentAverageAt = 30;
constexpr int kLastScoreAt = 34;
constexpr int kPreviousScoreAt = 36;

void putUnsigned(unsigned char* out, uint32_t value, int bytes) {
  putLittleEndian(out, value, bytes);
}

uint32_t getUnsigned(const unsigned char* in, int bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t value = 0;
    std::memcpy(&value, in, bytes);  // a load: every record of a ranking is read this way
    return value;
  }
  return static_cast<uint32_t>(getLittleEndian(in, bytes));
}

}  // namespace

// Low byte first: 120 in 4 bytes gives 78 00 00 00. bytes may be at most 8, since a shift by 64 or
// more is undefined.
void putLittleEndian(unsigned char* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t getLittleEndian(const unsigned char* in, int bytes) {
  uint64_t value = 0;
  // Widened before the shift, because a byte promoted to int could not be shifted by 32 or more.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

PlayerRecord emptyRecord() {
  PlayerRecord record;
  std::memset(&record, 0, sizeof record);
  std::memset(record.name, ' ', sizeof record.name);
  return record;
}

void encodeRecord(const PlayerRecord& record, unsigned char out[kRecordSize]) {
  std::memcpy(out + kNameAt, record.name, sizeof record.name);
  std::memcpy(out + kEntryDateAt, record.entryDate, sizeof record.entryDate);
  putUnsigned(out + kGamesPlayedAt, static_cast<uint16_t>(record.gamesPlayed), 2);
  putUnsigned(out + kTotalHitsAt, static_cast<uint32_t>(record.totalHits), 4);
  putUnsigned(out + kTotalMissesAt, static_cast<uint32_t>(record.totalMisses), 4);
  putUnsigned(out + kBestScoreAt, static_cast<uint16_t>(record.bestScore), 2);
  // Stores the float's bit pattern unconverted, so 52.5 becomes 00 00 52 42 and a NaN remains a
  // NaN.
  putUnsigned(out + kRecentAverageAt, std::bit_cast<uint32_t>(record.recentAverage), 4);
  putUnsigned(out + kLastScoreAt, static_cast<uint16_t>(record.lastScore), 2);
  putUnsigned(out + kPreviousScoreAt, static_cast<uint16_t>(record.previousScore), 2);
}

PlayerRecord decodeRecord(const unsigned char* bytes, int length) {
  unsigned char piece[kRecordSize] = {};
  const unsigned char* full = bytes;  // a whole record is read where it is
  if (length < kRecordSize) {
    if (length > 0) std::memcpy(piece, bytes, length);
    full = piece;
  }
  PlayerRecord record;
  std::memcpy(record.name, full + kNameAt, sizeof record.name);
  std::memcpy(record.entryDate, full + kEntryDateAt, sizeof record.entryDate);
  record.gamesPlayed = static_cast<int16_t>(getUnsigned(full + kGamesPlayedAt, 2));
  record.totalHits = static_cast<int32_t>(getUnsigned(full + kTotalHitsAt, 4));
  record.totalMisses = static_cast<int32_t>(getUnsigned(full + kTotalMissesAt, 4));
  record.bestScore = static_cast<int16_t>(getUnsigned(full + kBestScoreAt, 2));
  record.recentAverage = recentAverageOf(full);
  record.lastScore = static_cast<int16_t>(getUnsigned(full + kLastScoreAt, 2));
  record.previousScore = static_cast<int16_t>(getUnsigned(full + kPreviousScoreAt, 2));
  return record;
}

float recentAverageOf(const unsigned char* bytes) {
  return std::bit_cast<float>(getUnsigned(bytes + kRecentAverageAt, 4));
}

std::string printableText(const char* field, size_t size) {
  std::string text(size, ' ');
  putPrintableText(text.data(), field, size);
  return text;
}

char* putPrintableText(char* out, const char* field, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    out[i] = isControlByte(c) ? '?' : static_cast<char>(c);
  }
  return out + size;
}

// The difference and the sum are taken in 64 bits: they equal the 32-bit ones for every record the
// program writes, and a damaged record cannot overflow them.
float averageScore(const PlayerRecord& record) {
  if (record.gamesPlayed == 0) return 0;
  int64_t difference = int64_t{record.totalHits} - record.totalMisses;
  return static_cast<float>(static_cast<double>(difference) / record.gamesPlayed);
}

// For 120 hits and 15 misses: 15 / 135 * 100 = 11.11. The division is made in double, as whole
// numbers would give 0.
float missRate(const PlayerRecord& record) {
  int64_t keystrokes = int64_t{record.totalHits} + record.totalMisses;
  if (keystrokes == 0) return 0;
  return static_cast<float>(static_cast<double>(record.totalMisses) / keystrokes * 100.0);
}
