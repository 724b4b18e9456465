// The real program as a class uses it: Unix users made for the test take turns in one directory,
// a group's, one with a default ACL or one with the sticky bit, with their own umasks; and a
// classmate who plants a journal or links there. Every member who may write klavo.who plays and
// is recorded; nobody's run writes where another user steers it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/journal.h"
#include "records/textfile.h"
#include "testing/class_users.h"
#include "testing/program_pane.h"
#include "testing/record_builder.h"
#include "testing/shim_channel.h"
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
    ASSERT_TRUE(makeClassUsers(users_, {"alice", "bob", "carol", "eve"}, {"eve"}, &why)) << why;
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

  // Makes the room anew, empty, with mode, belonging to the user of ownerTag (root when empty)
  // and to the class's group, or the owner's own.
  void makeRoom(mode_t mode, const std::string& ownerTag = "") {
    fs::remove_all(room_);
    ASSERT_EQ(mkdir(room_.c_str(), 0700), 0);
    uid_t owner = ownerTag.empty() ? 0 : uid(ownerTag);
    gid_t group = ownerTag.empty() ? classGid() : groupId(user(ownerTag));
    ASSERT_EQ(chown(room_.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(room_.c_str(), mode), 0);
  }

  // Runs code as the user of tag, with the user's own and the class's group, in the room.
  int runAs(const std::string& tag, const std::function<int()>& code) {
    // The names of the test's users carry its pid, so the child looks nothing up.
    uid_t user = static_cast<uid_t>(uid(tag));
    gid_t groups[] = {static_cast<gid_t>(groupId(this->user(tag))), static_cast<gid_t>(classGid())};
    pid_t child = fork();
    if (child == 0) {
      if (setgroups(2, groups) != 0 || setgid(groups[0]) != 0 || setuid(user) != 0 ||
          chdir(room_.c_str()) != 0)
        _exit(126);
      _exit(code());
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Whether the ranking in the room holds a line for each name.
  bool rankingHolds(const std::vector<std::string>& names) {
    std::string ranking = readFileBytes(inRoom("klavo.rnk"));
    for (std::string name : names) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ranking.find("   " + name + " ") == std::string::npos) return false;
    }
    return true;
  }

  // The second line of what the program wrote to standard error.
  std::string adviceLine() {
    std::string text = fileText("stderr");
    size_t first = text.find('\n');
    if (first == std::string::npos) return std::string();
    return text.substr(first + 1, text.find('\n', first + 1) - first - 1);
  }

  ClassUsers users_;
  std::string root_, room_, program_;
};

class GroupDirectoryTest : public ClassDirectoryTest, public testing::WithParamInterface<bool> {};

// The teacher's directory and registry belong to the class group; the first player's journal
// and ranking are made with that group, the ranking with the registry's mode and the journal
// readable and writable by the registry's writers alone, so the next member plays too.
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
  EXPECT_EQ(journal.st_mode & 07777, 0660u);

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
  // Made for alice alone: one the program made here would be everyone's, as the room is.
  writeFileBytes(inRoom("klavo.who"), "");
  ASSERT_EQ(chown(inRoom("klavo.who").c_str(), uid("alice"), uid("alice")), 0);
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

// A user who may only read the files takes a shared lock on each that it can open, as fcntl
// lets any reader do, and holds them for a minute; the pid of that process, and in *taken one
// letter a file: L locked, D the file may not be opened.
pid_t holdReadLocks(long uid, long gid, const std::vector<std::string>& files, std::string* taken) {
  int report[2];
  if (pipe(report) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(gid)) != 0 ||
        setuid(static_cast<uid_t>(uid)) != 0)
      _exit(2);
    std::string letters;
    for (const std::string& file : files) {
      int fd = open(file.c_str(), O_RDONLY);
      struct flock lock = {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      letters += fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'D';
    }
    if (write(report[1], letters.data(), letters.size()) < 0) _exit(2);
    close(report[1]);
    sleep(60);
    _exit(0);
  }
  close(report[1]);
  char letters[16] = {};
  ssize_t got = child > 0 ? read(report[0], letters, sizeof letters) : 0;
  close(report[0]);
  taken->assign(letters, got > 0 ? static_cast<size_t>(got) : 0);
  return child;
}

