#include "records/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "records/ranking.h"
#include "records/regfile.h"
#include "records/registry.h"
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

const unsigned char* bytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

JournalEntry entryFor(int64_t offset, const std::string& oldBytes, const std::string& newBytes) {
  JournalEntry entry;
  entry.offset = offset;
  entry.oldSize = static_cast<int>(oldBytes.size());
  std::memcpy(entry.oldBytes, oldBytes.data(), oldBytes.size());
  std::memcpy(entry.newBytes, newBytes.data(), kRecordSize);
  return entry;
}

std::string encoded(const JournalEntry& entry) {
  unsigned char bytes[kJournalEntrySize];
  encodeJournalEntry(entry, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

const std::string kOld = recordBytes({.name = "TARO", .gamesPlayed = 3, .totalHits = 300});
const std::string kNew = recordBytes({.name = "TARO", .gamesPlayed = 4, .totalHits = 350});

TEST(JournalEntryTest, DecodesWhatItEncodesAndNothingTornOrDamaged) {
  JournalEntry entry = entryFor(4066, kOld.substr(0, 30), kNew);
  std::string bytes = encoded(entry);
  ASSERT_EQ(bytes.substr(0, 4), "KJN1");
  JournalEntry back;
  ASSERT_TRUE(decodeJournalEntry(bytesOf(bytes), bytes.size(), &back));
  EXPECT_EQ(back.offset, 4066);
  EXPECT_EQ(back.oldSize, 30);
  EXPECT_EQ(std::memcmp(back.oldBytes, kOld.data(), 30), 0);
  EXPECT_EQ(std::memcmp(back.newBytes, kNew.data(), kRecordSize), 0);

  // Cut anywhere, as a power cut may leave it, or any byte changed: no entry.
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(decodeJournalEntry(bytesOf(bytes), size, &back)) << size;
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] ^= 0x10;
    EXPECT_FALSE(decodeJournalEntry(bytesOf(damaged), damaged.size(), &back)) << at;
  }
  std::string cleared(kJournalEntrySize, '\0');
  EXPECT_FALSE(decodeJournalEntry(bytesOf(cleared), cleared.size(), &back));
  // An offset inside a record is none this program writes.
  std::string inside = encoded(entryFor(40, kOld, kNew));
  EXPECT_FALSE(decodeJournalEntry(bytesOf(inside), inside.size(), &back));
}

TEST(JournalEntryTest, AppliesOnlyToWhatAnInterruptedWriteOfItLeaves) {
  const std::string torn = kNew.substr(0, 20) + kOld.substr(20);
  std::string other = kOld;
  other[25] = '\x7f';
  struct Case {
    const char* what;
    int oldSize;
    off_t length;         // of the registry, the record at offset 38
    std::string current;  // its bytes there, as many as the registry has
    bool applies;
  } cases[] = {
      {"not begun", kRecordSize, 114, kOld, true},
      {"done", kRecordSize, 114, kNew, true},
      {"torn at a page edge", kRecordSize, 114, torn, true},
      {"changed by another program since", kRecordSize, 114, other, false},
      {"cut short by another program", kRecordSize, 60, kOld.substr(0, 22), false},
      {"a new record not begun", 0, 38, "", true},
      {"a new record half there", 0, 58, kNew.substr(0, 20), true},
      {"a new record, and another program's after it", 0, 76, recordBytes({.name = "JIRO"}), false},
      {"a new record past the end", 0, 20, "", false},
  };
  for (const Case& c : cases) {
    JournalEntry entry = entryFor(38, kOld.substr(0, c.oldSize), kNew);
    std::string current = c.current;
    current.resize(kRecordSize, '\0');
    EXPECT_EQ(entryStillApplies(entry, c.length, bytesOf(current)), c.applies) << c.what;
  }
}

using JournalReplayTest = RecordsTest;

// A program that died with the journal written leaves it so; record 108 lies across the page
// edge at 4096, where a kill can tear a write.
void leaveJournal(const JournalEntry& entry) {
  writeFileBytes(kJournalName, encoded(entry));
}

std::string registryOf(int players) {
  std::string file;
  for (int i = 0; i < players; ++i)
    file += recordBytes({.name = "P" + std::to_string(i), .gamesPlayed = 1});
  return file;
}

