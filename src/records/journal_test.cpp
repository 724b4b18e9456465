#include "records/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "console/screen.h"
#include "records/ranking.h"
#include "records/regfile.h"
#include "records/registry.h"
#include "testing/fake_disk.h"
#include "testing/fake_terminal.h"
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
  // An offset inside a record is none this program writes, nor one whose record would end
  // beyond the largest file offset.
  for (int64_t offset : {int64_t{40}, INT64_MAX / kRecordSize * kRecordSize,
                         (INT64_MAX - kRecordSize) / kRecordSize * kRecordSize}) {
    std::string damaged = encoded(entryFor(offset, kOld, kNew));
    EXPECT_FALSE(decodeJournalEntry(bytesOf(damaged), damaged.size(), &back)) << offset;
  }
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

TEST_F(JournalReplayTest, TheNextOpenCompletesATornWriteAndClearsTheJournal) {
  std::string before = registryOf(120);
  std::string newRecord = recordBytes({.name = "P107", .gamesPlayed = 2, .totalHits = 99});
  size_t offset = 107 * kRecordSize;  // 4066: 30 bytes before the edge, 8 after it
  std::string torn = before;
  torn.replace(offset, 30, newRecord.substr(0, 30));
  writeFileBytes("klavo.who", torn);
  leaveJournal(entryFor(offset, before.substr(offset, kRecordSize), newRecord));

  // A reader, the lookup of another player, does it.
  Registry other = signedIn(records_, "P3");
  ASSERT_TRUE(lookupPlayer(other, &err_)) << err_;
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
  Registry alice = signedIn(records_, "ALICE");
  ASSERT_TRUE(lookupPlayer(alice, &err_)) << err_;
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
      {"beyond any file", encoded(entryFor(INT64_MAX / kRecordSize * kRecordSize, "", newRecord)),
       before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileBytes("klavo.who", c.registry);
    writeFileBytes(kJournalName, c.journal);
    Ranking ranking;
    ASSERT_TRUE(
        writeRankingFile(signedIn(records_, "P0"), "1996-07-31", "10:00:00", &ranking, &err_))
        << err_;
    EXPECT_EQ(readFileBytes("klavo.who"), c.registry);
    // An update clears it.
    Registry p0 = signedIn(records_, "P0");
    ASSERT_TRUE(lookupPlayer(p0, &err_)) << err_;
    ASSERT_TRUE(startGameRecord(p0, "1996-07-31", &err_)) << err_;
    EXPECT_EQ(readFileBytes(kJournalName), std::string(kJournalEntrySize, '\0'));
    EXPECT_EQ(readFileBytes("klavo.who").substr(kRecordSize), c.registry.substr(kRecordSize));
  }
}

// Registries of other programs know nothing of the journal: it is a file of its own, made with
// the registry's group and mode so that every player who may write the one may write the other.
TEST_F(JournalReplayTest, TheJournalStaysBesideTheRegistryWithItsPermissions) {
  writeFileBytes("klavo.who", "");
  ASSERT_EQ(chmod("klavo.who", 0660), 0);
  gid_t group = geteuid() == 0 ? 65534 : getegid();
  ASSERT_EQ(chown("klavo.who", static_cast<uid_t>(-1), group), 0);
  Registry taro = signedIn(records_, "TARO");
  ASSERT_TRUE(lookupPlayer(taro, &err_)) << err_;
  EXPECT_FALSE(std::filesystem::exists(kJournalName));  // a lookup alone makes none
  ASSERT_TRUE(startGameRecord(taro, "1996-07-31", &err_)) << err_;
  ASSERT_TRUE(recordGameResult(taro, 50, 10, 40, &err_)) << err_;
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
  EXPECT_EQ(status.st_mode & 0777, 0660u);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_EQ(readFileBytes(kJournalName), std::string(kJournalEntrySize, '\0'));
}

// Journals that others could write, planted before the player's game: one entry in each would
// make TARO's record "BOBWINS" with 30000 games. None is replayed or written, the game is
// recorded directly, and the screen says why the journal is not used, once.
class UntrustedJournalTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    startRun();
  }
  // A new program in an empty directory.
  void startRun() {
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove(entry.path());
    records_ = Records{&disk_};
    resetFakeConsole();
    fakeTerminal().keepFrames = true;
    resetScreen(screen_);
  }

  // A game of TARO's over the fake console; true when the notice was on screen.
  bool playWithNotice(const std::string& notice) {
    Registry taro = signedIn(records_, "TARO");
    records_.screen = &screen_;
    EXPECT_TRUE(lookupPlayer(taro, &err_) && startGameRecord(taro, "1996-07-31", &err_) &&
                recordGameResult(taro, 50, 10, 40, &err_))
        << err_;
    for (const Screen& frame : fakeTerminal().frames)
      for (int row = 1; row <= kScreenRows; ++row)
        if (rowText(frame, row).find(notice) != std::string::npos) return true;
    return false;
  }

  Screen screen_;
};

const std::string kTaro = recordBytes({.name = "TARO", .gamesPlayed = 3, .totalHits = 300});
const std::string kBobWins =
    recordBytes({.name = "BOBWINS", .gamesPlayed = 30000, .bestScore = 32767});