// Someone who may only read klavo.who and the class's klavo.rnk holds shared locks on both for a
// minute: a player's whole game, with the ranking copied in place (a sticky directory), waits for
// nothing. The journal, on which the writers take turns, that reader cannot even open.
TEST_F(ClassDirectoryTest, AReadersLocksMakeNoPlayerWait) {
  ASSERT_EQ(chown(room_.c_str(), 0, classGid()), 0);
  ASSERT_EQ(chmod(room_.c_str(), 03775), 0);
  writeFileBytes(inRoom("klavo.who"), "");
  ASSERT_EQ(chown(inRoom("klavo.who").c_str(), 0, classGid()), 0);
  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0664), 0);
  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  EXPECT_EQ(statusOf(inRoom(kJournalName)).st_mode & 0777, 0660u);

  std::string taken;
  pid_t reader =
      holdReadLocks(uid("eve"), groupId(user("eve")),
                    {inRoom("klavo.who"), inRoom("klavo.rnk"), inRoom(kJournalName)}, &taken);
  ASSERT_GT(reader, 0);
  EXPECT_EQ(taken, "LLD") << "the registry, the ranking, the journal";
  auto started = std::chrono::steady_clock::now();
  int status = playAs("bob");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);

  EXPECT_EQ(status, 0) << fileText("stderr");
  EXPECT_EQ(printedText(output()).find("Waiting for"), std::string::npos) << printedText(output());
  EXPECT_LT(took, 30.0) << "the game waited";
  expectRecorded(2, "BOB", 1);
  EXPECT_EQ(statusOf(inRoom("klavo.rnk")).st_uid, uid("alice")) << "not copied in place";
  EXPECT_NE(readFileBytes(inRoom("klavo.rnk")).find("BOB"), std::string::npos);
  std::printf("a whole game beside a reader's locks: %.1f s\n", took);
}

// The first student's registry could be written by that student alone, and so the journal; the
// teacher's chmod g+w lets the class write the registry. Until that student plays again the
// journal is not the others' to open, and nobody is told; then it takes the new shape, and the
// class's lock moves onto it.
TEST_F(ClassDirectoryTest, AfterTheTeachersChmodTheClassPlaysWithoutANotice) {
  ASSERT_EQ(chown(room_.c_str(), 0, classGid()), 0);
  ASSERT_EQ(chmod(room_.c_str(), 02770), 0);
  writeFileBytes(inRoom("klavo.who"), "");
  ASSERT_EQ(chown(inRoom("klavo.who").c_str(), uid("alice"), classGid()), 0);
  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0644), 0);
  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  EXPECT_EQ(statusOf(inRoom(kJournalName)).st_mode & 0777, 0600u);

  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0664), 0);  // the teacher's mend
  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  EXPECT_FALSE(journalRefused()) << printedText(output());
  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  struct stat journal = statusOf(inRoom(kJournalName));
  EXPECT_EQ(journal.st_mode & 0777, 0660u);
  EXPECT_EQ(journal.st_gid, classGid());
  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  EXPECT_FALSE(journalRefused()) << printedText(output());
  expectRecorded(1, "ALICE", 2);
  expectRecorded(2, "BOB", 2);
}

