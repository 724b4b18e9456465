/*
 * Plays sign-ins and games through lookupPlayer, startGameRecord and recordGameResult, then reads
 * klavo.who from the working directory and compares it with expected fields or exact bytes. A
 * program run is modelled by a fresh sign-in, which looks the player up, followed by pairs of game
 * start and game result on the same Registry. The start has to come first, since it fixes the
 * record number and holds back the last score that the result puts in again. Faults set on the
 * fixture's disk make single file calls fail, and forked children stand for other programs sharing
 * the registry. A refused operation returns false with a message, so the death tests too go on
 * afterwards and look at the file it left.
 */
#include "records/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/screen.h"
#include "records/regfile.h"
#include "testing/fake_disk.h"
#include "testing/fake_terminal.h"
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

using RegistryTest = RecordsTest;
using RegistryDeathTest = RegistryTest;

// Stands for a new run of the program: nothing carries over from an earlier Registry except what
// the file holds. A failed lookup is noted as a test failure, yet the Registry is still returned
// and the test goes on.
Registry signIn(Records& records, const char* name) {
  Registry registry = signedIn(records, name);
  std::string err;
  EXPECT_TRUE(lookupPlayer(registry, &err)) << err;
  return registry;
}

// The score is hits minus misses, so it may be negative. The result is skipped when the start
// fails, because it relies on the record number and held score that the start sets.
void playGame(Registry& registry, int hits, int misses) {
  std::string err;
  EXPECT_TRUE(startGameRecord(registry, "1996-07-31", &err) &&
              recordGameResult(registry, hits, misses, hits - misses, &err))
      << err;
}

// Sets just the name and the game count; the other fields take the builder's defaults, among them
// the entry date 1990-01-01 that tests below expect to find again.
std::string namedBytes(const char* name, int16_t games = 0) {
  return recordBytes({.name = name, .gamesPlayed = games});
}

// Reads the file anew at each call, so a test sees what was stored and not the run's own copy in
// registry.current. Numbers start at 1, as recordNumber does.
PlayerRecord storedRecord(long number) {
  return recordAt(readFileBytes("klavo.who"), number);
}

// Covers both ways the recent average is worked out, the change from one to the other at the third
// game, and what an unfinished game does to the scores that follow.
TEST_F(RegistryTest, FourGamesAndAnInterruptedOneFollowTheRecentAverageRules) {
  // Below three games the average is over all totals: (120 - 15) / 2 = 52.5 after the second. From
  // the third on it is the mean of the last three scores: (40 + 65 + 20) / 3 = 41.67, then (65 +
  // 20 + 30) / 3 = 38.33. The columns last and previous are what the next row's mean takes in.
  struct Row {
    int hits, misses;
    int16_t games;
    int32_t totalHits, totalMisses;
    int16_t best;
    float recent;
    int16_t last, previous;
  } rows[] = {
      {50, 10, 1, 50, 10, 40, 40.0f, 40, 0},
      {70, 5, 2, 120, 15, 65, 52.5f, 65, 40},
      {40, 20, 3, 160, 35, 65, 41.666668f, 20, 65},
      {45, 15, 4, 205, 50, 65, 38.333332f, 30, 20},
  };
  Registry registry = signIn(records_, "TARO");
  for (const Row& row : rows) {
    playGame(registry, row.hits, row.misses);
    PlayerRecord stored = storedRecord(1);
    SCOPED_TRACE(row.games);
    EXPECT_EQ(stored.gamesPlayed, row.games);
    EXPECT_EQ(stored.totalHits, row.totalHits);
    EXPECT_EQ(stored.totalMisses, row.totalMisses);
    EXPECT_EQ(stored.bestScore, row.best);
    EXPECT_EQ(stored.recentAverage, row.recent);
    EXPECT_EQ(stored.lastScore, row.last);
    EXPECT_EQ(stored.previousScore, row.previous);
    // Compared in encoded form, which covers the name and date too: the run's copy must not drift
    // from the file, since the next game start shows and holds values from it.
    EXPECT_EQ(recordBytesOf(registry.current), recordBytesOf(stored));
  }
  // Four games rewrote one record in place; an append per game would have given 152 bytes.
  EXPECT_EQ(readFileBytes("klavo.who").size(), 38u);

  // A fifth game starts and the run ends before its result: the file keeps lastScore 0.
  ASSERT_TRUE(startGameRecord(registry, "1996-07-31", &err_)) << err_;
  // The 30 of the fourth game now lives in this Registry alone, as the start has already written 0
  // over it in the file.
  EXPECT_EQ(registry.heldLastScore, 30);
  PlayerRecord interrupted = storedRecord(1);
  EXPECT_EQ(interrupted.lastScore, 0);
  EXPECT_EQ(interrupted.previousScore, 20);
  EXPECT_EQ(interrupted.gamesPlayed, 4);

  // The next run's game scores 30; the lost score enters the mean as 0.
  Registry next = signIn(records_, "TARO");
  EXPECT_TRUE(next.registered);
  playGame(next, 40, 10);
  PlayerRecord after = storedRecord(1);
  EXPECT_EQ(after.gamesPlayed, 5);
  // (0 + 30 + 20) / 3: the 0 left by the interrupted start, this game's 30, and the 20 still
  // stored as the previous score.
  EXPECT_EQ(after.recentAverage, 16.666666f);
  EXPECT_EQ(after.previousScore, 0);
  EXPECT_EQ(after.lastScore, 30);
}

