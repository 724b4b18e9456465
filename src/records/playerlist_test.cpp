/*
 * Runs exportPlayerList on registries built byte by byte in the current directory and compares
 * klavo.lis with the exact bytes expected. The earlier tests cover the number format, an absent
 * registry and an old list or a link in the way; the later ones bring damaged records, control
 * bytes and disk faults. A fault is set on the fixture's disk just before the export that is to
 * meet it.
 */
#include "records/playerlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "records/record.h"
#include "records/regfile.h"
#include "testing/fake_disk.h"
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

using PlayerListTest = RecordsTest;
using PlayerListDeathTest = PlayerListTest;

TEST_F(PlayerListTest, OneLineOfPlainNumbersPerRecordInFileOrder) {
  writeFileBytes(
      "klavo.who",
      recordBytes({"TARO", "1996-07-31", 2, 120, 15, 65, 52.5f, 65, 40}) +
          recordBytes({"SLOW", "1996-08-01", 2, 10, 30, 0, -10.0f, -12, -8}) +
          recordBytes({"JIRO", "1996-08-02", 3, 210, 25, 70, 61.666668f, 0, 20}) +
          recordBytes({"\x83\x5e\x83\x8d", "1996-08-03", 1, 1234567, 0, 9, 0.25f, 9, 0}));
  ASSERT_TRUE(exportPlayerList(records_, &err_)) << err_;
  EXPECT_EQ(readFileBytes("klavo.lis"),
            "TARO    1996-07-31 2  120  15  65  52.5  65  40 \r\n"
            "SLOW    1996-08-01 2  10  30  0 -10 -12 -8 \r\n"
            // A game interrupted between its two writes leaves lastScore 0, listed as stored.
            "JIRO    1996-08-02 3  210  25  70  61.66667  0  20 \r\n"
            "\x83\x5e\x83\x8d    1996-08-03 1  1234567  0  9  .25  9  0 \r\n");
  // 18 bytes of text, then 3 + 5 + 4 + 4 + 6 + 4 + 4 for the numbers with their blanks; CR LF is
  // not counted.
  EXPECT_EQ(std::string("TARO    1996-07-31 2  120  15  65  52.5  65  40 ").size(), 48u);
}

// Opening the registry makes klavo.who when it is absent, even for an export that only reads.
TEST_F(PlayerListTest, MissingRegistryGivesAnEmptyListAndAnEmptyRegistry) {
  ASSERT_TRUE(exportPlayerList(records_, &err_)) << err_;
  struct stat status;
  ASSERT_EQ(stat("klavo.lis", &status), 0);
  EXPECT_EQ(status.st_size, 0);
  ASSERT_EQ(stat("klavo.who", &status), 0);
  EXPECT_EQ(status.st_size, 0);
}