// A directory whose default ACL lets eve's group write every new file; klavo.who's ACL lets that
// group only read. The journal the players make gives that group nothing. One an older program
// made, which the default ACL let eve write, is not used: an entry eve plants there, which would
// set bob's best score to 9999, is never replayed, and bob is told why; its owner makes it anew.
TEST_F(ClassDirectoryTest, AJournalEntryPlantedThroughADefaultAclIsNeverReplayed) {
  if (!commandInstalled("setfacl")) GTEST_SKIP() << "setfacl is not installed";
  std::string eveGroup = user("eve");
  ASSERT_EQ(chown(room_.c_str(), 0, classGid()), 0);
  ASSERT_EQ(chmod(room_.c_str(), 0775), 0);
  writeFileBytes(inRoom("klavo.who"), "");
  ASSERT_EQ(chown(inRoom("klavo.who").c_str(), 0, classGid()), 0);
  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0664), 0);
  std::string acl = "setfacl -m d:g:" + eveGroup + ":rwx " + shellWord(room_) +
                    " && setfacl -m g:" + eveGroup + ":r " + shellWord(inRoom("klavo.who")) +
                    " 2>/dev/null";
  if (std::system(acl.c_str()) != 0) GTEST_SKIP() << "this file system keeps no ACLs";
  std::string eveWrites = asUser(eveGroup) + " test -w " + shellWord(inRoom(kJournalName));

  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  EXPECT_NE(std::system(eveWrites.c_str()), 0) << "eve may write the journal made";

  // The journal as the default ACL gave it to an older program's journal, and eve's entry in it.
  std::string grant = "setfacl -m g:" + eveGroup + ":rw " + shellWord(inRoom(kJournalName));
  ASSERT_EQ(std::system(grant.c_str()), 0);
  ASSERT_EQ(std::system(eveWrites.c_str()), 0);
  std::string registry = readFileBytes(inRoom("klavo.who"));
  ASSERT_EQ(registry.size(), 2 * kRecordSize);
  JournalEntry entry;
  entry.offset = kRecordSize;
  entry.oldSize = kRecordSize;
  std::memcpy(entry.oldBytes, registry.data() + kRecordSize, kRecordSize);
  PlayerRecord bob = recordAt(registry, 2);
  bob.bestScore = 9999;
  std::string winning = recordBytesOf(bob);
  std::memcpy(entry.newBytes, winning.data(), kRecordSize);
  unsigned char bytes[kJournalEntrySize];
  encodeJournalEntry(entry, bytes);
  writeFileBytes(root_ + "/planted", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  ASSERT_EQ(chmod((root_ + "/planted").c_str(), 0644), 0);
  std::string plant =
      asUser(eveGroup) + " sh -c " +
      shellWord("cat " + shellWord(root_ + "/planted") + " >" + shellWord(inRoom(kJournalName)));
  ASSERT_EQ(std::system(plant.c_str()), 0);

  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  // Only the cells that change are written: the notice's "No" may stand in the row already.
  EXPECT_NE(printedText(output()).find("using klavo.who.jnl: another user can write it"),
            std::string::npos)
      << printedText(output());
  EXPECT_NE(recordInRoom(2).bestScore, 9999);
  EXPECT_EQ(recordInRoom(2).gamesPlayed, 2);
  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  EXPECT_NE(std::system(eveWrites.c_str()), 0) << "eve may write the journal made anew";
  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  EXPECT_FALSE(journalRefused()) << printedText(output());
  EXPECT_NE(recordInRoom(2).bestScore, 9999);
  expectRecorded(2, "BOB", 3);
}

// --- A new registry takes the directory's sharing ---------------------------------------------

struct SharingCase {
  const char* name;
  mode_t room;
  const char* roomOwner;  // a tag, or "" for root with the class's group
  const char* firstUmask;
  mode_t registryMode;
  bool classGroup;                  // the registry's group is the class's
  std::vector<std::string> others;  // who plays after the first, with umask 022
};

void PrintTo(const SharingCase& c, std::ostream* out) {
  *out << c.name;
}

class NewRegistryTest : public ClassDirectoryTest,
                        public testing::WithParamInterface<SharingCase> {};

// Nobody made a file by hand: the first player's run makes klavo.who, and every other player who
// may write the directory plays and is ranked. A directory of the player's own stays the
// player's, as the umask says, and no umask leaves the maker without the use of the registry.
TEST_P(NewRegistryTest, WhoeverMayWriteTheDirectoryPlays) {
  const SharingCase& c = GetParam();
  makeRoom(c.room, c.roomOwner);
  EXPECT_EQ(playAs("alice", c.firstUmask), 0) << fileText("stderr");
  struct stat registry = statusOf(inRoom("klavo.who"));
  EXPECT_EQ(registry.st_mode & 07777, c.registryMode) << std::oct << registry.st_mode;
  EXPECT_EQ(registry.st_uid, uid("alice"));
  if (c.classGroup) {
    EXPECT_EQ(registry.st_gid, classGid());
  }
  EXPECT_EQ(playAs("alice", c.firstUmask), 0) << fileText("stderr");
  std::vector<std::string> players = {"alice"};
  for (const std::string& other : c.others) {
    EXPECT_EQ(playAs(other), 0) << other << ": " << fileText("stderr");
    players.push_back(other);
  }
  expectRecorded(1, "ALICE", 2);
  for (size_t i = 0; i < c.others.size(); ++i) {
    std::string name = c.others[i];
    for (char& letter : name) letter = static_cast<char>(std::toupper(letter));
    expectRecorded(2 + i, name.c_str(), 1);
  }
  EXPECT_TRUE(rankingHolds(players)) << readFileBytes(inRoom("klavo.rnk"));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, NewRegistryTest,
    testing::Values(
        SharingCase{"SetgidGroupDirectory", 02770, "", "022", 0664, true, {"bob", "carol"}},
        SharingCase{"GroupDirectoryWithoutSetgid", 0770, "", "022", 0664, true, {"bob"}},
        SharingCase{"StickyDirectoryOfEveryone", 01777, "", "022", 0666, false, {"bob", "eve"}},
        SharingCase{"FirstStudentWithUmask077", 02770, "", "077", 0660, true, {"bob"}},
        SharingCase{"FirstStudentWithUmask777", 02770, "", "777", 0660, true, {"bob"}},
        SharingCase{"PlayersOwnDirectory", 0755, "alice", "022", 0644, false, {}},
        SharingCase{"PlayersOwnDirectoryWithUmask777", 0755, "alice", "777", 0600, false, {}}),
    [](const testing::TestParamInfo<SharingCase>& info) { return std::string(info.param.name); });