// Fixes the layout on disk, so that a change of field order, width or byte order shows up here
// even when encoding and decoding still agree with each other.
TEST_F(RegistryTest, TheFileHoldsTheRecordByteForByte) {
  Registry registry = signIn(records_, "TARO");
  playGame(registry, 50, 10);
  playGame(registry, 70, 5);
  // After the text come little-endian numbers: 2 games, 120 hits, 15 misses, best 65, average 52.5
  // as a float (0x42520000), last 65, previous 40. The length 20 is given because the bytes
  // contain zeros, at which a plain literal would end.
  EXPECT_EQ(readFileBytes("klavo.who"),
            std::string("TARO    1996-07-31") + std::string("\x02\x00"
                                                            "\x78\x00\x00\x00"
                                                            "\x0f\x00\x00\x00"
                                                            "\x41\x00"
                                                            "\x00\x00\x52\x42"
                                                            "\x41\x00"
                                                            "\x28\x00",
                                                            20));
}

// A lookup creates the file but adds no record. With a count of 0 the number 0 + 1 is a forecast,
// which the game start makes true by appending.
TEST_F(RegistryTest, MissingFileIsCreatedEmptyAndTheFirstPlayerBecomesRecordOne) {
  Registry registry = signIn(records_, "HANAKO");
  struct stat status;
  ASSERT_EQ(stat("klavo.who", &status), 0);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_FALSE(registry.registered);
  EXPECT_EQ(registry.recordNumber, 1);
  EXPECT_EQ(registry.recordCount, 1);

  ASSERT_TRUE(startGameRecord(registry, "2024-02-29", &err_)) << err_;
  EXPECT_TRUE(registry.registered);
  EXPECT_EQ(registry.heldLastScore, 0);
  std::string bytes = readFileBytes("klavo.who");
  ASSERT_EQ(bytes.size(), 38u);
  EXPECT_EQ(bytes.substr(0, 18), "HANAKO  2024-02-29");
  // The counts, scores and average of a new record are all zero until a result comes in, so a game
  // broken off at once still leaves a whole record of 38 bytes.
  EXPECT_EQ(bytes.substr(18), std::string(20, '\0'));
}