Registry signedIn(const std::string& name) {
  Registry registry;
  std::memset(registry.current.name, ' ', 8);
  std::memcpy(registry.current.name, name.data(), name.size());
  return registry;
}

TEST_F(JournalReplayTest, TheNextOpenCompletesATornWriteAndClearsTheJournal) {
  std::string before = registryOf(120);
  std::string newRecord = recordBytes({.name = "P107", .gamesPlayed = 2, .totalHits = 99});
  size_t offset = 107 * kRecordSize;  // 4066: 30 bytes before the edge, 8 after it
  std::string torn = before;
  torn.replace(offset, 30, newRecord.substr(0, 30));
  writeFileBytes("klavo.who", torn);
  leaveJournal(entryFor(offset, before.substr(offset, kRecordSize), newRecord));

  // A reader, the lookup of another player, does it.
  Registry other = signedIn("P3");
  lookupPlayer(other);
  EXPECT_TRUE(other.registered);
  std::string after = before;
  after.replace(offset, kRecordSize, newRecord);
  EXPECT_EQ(readFileBytes("klavo.who"), after);
  EXPECT_EQ(readFileBytes(kJournalName), std::string(kJournalEntrySize, '\0'));
}

TEST_F(JournalReplayTest, ANewRecordThatWasNotYetWrittenIsAppended) {
  std::string before = registryOf(3);
  std::string newRecord = recordBytes({.name = "ALICE", .entryDate = "1996-07-31"});
  writeFileBytes("klavo.who", before);
  leaveJournal(entryFor(before.size(), "", newRecord));
  Registry alice = signedIn("ALICE");
  lookupPlayer(alice);
  EXPECT_TRUE(alice.registered);
  EXPECT_EQ(alice.recordNumber, 4);
  EXPECT_EQ(readFileBytes("klavo.who"), before + newRecord);
}

TEST_F(JournalReplayTest, ATornOrStaleJournalChangesNothing) {
  std::string before = registryOf(4);
  std::string newRecord = recordBytes({.name = "P1", .gamesPlayed = 9});
  std::string whole = encoded(entryFor(kRecordSize, before.substr(kRecordSize, 38), newRecord));
  std::string other = before;
  other[kRecordSize + 20] = '\x55';  // another program has written the record since
  struct Case {
    const char* what;
    std::string journal, registry;
  } cases[] = {
      {"torn", whole.substr(0, 60), before},
      {"damaged", whole.substr(0, 90) + "\xff\xff\xff\xff", before},
      {"stale", whole, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileBytes("klavo.who", c.registry);
    writeFileBytes(kJournalName, c.journal);
    writeRankingFile(signedIn("P0"), "1996-07-31", "10:00:00");
    EXPECT_EQ(readFileBytes("klavo.who"), c.registry);
    // An update clears it.
    Registry p0 = signedIn("P0");
    lookupPlayer(p0);
    startGameRecord(p0, "1996-07-31");
    EXPECT_EQ(readFileBytes(kJournalName), std::string(kJournalEntrySize, '\0'));
    EXPECT_EQ(readFileBytes("klavo.who").substr(kRecordSize), c.registry.substr(kRecordSize));
  }
}

// Registries of other programs know nothing of the journal: it is a file of its own, made with
// the registry's permissions so that every player who may write the one may write the other.
TEST_F(JournalReplayTest, TheJournalStaysBesideTheRegistryWithItsPermissions) {
  writeFileBytes("klavo.who", "");
  ASSERT_EQ(chmod("klavo.who", 0666), 0);
  Registry taro = signedIn("TARO");
  lookupPlayer(taro);
  EXPECT_FALSE(std::filesystem::exists(kJournalName));  // a lookup alone makes none
  startGameRecord(taro, "1996-07-31");
  recordGameResult(taro, 50, 10, 40);
  EXPECT_EQ(readFileBytes("klavo.who"), recordBytes({.name = "TARO",
                                                     .entryDate = "1996-07-31",
                                                     .gamesPlayed = 1,
                                                     .totalHits = 50,
                                                     .totalMisses = 10,
                                                     .bestScore = 40,
                                                     .recentAverage = 40,
                                                     .lastScore = 40}));
  struct stat status;
  ASSERT_EQ(stat(kJournalName, &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666u);
  EXPECT_EQ(readFileBytes(kJournalName), std::string(kJournalEntrySize, '\0'));
}

}  // namespace