// Three students start at the same moment in an empty class directory: one of them makes the
// registry, the others find it, and all three are recorded once and ranked.
TEST_F(ClassDirectoryTest, ThreeStudentsAtOnceInAnEmptyDirectoryAreAllRanked) {
  makeRoom(02770);
  std::vector<std::string> students = {"alice", "bob", "carol"};
  struct Panes {
    std::vector<Tmux> each;
    ~Panes() {
      for (Tmux& pane : each) stopTmux(pane);
    }
  } all{std::vector<Tmux>(students.size())};
  std::vector<Tmux>& panes = all.each;
  std::string go = path("go");
  for (size_t i = 0; i < students.size(); ++i) {
    std::string tag = students[i];
    std::string command = "cd " + shellWord(room_) + " || exit; umask 022; until [ -e " +
                          shellWord(go) + " ]; do sleep 0.005; done; " + asUser(user(tag)) + " " +
                          shellWord(program_) + " " + tag + " 2>" + shellWord(path(tag + ".err")) +
                          "; echo $? >" + shellWord(path(tag + ".status")) +
                          "; printf 'PROMPT$ '; exec sleep 600";
    ASSERT_TRUE(startTmux(panes[i], dir_, command, 80, 25));
  }
  writeFile("go", "");
  // Typing has begun once the start signal has gone from the game screen.
  for (Tmux& pane : panes) {
    ASSERT_TRUE(waitForPane(pane, "PLAYER'S NAME")) << capturePane(pane);
    ASSERT_TRUE(waitForPaneWithout(pane, "READY !")) << capturePane(pane);
    ASSERT_TRUE(waitForPaneWithout(pane, "GO !!!!")) << capturePane(pane);
  }
  for (Tmux& pane : panes) sendKeys(pane, {"Escape"});
  for (Tmux& pane : panes) ASSERT_TRUE(waitForPane(pane, "Try again? (Y/N)")) << capturePane(pane);
  for (Tmux& pane : panes) typeText(pane, "n");
  for (size_t i = 0; i < panes.size(); ++i) {
    EXPECT_TRUE(waitForPane(panes[i], "PROMPT$")) << capturePane(panes[i]);
    EXPECT_EQ(fileText(students[i] + ".status"), "0\n") << fileText(students[i] + ".err");
  }
  std::string registry = readFileBytes(inRoom("klavo.who"));
  ASSERT_EQ(registry.size(), 3 * kRecordSize);
  for (long number = 1; number <= 3; ++number) EXPECT_EQ(recordInRoom(number).gamesPlayed, 1);
  EXPECT_EQ(statusOf(inRoom("klavo.who")).st_mode & 0777, 0664u);
  EXPECT_TRUE(rankingHolds(students)) << readFileBytes(inRoom("klavo.rnk"));
}

