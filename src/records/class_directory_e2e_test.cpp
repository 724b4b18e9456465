// The real program as a class uses it: Unix users made for the test take turns in one directory,
// a group's, one with a default ACL or one with the sticky bit, with their own umasks; and a
// classmate who plants a journal or links there. Every member who may write klavo.who plays and
// is recorded; nobody's run writes where another user steers it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "records/journal.h"
#include "testing/class_users.h"
#include "testing/program_pane.h"
#include "testing/record_builder.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;


struct stat statusOf(const std::string& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return status;
}

class ClassDirectoryTest : public ProgramPaneTest {
 protected:
  void SetUp() override {
    ProgramPaneTest::SetUp();
    if (IsSkipped()) return;
    std::string why;
    if (!canMakeUsers(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(makeClassUsers(users_, {"alice", "bob", "eve"}, {"eve"}, &why)) << why;
    // Somewhere every user can reach: the test's own directory may lie under one only root can.
    char pattern[] = "/tmp/klavo-class-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    room_ = root_ + "/room";
    ASSERT_EQ(mkdir(room_.c_str(), 0755), 0);
    program_ = root_ + "/klavo";
    fs::copy_file(KLAVO_BINARY, program_);
    ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
  }

  void TearDown() override {
    ProgramPaneTest::TearDown();  // no program of theirs runs any more
    removeClassUsers(users_);
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::string user(const std::string& tag) const { return userNamed(users_, tag); }
  long uid(const std::string& tag) const { return userId(user(tag)); }
  long classGid() const { return groupId(users_.group); }
  std::string inRoom(const std::string& name) const { return room_ + "/" + name; }

  // Starts the program in the room as the user of tag, with umask, from a fresh pane.
  void startAs(const std::string& tag, const std::string& args, const std::string& umask) {
    stopTmux(tmux_);
    for (const char* name : {"exit.status", "stderr", "output.raw", ".recording"})
      fs::remove(path(name));
    PaneSetup setup;
    setup.prefix = asUser(user(tag));
    setup.before = "umask " + umask;
    setup.workDir = room_;
    setup.program = program_;
    setup.recordOutput = true;
    start(args, setup);
  }

  // One game as the user of tag, ended at once, and the ranking; the exit status.
  int playAs(const std::string& tag, const std::string& umask = "022") {
    startAs(tag, tag, umask);
    waitForTyping();
    endGameAndDecline();
    return exitStatus();
  }

  // Whether the program said on screen that the journal is not used.
  bool journalRefused() { return printedText(output()).find("klavo.who.jnl") != std::string::npos; }

  PlayerRecord recordInRoom(long number) {
    return recordAt(readFileBytes(inRoom("klavo.who")), number);
  }

  void expectRecorded(long number, const char* name, int games) {
    PlayerRecord record = recordInRoom(number);
    EXPECT_EQ(std::string(record.name, 8), (name + std::string(8, ' ')).substr(0, 8));
    EXPECT_EQ(record.gamesPlayed, games) << name;
  }

  ClassUsers users_;
  std::string root_, room_, program_;
};

class GroupDirectoryTest : public ClassDirectoryTest, public testing::WithParamInterface<bool> {};

// The teacher's directory and registry belong to the class group; the first player's journal
// and ranking are made with that group and the registry's mode, so the next member plays too.
TEST_P(GroupDirectoryTest, EveryMemberPlaysAndTheFilesKeepTheClassGroup) {
  bool setgid = GetParam();
  ASSERT_EQ(chown(room_.c_str(), 0, classGid()), 0);
  ASSERT_EQ(chmod(room_.c_str(), setgid ? 02775 : 0775), 0);
  writeFileBytes(inRoom("klavo.who"), "");
  ASSERT_EQ(chown(inRoom("klavo.who").c_str(), 0, classGid()), 0);
  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0664), 0);

  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  struct stat journal = statusOf(inRoom(kJournalName));
  EXPECT_EQ(journal.st_uid, uid("alice"));
  EXPECT_EQ(journal.st_gid, classGid());
  EXPECT_EQ(journal.st_mode & 07777, 0664u);

  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  EXPECT_FALSE(journalRefused()) << printedText(output());
  expectRecorded(1, "ALICE", 1);
  expectRecorded(2, "BOB", 1);
  struct stat ranking = statusOf(inRoom("klavo.rnk"));
  EXPECT_EQ(ranking.st_gid, classGid());
  EXPECT_EQ(ranking.st_mode & 0777, 0664u);
  EXPECT_NE(readFileBytes(inRoom("klavo.rnk")).find("BOB"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Directories, GroupDirectoryTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Setgid" : "Plain");
                         });

// A directory the class may not write, which nobody can plant a file in, with the files made
// for the class in it: every member plays, records directly without a journal, and the ranking
// is copied in place.
TEST_F(ClassDirectoryTest, EveryMemberPlaysInADirectoryTheyMayNotWrite) {
  ASSERT_EQ(chmod(room_.c_str(), 0755), 0);
  for (const char* name : {"klavo.who", "klavo.rnk", "klavo.lis"}) {
    writeFileBytes(inRoom(name), "");
    ASSERT_EQ(chown(inRoom(name).c_str(), 0, classGid()), 0);
    ASSERT_EQ(chmod(inRoom(name).c_str(), 0664), 0);
  }
  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  EXPECT_TRUE(journalRefused()) << printedText(output());
  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  expectRecorded(1, "ALICE", 1);
  expectRecorded(2, "BOB", 1);
  std::string ranking = readFileBytes(inRoom("klavo.rnk"));
  EXPECT_NE(ranking.find("ALICE"), std::string::npos) << ranking;
  EXPECT_NE(ranking.find("BOB"), std::string::npos) << ranking;
  EXPECT_EQ(statusOf(inRoom("klavo.rnk")).st_uid, 0u);
}

// A directory whose default ACL lets the class write: every file made in it may be written by the
// class, whatever the players' umask.
TEST_F(ClassDirectoryTest, EveryMemberPlaysInADirectoryWithADefaultAcl) {
  if (!commandInstalled("setfacl")) GTEST_SKIP() << "setfacl is not installed";
  std::string acl = "setfacl -m g:" + users_.group + ":rwx,d:g:" + users_.group + ":rwx " +
                    shellWord(room_) + " 2>/dev/null";
  if (std::system(acl.c_str()) != 0) GTEST_SKIP() << "this file system keeps no ACLs";
  EXPECT_EQ(playAs("alice", "077"), 0) << fileText("stderr");
  EXPECT_EQ(playAs("bob", "077"), 0) << fileText("stderr");
  EXPECT_FALSE(journalRefused()) << printedText(output());
  EXPECT_EQ(playAs("alice", "077"), 0) << fileText("stderr");
  expectRecorded(1, "ALICE", 2);
  expectRecorded(2, "BOB", 1);
}

// In a directory with the sticky bit only a file's owner may rename over it: the ranking of the
// first player is written in place by the next.
TEST_F(ClassDirectoryTest, EveryoneWritesTheRankingInAStickyDirectoryWithUmask000) {
  ASSERT_EQ(chmod(room_.c_str(), 01777), 0);
  EXPECT_EQ(playAs("alice", "000"), 0) << fileText("stderr");
  EXPECT_EQ(playAs("bob", "000"), 0) << fileText("stderr");
  EXPECT_FALSE(journalRefused()) << printedText(output());
  expectRecorded(1, "ALICE", 1);
  expectRecorded(2, "BOB", 1);
  EXPECT_EQ(statusOf(inRoom("klavo.rnk")).st_uid, uid("alice"));
  EXPECT_NE(readFileBytes(inRoom("klavo.rnk")).find("BOB"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(room_))
    EXPECT_NE(entry.path().extension(), ".new") << entry.path();
}

// With umask 022 the files a player makes are the registry's shape, not the umask's: where the
// teacher made klavo.who for everyone, everyone writes the ranking. A ranking the player may not
// write (one an earlier program left) is refused by name, after the game was recorded.
TEST_F(ClassDirectoryTest, WithUmask022TheRankingFollowsTheRegistryOrIsRefusedByName) {
  ASSERT_EQ(chmod(room_.c_str(), 01777), 0);
  writeFileBytes(inRoom("klavo.who"), "");
  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0666), 0);
  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  EXPECT_EQ(statusOf(inRoom("klavo.rnk")).st_mode & 0777, 0666u);
  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  EXPECT_NE(readFileBytes(inRoom("klavo.rnk")).find("BOB"), std::string::npos);

  ASSERT_EQ(chmod(inRoom("klavo.rnk").c_str(), 0644), 0);
  std::string ranking = readFileBytes(inRoom("klavo.rnk"));
  EXPECT_EQ(playAs("bob"), 1);
  EXPECT_NE(fileText("stderr").find("cannot open klavo.rnk: Permission denied (ERR=70)"),
            std::string::npos)
      << fileText("stderr");
  EXPECT_EQ(readFileBytes(inRoom("klavo.rnk")), ranking);
  expectRecorded(2, "BOB", 2);
}

// A classmate who may not write klavo.who plants its journal before the first game and later
// writes an entry into it: neither is ever replayed, and the player is told.
TEST_F(ClassDirectoryTest, AJournalPlantedByAClassmateIsNeverReplayed) {
  ASSERT_EQ(chmod(room_.c_str(), 01777), 0);
  std::string journal = inRoom(kJournalName);
  writeFileBytes(journal, "");
  ASSERT_EQ(chown(journal.c_str(), uid("eve"), uid("eve")), 0);
  ASSERT_EQ(chmod(journal.c_str(), 0666), 0);

  startAs("alice", "alice", "022");
  EXPECT_TRUE(waitForPane(tmux_, "Not using klavo.who.jnl: another user can write it"))
      << capturePane(tmux_);
  waitForTyping();
  endGameAndDecline();
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  EXPECT_EQ(readFileBytes(journal), "") << "the journal was written";

  JournalEntry entry;
  std::string alice = readFileBytes(inRoom("klavo.who"));
  ASSERT_EQ(alice.size(), 38u);
  std::memcpy(entry.oldBytes, alice.data(), kRecordSize);
  entry.oldSize = kRecordSize;
  std::string bob = recordBytes({.name = "BOBWINS", .gamesPlayed = 30000, .bestScore = 32767});
  std::memcpy(entry.newBytes, bob.data(), kRecordSize);
  unsigned char bytes[kJournalEntrySize];
  encodeJournalEntry(entry, bytes);
  std::string planted(reinterpret_cast<char*>(bytes), sizeof bytes);
  writeFileBytes(journal, planted);

  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  EXPECT_EQ(readFileBytes(inRoom("klavo.who")).size(), 38u) << "ALICE entered again";
  expectRecorded(1, "ALICE", 2);
  EXPECT_EQ(readFileBytes(journal), planted);
}

// The directory's owner links the journal and the registry to files of the player's own: the
// kernel follows such links where protected_symlinks is on, this program does not; nor does it
// use a second name of the player's file.
TEST_F(ClassDirectoryTest, TheDirectoryOwnersLinksLeadNowhere) {
  ASSERT_EQ(chown(room_.c_str(), uid("eve"), uid("eve")), 0);
  ASSERT_EQ(chmod(room_.c_str(), 01777), 0);
  std::string secret = root_ + "/alice-private", own = root_ + "/alice-registry";
  writeFileBytes(secret, "alice's own\n");
  std::string registry = recordBytes({.name = "ALICE", .gamesPlayed = 3});
  writeFileBytes(own, registry);
  for (const std::string& file : {secret, own}) {
    ASSERT_EQ(chown(file.c_str(), uid("alice"), uid("alice")), 0);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  }
  writeFileBytes(inRoom("klavo.who"), "");
  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0666), 0);
  ASSERT_EQ(symlink(secret.c_str(), inRoom(kJournalName).c_str()), 0);
  ASSERT_EQ(lchown(inRoom(kJournalName).c_str(), uid("eve"), uid("eve")), 0);

  startAs("alice", "alice", "022");
  EXPECT_TRUE(waitForPane(tmux_, "Not using klavo.who.jnl: it is a symbolic link"))
      << capturePane(tmux_);
  waitForTyping();
  endGameAndDecline();
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  EXPECT_EQ(readFileBytes(secret), "alice's own\n");
  expectRecorded(1, "ALICE", 1);

  struct Case {
    const char* what;
    bool symbolic;
    const char* report;
  } cases[] = {
      {"a symbolic link", true,
       "cannot open klavo.who: it is a symbolic link of another user, not followed (ERR=70)"},
      // Made by root here, as eve could where protected_hardlinks is off.
      {"a second name", false,
       "cannot open klavo.who: it has 2 hard links, one of which another user may have made "
       "(ERR=70)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(inRoom("klavo.who"));
    if (c.symbolic) {
      ASSERT_EQ(symlink(own.c_str(), inRoom("klavo.who").c_str()), 0);
      ASSERT_EQ(lchown(inRoom("klavo.who").c_str(), uid("eve"), uid("eve")), 0);
    } else {
      ASSERT_EQ(link(own.c_str(), inRoom("klavo.who").c_str()), 0);
    }
    startAs("alice", "alice", "022");
    EXPECT_EQ(exitStatus(), 1);
    EXPECT_NE(fileText("stderr").find(c.report), std::string::npos) << fileText("stderr");
    EXPECT_EQ(readFileBytes(own), registry);
  }
}