// A player who signs in and does not start a game must leave no trace: the lookup merely works out
// the place 1 + 1 = 2 that a record would take. recordCount already includes that record, though
// the file holds one.
TEST_F(RegistryTest, RejectedNewPlayerLeavesNoRecord) {
  writeFileBytes("klavo.who", namedBytes("TARO", 3));
  Registry registry = signIn(records_, "JIRO");
  EXPECT_FALSE(registry.registered);
  EXPECT_EQ(registry.recordNumber, 2);
  EXPECT_EQ(registry.recordCount, 2);
  EXPECT_EQ(readFileBytes("klavo.who"), namedBytes("TARO", 3));
}

// The scan keeps the latest match, so TARO is record 3 with 7 games and not record 1. Updates must
// go to that same place, bytes 76 to 113, and leave both neighbours alone.
TEST_F(RegistryTest, RegisteredPlayersKeepTheirPlaceAndTheLastOfTwoNamesWins) {
  std::string before = namedBytes("TARO", 1) + namedBytes("HANAKO", 2) + namedBytes("TARO", 7) +
                       namedBytes("JIRO", 4);
  writeFileBytes("klavo.who", before);
  Registry registry = signIn(records_, "TARO");
  EXPECT_TRUE(registry.registered);
  EXPECT_EQ(registry.recordNumber, 3);
  EXPECT_EQ(registry.recordCount, 4);
  EXPECT_EQ(registry.current.gamesPlayed, 7);
  EXPECT_EQ(std::string(registry.current.entryDate, 10), "1990-01-01");  // copied whole

  playGame(registry, 30, 0);
  playGame(registry, 30, 0);
  std::string after = readFileBytes("klavo.who");
  ASSERT_EQ(after.size(), before.size());
  // Also shows that the date handed to the game start is used for new players alone: record 3
  // keeps its 1990 date while its games go from 7 to 9.
  EXPECT_EQ(after.substr(0, 76), before.substr(0, 76));  // the earlier TARO untouched
  EXPECT_EQ(after.substr(114), before.substr(114));
  EXPECT_EQ(storedRecord(3).gamesPlayed, 9);
}

// The held score must come from the file at each start, so that a replay in the same run moves the
// game just finished into previousScore, here 40, although the file shows 0 meanwhile.
TEST_F(RegistryTest, ReplayStartsFromTheFileAndHoldsTheScoreJustFinished) {
  Registry registry = signIn(records_, "TARO");
  playGame(registry, 50, 10);
  ASSERT_TRUE(startGameRecord(registry, "1996-07-31", &err_)) << err_;
  EXPECT_EQ(registry.heldLastScore, 40);
  EXPECT_EQ(registry.current.lastScore, 0);
  EXPECT_EQ(storedRecord(1).lastScore, 0);
  ASSERT_TRUE(recordGameResult(registry, 70, 5, 65, &err_)) << err_;
  EXPECT_EQ(storedRecord(1).previousScore, 40);
}

// The best score starts at 0 and is replaced by a greater one only, so -15 and -2 leave it. The
// average does go below zero: (15 - 32) / 2 = -8.5.
TEST_F(RegistryTest, NegativeScoresKeepBestScoreZero) {
  Registry registry = signIn(records_, "SLOW");
  playGame(registry, 5, 20);
  playGame(registry, 10, 12);
  PlayerRecord stored = storedRecord(1);
  EXPECT_EQ(stored.bestScore, 0);
  EXPECT_EQ(stored.recentAverage, -8.5f);
  EXPECT_EQ(stored.lastScore, -2);
  EXPECT_EQ(stored.previousScore, -15);
}