// A player who may not write klavo.who, or the directory where it is to be made, is told on a
// second line who may mend it and how; after the teacher's mend the next student plays.
TEST_F(ClassDirectoryTest, ARefusalSaysWhoMayMendItAndTheMendLetsTheNextStudentPlay) {
  makeRoom(02770);
  EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
  // As an older program made it, with the umask's mode.
  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0644), 0);
  std::string alice = user("alice"), registry = inRoom("klavo.who");
  startAs("bob", "bob", "022");
  EXPECT_EQ(exitStatus(), 1);
  EXPECT_NE(fileText("stderr").find("cannot open klavo.who: Permission denied (ERR=70)"),
            std::string::npos)
      << fileText("stderr");
  EXPECT_EQ(adviceLine(), "klavo.who in " + room_ + " belongs to " + alice + " and only " + alice +
                              " may write it: ask " + alice +
                              " or an administrator to run chmod g+w " + registry);
  expectRecorded(1, "ALICE", 1);
  EXPECT_EQ(readFileBytes(registry).size(), kRecordSize) << "bob was entered";

  ASSERT_EQ(std::system(("chmod g+w " + shellWord(registry)).c_str()), 0);
  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  expectRecorded(2, "BOB", 1);
  EXPECT_TRUE(rankingHolds({"alice", "bob"})) << readFileBytes(inRoom("klavo.rnk"));

  struct Case {
    const char* what;
    mode_t room;
    const char* roomOwner;
    const char* player;
    std::string advice;
  } cases[] = {
      {"a registry in a student's own directory", 0755, "alice", "bob",
       "klavo.who in " + room_ + " belongs to " + alice + " and only " + alice +
           " may write it: ask " + alice + " or an administrator to run chmod a+w " + registry},
      {"a directory nobody but root may write", 0755, "", "alice",
       "you may not write in " + room_ +
           ", so klavo.who cannot be made there: it belongs to "
           "root and only root may write in it; ask an administrator to run chmod g+w " +
           room_ + ", or play in a directory of your own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeRoom(c.room, c.roomOwner);
    if (std::string(c.roomOwner) == "alice") {
      EXPECT_EQ(playAs("alice"), 0) << fileText("stderr");
    }
    startAs(c.player, c.player, "022");
    EXPECT_EQ(exitStatus(), 1);
    EXPECT_NE(fileText("stderr").find("cannot open klavo.who: Permission denied (ERR=70)"),
              std::string::npos)
        << fileText("stderr");
    EXPECT_EQ(adviceLine(), c.advice);
  }
}

// --- A name is opened once ----------------------------------------------------------------------

struct SwapCase {
  const char* name;  // the file the program opens through root's link
  mode_t room;
  const char* roomOwner;  // who may rename the room's entries: the attacker owns a sticky room
};

void PrintTo(const SwapCase& c, std::ostream* out) {
  *out << c.name;
}

class LinkSwapTest : public ClassDirectoryTest, public testing::WithParamInterface<SwapCase> {};