TEST_F(UntrustedJournalTest, IsNeitherReplayedNorWrittenAndTheScreenSaysSo) {
  constexpr uid_t kOther = 65534, kPlayer = static_cast<uid_t>(-1);
  std::string planted = encoded(entryFor(0, kTaro, kBobWins));
  struct Case {
    const char* what;
    uid_t owner;
    mode_t journalMode, registryMode;
    int kind;  // 0 a file, 1 a symbolic link to one, 2 a second name of one
    const char* reason;
  } cases[] = {
      {"another user's", kOther, 0644, 0644, 0, "another user can write it"},
      {"another user's in the registry's group", kOther, 0664, 0664, 0,
       "another user can write it"},
      {"the player's own link", kPlayer, 0644, 0644, 1, "it is a symbolic link"},
      {"a second name of the player's own", kPlayer, 0644, 0644, 2, "it has other hard links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startRun();
    writeFileBytes("klavo.who", kTaro);
    ASSERT_EQ(chmod("klavo.who", c.registryMode), 0);
    const char* holder = c.kind == 0 ? kJournalName : "elsewhere";
    writeFileBytes(holder, planted);
    ASSERT_EQ(chmod(holder, c.journalMode), 0);
    int linked = c.kind == 1   ? symlink("elsewhere", kJournalName)
                 : c.kind == 2 ? link("elsewhere", kJournalName)
                               : 0;
    ASSERT_EQ(linked, 0);
    if (c.owner != kPlayer && chown(holder, c.owner, static_cast<gid_t>(-1)) != 0)
      GTEST_SKIP() << "cannot give a file away";

    EXPECT_TRUE(playWithNotice(std::string("Not using klavo.who.jnl: ") + c.reason));
    EXPECT_LT(fakeClock().now - 36000.0, 3.0) << "the notice stood more than once";
    PlayerRecord taro = recordAt(readFileBytes("klavo.who"), 1);
    EXPECT_EQ(std::string(taro.name, 8), "TARO    ");
    EXPECT_EQ(taro.gamesPlayed, 4);
    EXPECT_EQ(readFileBytes("klavo.who").size(), 38u) << "TARO entered again";
    EXPECT_EQ(readFileBytes(holder), planted);
  }
}

// Where everyone may write the registry, a journal anyone wrote holds nothing they could not
// have written into the registry itself: it is replayed as the player's own would be.
TEST_F(UntrustedJournalTest, AnyonesJournalIsUsedWhenEveryoneMayWriteTheRegistry) {
  writeFileBytes("klavo.who", kTaro);
  ASSERT_EQ(chmod("klavo.who", 0666), 0);
  leaveJournal(entryFor(0, kTaro, kBobWins));
  if (chown(kJournalName, 65534, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "cannot give away";
  Registry bob = signedIn(records_, "BOBWINS");
  ASSERT_TRUE(lookupPlayer(bob, &err_)) << err_;
  EXPECT_TRUE(bob.registered);
  EXPECT_EQ(readFileBytes("klavo.who"), kBobWins);
}

// The player's own journal from before it took the registry's shape: it gets the registry's
// group now, read and write for the registry's writers alone, and the entry that its old group
// could have written is dropped.
TEST_F(UntrustedJournalTest, ThePlayersOwnJournalTakesTheRegistrysShapeAndDropsItsEntry) {
  writeFileBytes("klavo.who", kTaro);
  ASSERT_EQ(chmod("klavo.who", 0664), 0);
  leaveJournal(entryFor(0, kTaro, kBobWins));
  ASSERT_EQ(chmod(kJournalName, 0664), 0);
  struct stat registry;
  ASSERT_EQ(stat("klavo.who", &registry), 0);
  gid_t other = registry.st_gid == 65534 ? 0 : 65534;
  if (chown(kJournalName, static_cast<uid_t>(-1), other) != 0) GTEST_SKIP() << "no other group";

  EXPECT_FALSE(playWithNotice("Not using"));
  PlayerRecord taro = recordAt(readFileBytes("klavo.who"), 1);
  EXPECT_EQ(std::string(taro.name, 8), "TARO    ");
  EXPECT_EQ(taro.gamesPlayed, 4);
  struct stat journal;
  ASSERT_EQ(stat(kJournalName, &journal), 0);
  EXPECT_EQ(journal.st_gid, registry.st_gid);
  EXPECT_EQ(journal.st_mode & 0777, 0660u);
  EXPECT_EQ(readFileBytes(kJournalName), std::string(kJournalEntrySize, '\0'));
}

// The journal is a safety net the game can do without: one the player may not open is not used.
// One that is trusted is not yet the player's to open (its owner brings it to the registry's
// shape at the next game): nothing to tell. Another user's is.
TEST_F(UntrustedJournalTest, AJournalThePlayerMayNotOpenIsNotUsed) {
  struct Case {
    const char* what;
    mode_t registryMode, journalMode;
    uid_t owner;
    bool notice;
  } cases[] = {
      {"trusted, not yet the player's to open", 0666, 0644, 0, false},
      {"another user's, which the player may not open", 0644, 0666, 65534, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startRun();
    writeFileBytes("klavo.who", kTaro);
    ASSERT_EQ(chmod("klavo.who", c.registryMode), 0);
    writeFileBytes(kJournalName, "");
    ASSERT_EQ(chmod(kJournalName, c.journalMode), 0);
    if (c.owner != 0 && chown(kJournalName, c.owner, static_cast<gid_t>(-1)) != 0)
      GTEST_SKIP() << "cannot give a file away";
    disk_.setFault({DiskCall::open, EACCES, 1});  // klavo.who opens, its journal does not
    EXPECT_EQ(playWithNotice("Not using klavo.who.jnl: Permission denied"), c.notice);
    EXPECT_EQ(recordAt(readFileBytes("klavo.who"), 1).gamesPlayed, 4);
  }
}

}  // namespace
