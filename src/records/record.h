// The 38-byte player record of klavo.who and its little-endian byte form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kRecordSize = 38;

struct PlayerRecord {
  char name[8];        // upper case, blank padded
  char entryDate[10];  // yyyy-mm-dd
  int16_t gamesPlayed;
  int32_t totalHits;
  int32_t totalMisses;
  int16_t bestScore;
  float recentAverage;
  int16_t lastScore;
  int16_t previousScore;
};

// The files' whole numbers: little-endian, bytes of them.
void putLittleEndian(unsigned char* out, uint64_t value, int bytes);
uint64_t getLittleEndian(const unsigned char* in, int bytes);

// A record of zeros with a blank name.
PlayerRecord emptyRecord();
void encodeRecord(const PlayerRecord& record, unsigned char out[kRecordSize]);
// Missing bytes of a short piece read as zero.
PlayerRecord decodeRecord(const unsigned char* bytes, int length);
// The recentAverage of a whole encoded record, without decoding the rest.
float recentAverageOf(const unsigned char* bytes);

// A byte that moves the cursor or breaks a line where it is shown: below 32, and 127.
inline bool isControlByte(unsigned char b) {
  return b < 32 || b == 127;
}
// A text as it is shown and written: each control byte becomes "?".
std::string printableText(const char* field, size_t size);
// The same written at out; returns its end.
char* putPrintableText(char* out, const char* field, size_t size);

// Mean score per game; 0 without a game.
float averageScore(const PlayerRecord& record);
// Misses per keystroke in percent; 0 without a keystroke.
float missRate(const PlayerRecord& record);