// Root links a file of the room to the class's own, and bob, who may rename the room's entries,
// exchanges that link with one of his own to alice's private file at the instant between the
// program's look at the link and its open, and back once the open is done, at every open. The
// program opens what it judged: alice's file is never written, nor shown in the ranking.
TEST_P(LinkSwapTest, AnEntrySwappedBetweenTheLookAndTheOpenChangesNothing) {
  const SwapCase& c = GetParam();
  makeRoom(c.room, c.roomOwner);
  std::string secret = root_ + "/alice-private", classFile = root_ + "/class-file";
  writeFileBytes(secret, "alice's own secret\r\n");
  ASSERT_EQ(chown(secret.c_str(), uid("alice"), uid("alice")), 0);
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  writeFileBytes(classFile, "");
  ASSERT_EQ(chmod(classFile.c_str(), 0666), 0);
  ASSERT_EQ(symlink(classFile.c_str(), inRoom(c.name).c_str()), 0);
  std::string name = c.name;
  ASSERT_EQ(runAs("bob", [&] { return symlink(secret.c_str(), "bobs-link") == 0 ? 0 : 1; }), 0);
  auto exchange = [&] {
    return runAs("bob", [&] {
      return renameat2(AT_FDCWD, "bobs-link", AT_FDCWD, name.c_str(), RENAME_EXCHANGE) == 0 ? 0 : 1;
    });
  };

  ShimChannel channel;
  ASSERT_TRUE(openShimChannel(channel, root_));
  std::atomic<bool> done{false};
  std::atomic<int> swaps{0}, failures{0};
  std::thread attacker([&] {
    while (!done) {
      std::string stop = nextShimStop(channel, 0.1);
      if (stop.empty()) continue;
      if (exchange() != 0) ++failures;
      if (stop.rfind("looked", 0) == 0) ++swaps;
      letShimGoOn(channel);
    }
  });
  stopTmux(tmux_);
  PaneSetup setup;
  setup.prefix = asUser(user("alice")) + " " + fileShimWords(channel, "KLAVO_SHIM_NAME=" + name);
  setup.before = "umask 022";
  setup.workDir = room_;
  setup.program = program_;
  start("alice", setup);
  waitForTyping();
  endGameAndDecline();
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  done = true;
  attacker.join();
  closeShimChannel(channel);

  EXPECT_GT(swaps, 0) << "the program never stopped between a look and an open";
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(readFileBytes(secret), "alice's own secret\r\n");
  EXPECT_EQ(readFileBytes(inRoom("klavo.rnk")).find("secret"), std::string::npos);
  std::string written = readFileBytes(classFile);
  if (name == "klavo.who") {
    EXPECT_EQ(recordAt(written, 1).gamesPlayed, 1);
  } else {
    EXPECT_NE(written.find("ALICE"), std::string::npos) << written;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Opens, LinkSwapTest,
    testing::Values(SwapCase{"klavo.who", 02770, ""},
                    // Copied in place: only the sticky room's owner may rename over root's link.
                    SwapCase{"klavo.rnk", 01777, "bob"}),
    [](const testing::TestParamInfo<SwapCase>& info) {
      return std::string(info.param.name) == "klavo.who" ? "Registry" : "RankingInPlace";
    });

// --- New files nobody can guess -----------------------------------------------------------------

// The pid of the program that runs as path.
int pidOfProgram(const std::string& path) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(entry.path() / "exe", error) == path) return std::atoi(name.c_str());
  }
  return 0;
}

class GuessedNamesTest : public ClassDirectoryTest, public testing::WithParamInterface<bool> {};

// Carol, a classmate, makes the names of new files that follow from bob's pid in a sticky
// directory before his ranking is written, and more: the ranking is written anyway, with unnamed
// new files or, on a file system without them, under a name nobody can guess.
TEST_P(GuessedNamesTest, NamesMadeFirstByAClassmateStopNoRanking) {
  bool unnamedFiles = GetParam();
  // Sticky: bob may not remove them.
  makeRoom(01777);
  writeFileBytes(inRoom("klavo.who"), recordBytes({.name = "ALICE", .gamesPlayed = 1}));
  ASSERT_EQ(chmod(inRoom("klavo.who").c_str(), 0666), 0);
  PaneSetup setup;
  setup.prefix =
      asUser(user("bob")) +
      (unnamedFiles ? std::string()
                    : " env KLAVO_SHIM_NO_TMPFILE=1 LD_PRELOAD=" + shellWord(sharedFileShim()) +
                          " ASAN_OPTIONS=verify_asan_link_order=0");
  setup.before = "umask 022";
  setup.workDir = room_;
  setup.program = program_;
  start("bob", setup);
  waitForTyping();
  sendKeys(tmux_, {"Escape"});
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)")) << capturePane(tmux_);
  int pid = pidOfProgram(program_);
  ASSERT_GT(pid, 0);
  std::string host = fileHostName();
  std::vector<std::string> taken;
  for (const char* name : {"klavo.rnk", "klavo.lis"})
    for (int n = 0; n < 200; ++n)
      taken.push_back(std::string(name) + "." + host + "." + std::to_string(pid) + "-" +
                      std::to_string(n) + ".new");
  ASSERT_EQ(runAs("carol",
                  [&] {
                    for (const std::string& name : taken)
                      if (symlink("/dev/null", name.c_str()) != 0) return 1;
                    return 0;
                  }),
            0);
  typeText(tmux_, "n");
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
  EXPECT_TRUE(rankingHolds({"alice", "bob"})) << readFileBytes(inRoom("klavo.rnk"));
  // Carol's are all there, and none of bob's stays.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(room_))
    if (entry.path().extension() == ".new") left.insert(entry.path().filename());
  EXPECT_EQ(left, std::set<std::string>(taken.begin(), taken.end()));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, GuessedNamesTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "UnnamedFiles" : "NoUnnamedFiles");
                         });

// --- A copy in place that a kill cannot mix -----------------------------------------------------