using LargeRegistryTest = ProgramPaneTest;

// 50 million players in a sparse file, which `truncate -s` makes at once: a Ctrl-C typed while
// the name is looked up ends the program at once, before the lookup is through.
TEST_F(LargeRegistryTest, CtrlCEndsALookupOfFiftyMillionRecordsAtOnce) {
  writeFile("klavo.who", "");
  ASSERT_EQ(truncate(path("klavo.who").c_str(), 50'000'000LL * kRecordSize), 0);
  start("");
  ASSERT_TRUE(waitForPane(tmux_, "Your Name? (or[CR])")) << capturePane(tmux_);
  typeText(tmux_, "taro");
  sendKeys(tmux_, {"Enter"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto typed = std::chrono::steady_clock::now();
  sendKeys(tmux_, {"C-c"});
  double latency = secondsUntilEnd(typed);
  EXPECT_EQ(exitStatus(), 130);
  EXPECT_LT(latency, 0.5);
  EXPECT_EQ(capturePane(tmux_).find("OK? (Y/N)"), std::string::npos) << "the lookup was through";
  EXPECT_EQ(fs::file_size(path("klavo.who")), 50'000'000ULL * kRecordSize);
  RecordProperty("ctrl_c_latency_ms", static_cast<int>(latency * 1000));
  std::printf("Ctrl-C during the lookup of 50 million records: %.0f ms\n", latency * 1000);
}

}  // namespace