TEST_F(PlayerListTest, ReplacesALongerListAndALinkWithoutFollowingIt) {
  writeFileBytes("klavo.who", recordBytes({"TARO", "1996-07-31", 0, 0, 0, 0, 0.0f, 0, 0}));
  writeFileBytes("klavo.lis", std::string(5000, 'x'));
  ASSERT_TRUE(exportPlayerList(records_, &err_)) << err_;
  const std::string line = "TARO    1996-07-31 0  0  0  0  0  0  0 \r\n";
  EXPECT_EQ(readFileBytes("klavo.lis"), line);

  writeFileBytes("precious", "keep me");
  ASSERT_EQ(unlink("klavo.lis"), 0);
  ASSERT_EQ(symlink("precious", "klavo.lis"), 0);
  ASSERT_TRUE(exportPlayerList(records_, &err_)) << err_;
  EXPECT_EQ(readFileBytes("precious"), "keep me");
  struct stat status;
  // lstat looks at the name itself: stat would follow a link left standing and report the regular
  // file behind it.
  ASSERT_EQ(lstat("klavo.lis", &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(readFileBytes("klavo.lis"), line);
}

// The 19 bytes of the tail hold the name (8), the date (10) and the low byte of gamesPlayed, so
// the 2 survives while the fields after it, cut off, read as zero.
TEST_F(PlayerListTest, DamagedTailIsListedAsOneMoreRecordOfZeros) {
  std::string taro = recordBytes({"TARO", "1996-07-31", 2, 120, 15, 65, 52.5f, 65, 40});
  writeFileBytes("klavo.who", taro + taro.substr(0, 19));
  ASSERT_TRUE(exportPlayerList(records_, &err_)) << err_;
  EXPECT_EQ(readFileBytes("klavo.lis"),
            "TARO    1996-07-31 2  120  15  65  52.5  65  40 \r\n"
            "TARO    1996-07-31 2  0  0  0  0  0  0 \r\n");
  EXPECT_EQ(readFileBytes("klavo.who").size(), 57u);  // only read
}

// A line per record, whatever bytes the record holds: a control byte, which would break the line
// or move a cursor, is written as "?".
TEST_F(PlayerListTest, ControlBytesInTheTextFieldsAreWrittenAsQuestionMarks) {
  // The date literal is split after \x7f because a hex escape would take the digits 31 as its own.
  // The second name needs its length given, or it would end at its zero byte.
  writeFileBytes("klavo.who", recordBytes({"A\r\nB\x1e",
                                           "1996\n07\x7f"
                                           "31",
                                           1, 5, 0, 5, 5.0f, 5, 0}) +
                                  recordBytes({std::string("\0\x1f", 2), "1996-07-31"}));
  ASSERT_TRUE(exportPlayerList(records_, &err_)) << err_;
  EXPECT_EQ(readFileBytes("klavo.lis"),
            "A??B?   1996?07?31 1  5  0  5  5  5  0 \r\n"
            "??      1996-07-31 0  0  0  0  0  0  0 \r\n");
}

TEST_F(PlayerListDeathTest, FailedWriteKeepsTheOldListAndLeavesNoStrayFile) {
  writeFileBytes("klavo.who", recordBytes({"TARO", "1996-07-31", 2, 120, 15, 65, 52.5f, 65, 40}));
  writeFileBytes("klavo.lis", "old list\r\n");
  struct Case {
    DiskCall call;
    int errnoValue;
    // A regular expression for the whole report, hence the escaped brackets, and .* where the
    // system's wording is left open.
    const char* report;
  } cases[] = {
      {DiskCall::write, ENOSPC, "cannot write klavo.lis: No space left on device \\(ERR=61\\)"},
      {DiskCall::read, EIO, "cannot read klavo.who: .* \\(ERR=72\\)"},
      {DiskCall::close, EIO, "cannot close klavo.who: .* \\(ERR=72\\)"},
      {DiskCall::rename, EROFS, "cannot replace klavo.lis: .* \\(ERR=70\\)"},
  };
  for (const Case& c : cases) {
    disk_.setFault({c.call, c.errnoValue});
    EXPECT_TRUE(failedWith(exportPlayerList(records_, &err_), err_, c.report));
    EXPECT_EQ(readFileBytes("klavo.lis"), "old list\r\n");
  }
  // The export closes the registry before it commits the list, so letting one close pass moves the
  // fault from klavo.who to the new file.
  disk_.setFault({DiskCall::close, EIO, 1});  // klavo.who closes, the new list does not
  EXPECT_TRUE(failedWith(exportPlayerList(records_, &err_), err_,
                         "cannot write klavo.lis: .* \\(ERR=72\\)"));
  EXPECT_EQ(readFileBytes("klavo.lis"), "old list\r\n");
  // klavo.who and its journal open, the list does not.
  disk_.setFault({DiskCall::open, EROFS, 2});
  EXPECT_TRUE(failedWith(exportPlayerList(records_, &err_), err_,
                         "cannot create klavo.lis: Read-only file system \\(ERR=70\\)"));
  std::string names;  // no temporary file left behind
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names += entry.path().filename().string() + " ";
  // A directory is listed in no fixed order, so both are accepted. The exact match also shows that
  // an export leaves no journal behind.
  EXPECT_TRUE(names == "klavo.who klavo.lis " || names == "klavo.lis klavo.who ") << names;
}

}  // namespace