// A piece shorter than a record at the end reads as one more record; a new player's record goes
// after it, so the piece is kept, filled up with zeros as it always read.
TEST_F(RegistryTest, DamagedTailIsKeptAndANewPlayerGoesAfterIt) {
  std::string whole = namedBytes("TARO", 3) + namedBytes("HANAKO", 5);
  // Twenty bytes reach just to the end of the game count (8 name, 10 date, 2 count), so the piece
  // can still be found by name and reads as 2 games.
  std::string piece = namedBytes("BROKEN", 2).substr(0, 20);
  writeFileBytes("klavo.who", whole + piece);

  Registry jiro = signIn(records_, "JIRO");
  EXPECT_FALSE(jiro.registered);
  EXPECT_EQ(jiro.recordNumber, 4);
  ASSERT_TRUE(startGameRecord(jiro, "1996-07-31", &err_)) << err_;
  std::string after = readFileBytes("klavo.who");
  ASSERT_EQ(after.size(), 4u * 38);
  EXPECT_EQ(after.substr(0, 96), whole + piece);
  // The piece ends at 76 + 20 = 96 and record 4 must begin at 3 * 38 = 114. Without these 18 zeros
  // the new record would lie off the record grid, and it and later ones would be misread.
  EXPECT_EQ(after.substr(96, 18), std::string(18, '\0'));
  EXPECT_EQ(after.substr(114, 8), "JIRO    ");
  EXPECT_EQ(jiro.recordCount, 4);

  // The piece's player finds the piece and completes it in place.
  Registry broken = signIn(records_, "BROKEN");
  EXPECT_TRUE(broken.registered);
  EXPECT_EQ(broken.recordNumber, 3);
  EXPECT_EQ(broken.current.gamesPlayed, 2);
  playGame(broken, 20, 0);
  EXPECT_EQ(storedRecord(3).gamesPlayed, 3);
  EXPECT_EQ(readFileBytes("klavo.who").substr(0, 76), whole);
}

// Here 8 of the 38 bytes are missing from the player's own record. The start rewrites that record
// whole in its place, giving 76 bytes instead of appending a second JIRO.
TEST_F(RegistryTest, DamagedTailOfTheOwnRecordIsCompletedWithoutMovingAnything) {
  std::string whole = namedBytes("TARO", 3);
  writeFileBytes("klavo.who", whole + namedBytes("JIRO", 1).substr(0, 30));
  Registry registry = signIn(records_, "JIRO");
  ASSERT_TRUE(registry.registered);
  ASSERT_TRUE(startGameRecord(registry, "1996-07-31", &err_)) << err_;
  std::string after = readFileBytes("klavo.who");
  ASSERT_EQ(after.size(), 76u);
  EXPECT_EQ(after.substr(0, 38), whole);
}

// Two programs sharing the directory sign new players in at the same moment: both found the
// same end of the file, and both records must survive.
TEST_F(RegistryTest, TwoProgramsAppendingAtOnceKeepBothRecords) {
  writeFileBytes("klavo.who", namedBytes("TARO", 3));
  // The two pipes form a gate: each child reports on ready after its lookup and then waits on go,
  // so both hold the forecast number 2 before either appends.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const char* names[] = {"ALICE", "BOB"};
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      // Each side closes the ends it does not use; otherwise a read could wait for ever on a pipe
      // whose other party has died.
      close(ready[0]);
      close(go[1]);
      Registry registry = signIn(records_, names[i]);
      char byte = 'r';
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(3);
      std::string err;
      if (!startGameRecord(registry, "1996-07-31", &err) ||
          !recordGameResult(registry, 10 + i, 0, 10 + i, &err))
        _exit(5);
      // One child gets the forecast 2, the other must have been moved to 3 by the append. Distinct
      // exit codes tell a broken gate (3), a wrong place (4) and a failed game (5) apart, and
      // _exit keeps the child from running on into the parent's tests.
      _exit(registry.recordNumber == 2 || registry.recordNumber == 3 ? 0 : 4);
    }
  }
  close(ready[1]);
  close(go[0]);
  char bytes[2];
  int got = 0;
  // The two bytes may arrive in separate reads. A result of 0 means that both children are gone
  // and ends the loop.
  for (ssize_t n; got < 2 && (n = read(ready[0], bytes, 2 - got)) > 0;) got += n;
  EXPECT_EQ(got, 2);  // both looked the file up before either wrote
  EXPECT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  close(ready[0]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::string after = readFileBytes("klavo.who");
  ASSERT_EQ(after.size(), 3u * 38);
  std::string second(after.substr(38, 8)), third(after.substr(76, 8));
  EXPECT_TRUE((second == "ALICE   " && third == "BOB     ") ||
              (second == "BOB     " && third == "ALICE   "))
      << second << "/" << third;
  EXPECT_EQ(storedRecord(2).gamesPlayed, 1);
  EXPECT_EQ(storedRecord(3).gamesPlayed, 1);
}