class KilledCopyTest : public ClassDirectoryTest, public testing::WithParamInterface<bool> {};

// Bob's ranking of 60,000 players is copied in place over alice's, in a sticky directory, or over
// the teacher's in a directory the class may not write (made in memory there). Killed before
// the emptying, after it, and one and two blocks into the copy, the file holds the old ranking,
// nothing, or the first part of the new, and no new file is left in the directory; the next run
// writes it whole.
TEST_P(KilledCopyTest, KilledAnywhereInTheCopyTheRankingIsNeverOldAndNewTogether) {
  bool sticky = GetParam();
  std::string players;
  for (int i = 0; i < 60000; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "P%05d", i);
    players += recordBytes({.name = name, .gamesPlayed = 1, .totalHits = i % 300});
  }
  std::string earlier;
  while (earlier.size() < (5u << 20)) earlier += "AN OLD RANKING'S LINE, LONGER THAN THE NEW\r\n";
  enum Expect { kOld, kNothing, kPart };
  struct Point {
    int change;  // of the file: 1 the room asked for, 2 the emptying, 3 the room again, 4 on
    Expect expect;
  } points[] = {{2, kOld}, {4, kNothing}, {5, kPart}, {6, kPart}};
  for (const Point& point : points) {
    SCOPED_TRACE("killed before change " + std::to_string(point.change));
    makeRoom(sticky ? 01777 : 0755);
    writeFileBytes(inRoom("klavo.who"), players);
    writeFileBytes(inRoom("klavo.rnk"), earlier);
    for (const char* name : {"klavo.who", "klavo.rnk"}) {
      uid_t owner = sticky && std::string(name) == "klavo.rnk" ? uid("alice") : 0;
      ASSERT_EQ(chown(inRoom(name).c_str(), owner, classGid()), 0);
      ASSERT_EQ(chmod(inRoom(name).c_str(), 0666), 0);
    }
    ShimChannel channel;
    fs::remove(root_ + "/shim.told");
    fs::remove(root_ + "/shim.go");
    ASSERT_TRUE(openShimChannel(channel, root_));
    stopTmux(tmux_);
    PaneSetup setup;
    setup.prefix = asUser(user("bob")) + " " +
                   fileShimWords(channel, "KLAVO_SHIM_NAME=klavo.rnk KLAVO_SHIM_HOLD_AT=" +
                                              std::to_string(point.change));
    setup.workDir = room_;
    setup.program = program_;
    start("bob", setup);
    waitForTyping();
    endGameAndDecline();
    std::string stop = nextShimStop(channel, 60);
    ASSERT_EQ(stop.rfind("held", 0), 0u) << stop << capturePane(tmux_);
    ASSERT_EQ(kill(shimStopPid(stop), SIGKILL), 0);
    EXPECT_EQ(exitStatus(), 128 + SIGKILL);
    closeShimChannel(channel);

    std::string after = readFileBytes(inRoom("klavo.rnk"));
    bool old = after == earlier, nothing = after.empty();
    bool part = !nothing && after.find("AN OLD RANKING") == std::string::npos &&
                after.rfind("**** KLAVOR-STADIA 1.40  / RANKING: ", 0) == 0 &&
                after.find('\0') == std::string::npos;
    EXPECT_TRUE(old || nothing || part) << after.size() << " bytes: " << after.substr(0, 80);
    EXPECT_EQ(point.expect == kOld, old);
    EXPECT_EQ(point.expect == kNothing, nothing);
    EXPECT_EQ(point.expect == kPart, part);
    for (const auto& entry : fs::directory_iterator(room_)) {
      std::string name = entry.path().filename();
      EXPECT_TRUE(name == "klavo.who" || name == "klavo.rnk" || name == kJournalName) << name;
    }
  }
  EXPECT_EQ(playAs("bob"), 0) << fileText("stderr");
  std::string whole = readFileBytes(inRoom("klavo.rnk"));
  EXPECT_EQ(whole.find("AN OLD RANKING"), std::string::npos);
  size_t lines = 0;
  for (char byte : whole) lines += byte == '\n';
  EXPECT_EQ(lines, 4u + 60000u + 1u);  // bob too
}

INSTANTIATE_TEST_SUITE_P(Directories, KilledCopyTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Sticky" : "NotWritable");
                         });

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
