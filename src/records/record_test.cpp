/*
 * Pins the stored form of a record to literal bytes, then checks that decoding reverses it, that
 * short pieces are filled with zeros, and that the derived averages and miss rates match worked
 * values. One sample record and its expected bytes serve the encoding and decoding tests.
 */
#include "records/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

PlayerRecord taro() {
  PlayerRecord record = emptyRecord();
  std::memcpy(record.name, "TARO    ", 8);
  std::memcpy(record.entryDate, "1996-07-31", 10);
  record.gamesPlayed = 2;
  record.totalHits = 120;
  record.totalMisses = 15;
  record.bestScore = 65;
  record.recentAverage = 52.5f;
  record.lastScore = 65;
  record.previousScore = 40;
  return record;
}

// The length 20 is given because the literal contains zero bytes, at the first of which a plain C
// string would end. With the 18 bytes of name and date it makes 38.
const std::string kTaroBytes = std::string("TARO    1996-07-31") +
                               std::string("\x02\x00" "\x78\x00\x00\x00" "\x0f\x00\x00\x00"
                                           "\x41\x00" "\x00\x00\x52\x42" "\x41\x00" "\x28\x00",
                                           20);

TEST(RecordTest, EncodesLittleEndianAtFixedOffsets) {
  unsigned char bytes[kRecordSize];
  encodeRecord(taro(), bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), kRecordSize), kTaroBytes);

  PlayerRecord negative = emptyRecord();
  negative.bestScore = -2;
  negative.totalMisses = -1;
  negative.recentAverage = -5.5f;
  encodeRecord(negative, bytes);
  // Compares the last 14 bytes, from the misses at offset 24: -1 is ff four times, and -2 in two
  // bytes is fe ff.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes) + 24, 14),
            std::string("\xff\xff\xff\xff" "\xfe\xff" "\x00\x00\xb0\xc0" "\x00\x00" "\x00\x00", 14));
}

TEST(RecordTest, DecodesWhatItEncodes) {
  unsigned char bytes[kRecordSize];
  encodeRecord(taro(), bytes);
  PlayerRecord back = decodeRecord(bytes, kRecordSize);
  unsigned char again[kRecordSize];
  encodeRecord(back, again);
  // The encoded bytes are compared rather than the structs, whose padding may hold anything.
  EXPECT_EQ(std::memcmp(bytes, again, kRecordSize), 0);
  EXPECT_EQ(back.totalHits, 120);
  EXPECT_EQ(back.recentAverage, 52.5f);
  EXPECT_EQ(recentAverageOf(bytes), 52.5f);
}

TEST(RecordTest, ShortPieceReadsAsZerosForTheMissingBytes) {
  unsigned char bytes[kRecordSize];
  encodeRecord(taro(), bytes);
  // The hits lie at offsets 20 to 23, so 22 bytes keep their low half, which is enough for 120.
  PlayerRecord piece = decodeRecord(bytes, 22);  // name, date, games and half the hits
  EXPECT_EQ(std::string(piece.name, 8), "TARO    ");
  EXPECT_EQ(piece.gamesPlayed, 2);
  EXPECT_EQ(piece.totalHits, 120);  // the two high bytes, which were zero anyway
  EXPECT_EQ(piece.totalMisses, 0);
  EXPECT_EQ(piece.recentAverage, 0.0f);
  EXPECT_EQ(piece.previousScore, 0);
  // The missing part of a name is zero bytes, not the blanks that pad a stored name.
  PlayerRecord nameOnly = decodeRecord(bytes, 3);
  EXPECT_EQ(std::string(nameOnly.name, 8), std::string("TAR\0\0\0\0\0", 8));
}

TEST(RecordTest, AverageScoreAndMissRate) {
  struct Case {
    int games, hits, misses;
    float average, missRate;
  } cases[] = {
      {2, 120, 15, 52.5f, 11.111111f},
      {3, 210, 25, 61.666668f, 10.638298f},
      {1, 40, 10, 30.0f, 20.0f},
      {0, 0, 0, 0.0f, 0.0f},         // a record without a finished game
      {2, 10, 30, -10.0f, 75.0f},    // more misses than hits
      {0, 5, 0, 0.0f, 0.0f},         // hits but no game: no average, no misses
      // A damaged record whose 32-bit difference would overflow still gives a true mean.
      {1, 2147483647, -2147483647 - 1, 4294967295.0f, 0.0f},
  };
  for (const Case& c : cases) {
    PlayerRecord record = emptyRecord();
    record.gamesPlayed = static_cast<int16_t>(c.games);
    record.totalHits = c.hits;
    record.totalMisses = c.misses;
    EXPECT_EQ(averageScore(record), c.average) << c.games << " " << c.hits << " " << c.misses;
    // The miss rate is compared where hits and misses add up to more than zero; in the damaged
    // record they add up to -1.
    if (c.hits + static_cast<long long>(c.misses) > 0) {
      EXPECT_FLOAT_EQ(missRate(record), c.missRate) << c.hits << " " << c.misses;
    }
  }
}

}  // namespace