// The child is needed because a process is not refused by fcntl locks it holds itself. It asks for
// a read lock, which other readers would allow, so a refusal shows that the update's lock is
// exclusive.
TEST_F(RegistryTest, AnUpdateHoldsAnExclusiveLockUntilClosed) {
  RegistryFile file;
  ASSERT_TRUE(openRegistry(records_, true, &file, &err_)) << err_;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = open("klavo.who", O_RDONLY);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // The zeroed length covers the file to its end. Checking errno keeps another error, such as a
    // failed open, from passing for a refusal.
    _exit(fcntl(fd, F_SETLK, &lock) < 0 && (errno == EAGAIN || errno == EACCES) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(closeRegistry(file, &err_)) << err_;
}

// Another program holds the registry's lock for a while: the wait goes through the terminal's
// pauses, so that it can show a message and Ctrl-C can end it, takes the lock once it is free,
// and leaves the screen as it found it. The message itself is seen end to end.
TEST_F(RegistryTest, AWaitForAnotherProgramsLockPausesOnTheScreenUntilItIsFree) {
  writeFileBytes("klavo.who", namedBytes("TARO", 3));
  // A lookup and a game start open the registry in different modes, and each must wait for the
  // holder.
  for (bool update : {false, true}) {
    SCOPED_TRACE(update ? "an update" : "a lookup");
    records_.screen = nullptr;
    Registry registry = signIn(records_, "TARO");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      RegistryFile held;
      if (!openRegistry(records_, true, &held, &err_)) _exit(3);
      if (write(ready[1], "r", 1) != 1) _exit(2);
      usleep(300000);
      // Leaves without closing the registry: the end of the process gives up the lock.
      _exit(0);
    }
    char byte;
    // Goes on once the holder has the lock; without this the operation below might get in first
    // and have nothing to wait for.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);

    resetFakeConsole();
    Screen screen;
    resetScreen(screen);
    writeLine(screen, "TARO     : Entered on 1990-01-01");
    Screen before = screen;
    records_.screen = &screen;
    if (update)
      EXPECT_TRUE(startGameRecord(registry, "1996-07-31", &err_)) << err_;
    else
      EXPECT_TRUE(lookupPlayer(registry, &err_)) << err_;
    EXPECT_TRUE(registry.registered);
    EXPECT_GT(fakeTerminal().presents, 50) << "the wait did not pause on the screen";
    EXPECT_GE(fakeClock().now, 36001.0);
    EXPECT_EQ(std::memcmp(screen.cells, before.cells, sizeof screen.cells), 0);
    EXPECT_EQ(screen.row, before.row);
    EXPECT_EQ(screen.column, before.column);
    int status = 0;
    waitpid(holder, &status, 0);
    // The screen lives for one pass of the loop, so the pointer must not outlast it; the next pass
    // signs in without a screen.
    records_.screen = nullptr;
  }
}

// Whether the journal's write or the record's fails, and even when 32 of the record's 38 bytes
// were stored, the file must read as the game start left it. That also lets the cases share one
// Registry: recordGameResult reads its record from the file again each time.
TEST_F(RegistryDeathTest, FailedWriteEndsTheProgramAndKeepsTheOldRecord) {
  Registry registry = signIn(records_, "TARO");
  playGame(registry, 50, 10);
  ASSERT_TRUE(startGameRecord(registry, "1996-07-31", &err_)) << err_;
  std::string started = readFileBytes("klavo.who");
  // The first write of an update is the journal's, the second the record's.
  struct Case {
    int errnoValue, skip, shortBytes;
    const char* report;
  } cases[] = {
      {ENOSPC, 1, 0, "cannot write klavo.who: No space left on device \\(ERR=61\\)"},
      {EIO, 1, 32, "cannot write klavo.who: .* \\(ERR=72\\)"},  // part stored, then the disk fails
      {ENOSPC, 0, 40, "cannot write klavo.who.jnl: No space left on device \\(ERR=61\\)"},
  };
  for (const Case& c : cases) {
    disk_.setFault({DiskCall::write, c.errnoValue, c.skip, c.shortBytes});
    EXPECT_TRUE(failedWith(recordGameResult(registry, 70, 5, 65, &err_), err_, c.report));
    EXPECT_EQ(readFileBytes("klavo.who"), started);
  }
}

// The file ends in a piece of 5 bytes, so an append has to fill that up as well. After the failure
// the length must be back at 43, with neither the filling nor the 30 stored bytes left behind.
TEST_F(RegistryDeathTest, FailedAppendLeavesTheFileAsItWas) {
  std::string before = namedBytes("TARO", 3) + std::string("PIECE", 5);
  writeFileBytes("klavo.who", before);
  Registry registry = signIn(records_, "JIRO");
  disk_.setFault({DiskCall::write, ENOSPC, 1, 30});  // the record's write, after the journal's
  EXPECT_TRUE(failedWith(startGameRecord(registry, "1996-07-31", &err_), err_, "\\(ERR=61\\)"));
  EXPECT_EQ(readFileBytes("klavo.who"), before);
}

TEST_F(RegistryDeathTest, EveryFailingCallIsReportedNeverTakenForSuccess) {
  Registry registry = signIn(records_, "TARO");
  playGame(registry, 50, 10);
  std::string before = readFileBytes("klavo.who");
  // skip passes over the calls on the journal that come first: its open and its reading.
  struct Case {
    DiskCall call;
    int errnoValue, skip;
    const char* report;
  } cases[] = {
      {DiskCall::open, EROFS, 0, "cannot open klavo.who: Read-only file system \\(ERR=70\\)"},
      {DiskCall::lock, ENOLCK, 0, "cannot lock klavo.who: .* \\(ERR=71\\)"},
      {DiskCall::stat, EIO, 0, "cannot read klavo.who: .* \\(ERR=72\\)"},
      {DiskCall::read, EIO, 1, "cannot read klavo.who: .* \\(ERR=72\\)"},
      {DiskCall::close, EIO, 0, "cannot close klavo.who: .* \\(ERR=72\\)"},
      {DiskCall::open, EIO, 1, "cannot open klavo.who.jnl: .* \\(ERR=72\\)"},
      {DiskCall::read, EIO, 0, "cannot read klavo.who.jnl: .* \\(ERR=72\\)"},
      {DiskCall::sync, EIO, 0, "cannot write klavo.who.jnl: .* \\(ERR=72\\)"},
      {DiskCall::sync, EIO, 1, "cannot write klavo.who: .* \\(ERR=72\\)"},
  };
  for (const Case& c : cases) {
    // Calls are counted by kind, and the files take turns differently: klavo.who is opened before
    // its journal, but the journal is read and synced first. The same skip therefore hits
    // different files.
    disk_.setFault({c.call, c.errnoValue, c.skip});
    // A copy, so that each case begins with the same record number and held score whatever the
    // case before it changed.
    Registry again = registry;
    bool played =
        startGameRecord(again, "1996-07-31", &err_) && recordGameResult(again, 70, 5, 65, &err_);
    EXPECT_TRUE(failedWith(played, err_, c.report)) << diskCallName(c.call);
  }
  // A name found missing is made: the making's open is the one that fails.
  ASSERT_EQ(mkdir("empty", 0755), 0);
  ASSERT_EQ(chdir("empty"), 0);
  // The first open finds nothing in the empty directory by itself, so passing over one call puts
  // the fault on the open that creates the file.
  disk_.setFault({DiskCall::open, ENOENT, 1});
  Registry taro = signedIn(records_, "TARO");
  EXPECT_TRUE(
      failedWith(lookupPlayer(taro, &err_), err_, "cannot open klavo.who: .* \\(ERR=57\\)"));
  ASSERT_EQ(chdir(".."), 0);
  // The failures before any write left the file as it was; a failing close comes after the write,
  // so only the record the game start wrote can differ, and it is whole.
  EXPECT_EQ(readFileBytes("klavo.who").size(), before.size());
}

// Even a lookup needs write permission here, since it creates the missing file.
TEST_F(RegistryDeathTest, ReadOnlyDirectoryIsReportedAsWriteProtected) {
  ASSERT_EQ(chmod(".", 0555), 0);
  // Permission bits do not stop root, so root acts as nobody.
  {
    ActingAs nobody(geteuid() == 0 ? 65534 : geteuid());
    ASSERT_TRUE(nobody.ok);
    Registry taro = signedIn(records_, "TARO");
    EXPECT_TRUE(failedWith(lookupPlayer(taro, &err_), err_,
                           "cannot open klavo.who: Permission denied \\(ERR=70\\)"));
  }
  // Comes after the block, as nobody may not change the mode of a directory owned by root.
  chmod(".", 0755);
}

// A game that could not be counted is refused at its start, before it is played; totals that
// depend on the game's own hits can only be refused at its end. Either way nothing is written.
TEST_F(RegistryDeathTest, CountThatWouldOverflowEndsTheProgramBeforeAnyWrite) {
  // Each value passes its field's limit by a little: 32767 + 1 for a 16-bit count, 2147483600 +
  // 100 and 2147483640 + 10 for 32-bit totals ending at 2147483647. The game scores, 100 and -10,
  // fit, so the total is what gets refused.
  struct Case {
    int16_t games;
    int32_t hits, misses;
    int gameHits, gameMisses;
    bool atStart;
    const char* report;
  } cases[] = {
      {32767, 100, 0, 10, 0, true, "klavo.who: games played would overflow \\(ERR=6\\)"},
      {5, 2147483600, 0, 100, 0, false, "total hits would overflow \\(ERR=6\\)"},
      {5, 0, 2147483640, 0, 10, false, "total misses would overflow \\(ERR=6\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    writeFileBytes("klavo.who", recordBytes({.name = "TARO",
                                             .gamesPlayed = c.games,
                                             .totalHits = c.hits,
                                             .totalMisses = c.misses,
                                             .lastScore = 77}));
    Registry registry = signIn(records_, "TARO");
    if (c.atStart) {
      std::string before = readFileBytes("klavo.who");
      EXPECT_TRUE(failedWith(startGameRecord(registry, "1996-07-31", &err_), err_, c.report));
      EXPECT_EQ(readFileBytes("klavo.who"), before);  // the last score 77 is still there
      continue;
    }
    ASSERT_TRUE(startGameRecord(registry, "1996-07-31", &err_)) << err_;
    // Taken after the start, which has already put 0 in place of the last score 77; the refused
    // result must add nothing to that.
    std::string started = readFileBytes("klavo.who");
    EXPECT_TRUE(failedWith(
        recordGameResult(registry, c.gameHits, c.gameMisses, c.gameHits - c.gameMisses, &err_),
        err_, c.report));
    EXPECT_EQ(readFileBytes("klavo.who"), started);
  }
}

// The Registry still says record 1 while the file now holds none. The start must stop there:
// writing on would bring the player back with counts of zero. The file staying empty shows that it
// did not append either.
TEST_F(RegistryDeathTest, OwnRecordCutAwayByOtherMeansIsReported) {
  Registry registry = signIn(records_, "TARO");
  playGame(registry, 50, 10);
  ASSERT_EQ(truncate("klavo.who", 0), 0);
  EXPECT_TRUE(failedWith(startGameRecord(registry, "1996-07-31", &err_), err_,
                         "klavo.who is damaged: record 1 of the player is missing \\(ERR=57\\)"));
  EXPECT_EQ(readFileBytes("klavo.who"), "");
}

}  // namespace
