#include "records/filecall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "records/playerlist.h"
#include "records/ranking.h"
#include "records/registry.h"
#include "testing/fake_disk.h"
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

using SharedDirectoryDeathTest = RecordsTest;

constexpr uid_t kOtherUser = 65534;  // nobody

bool signIn(Records& records, const char* name, Registry* registry, std::string* err) {
  *registry = signedIn(records, name);
  return lookupPlayer(*registry, err);
}

bool signIn(Records& records, const char* name, std::string* err) {
  Registry registry;
  return signIn(records, name, &registry, err);
}

bool playGame(Records& records, const char* name, std::string* err) {
  Registry registry;
  return signIn(records, name, &registry, err) && startGameRecord(registry, "1996-07-31", err) &&
         recordGameResult(registry, 50, 10, 40, err);
}

// A link of another user: only root can make one here, so the test is skipped for others.
bool plantLink(const char* target, const char* name, uid_t owner) {
  return symlink(target, name) == 0 && lchown(name, owner, static_cast<gid_t>(-1)) == 0;
}

// TARO signs in and the ranking is written.
bool rank(Records& records, std::string* err) {
  Registry registry;
  Ranking ranking;
  return signIn(records, "TARO", &registry, err) &&
         writeRankingFile(registry, "1996-07-31", "10:00:00", &ranking, err);
}

bool exists(const char* name) {
  struct stat status;
  return lstat(name, &status) == 0;
}

TEST_F(SharedDirectoryDeathTest, APlayersOwnLinkIsFollowedWithoutCreatingThroughIt) {
  writeFileBytes("registry.bin", recordBytes({.name = "TARO", .gamesPlayed = 3}));
  ASSERT_EQ(symlink("registry.bin", "klavo.who"), 0);
  ASSERT_TRUE(playGame(records_, "TARO", &err_)) << err_;
  EXPECT_EQ(recordAt(readFileBytes("registry.bin"), 1).gamesPlayed, 4);
  struct stat status;
  ASSERT_EQ(lstat("klavo.who", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));

  // A dangling link of the player's own is reported, not made into a file at its target.
  ASSERT_EQ(unlink("klavo.who"), 0);
  ASSERT_EQ(symlink("missing.bin", "klavo.who"), 0);
  EXPECT_TRUE(failedWith(signIn(records_, "TARO", &err_), err_,
                         "cannot open klavo.who: No such file or directory \\(ERR=57\\)"));
  EXPECT_FALSE(exists("missing.bin"));
}

// The directory's owner is no exception: a link of theirs would make the player write into a
// file of the player's own, which the owner could not write.
TEST_F(SharedDirectoryDeathTest, AnotherUsersLinkIsRefusedAndItsTargetLeftAlone) {
  writeFileBytes("profile", "keep me\n");
  struct Case {
    const char* target;
    bool directoryOwner;  // the link's owner owns the directory too
    const char* report;
  } cases[] = {
      {"profile", false,
       "cannot open klavo.who: it is a symbolic link of another user, not followed \\(ERR=70\\)"},
      {"created-by-the-victim", false, "\\(ERR=70\\)"},  // dangling: nothing is created
      {"profile", true,
       "cannot open klavo.who: it is a symbolic link of another user, not followed \\(ERR=70\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (!plantLink(c.target, "klavo.who", kOtherUser)) GTEST_SKIP() << "cannot give a link away";
    if (c.directoryOwner && chown(".", kOtherUser, static_cast<gid_t>(-1)) != 0)
      GTEST_SKIP() << "cannot give the directory away";
    EXPECT_TRUE(failedWith(playGame(records_, "TARO", &err_), err_, c.report));
    EXPECT_EQ(readFileBytes("profile"), "keep me\n");
    EXPECT_FALSE(exists("created-by-the-victim"));
    ASSERT_EQ(unlink("klavo.who"), 0);
    ASSERT_EQ(chown(".", geteuid(), static_cast<gid_t>(-1)), 0);
  }
}

TEST_F(SharedDirectoryDeathTest, RootsLinkIsFollowed) {
  writeFileBytes("registry.bin", recordBytes({.name = "TARO", .gamesPlayed = 3}));
  if (!plantLink("registry.bin", "klavo.who", 0)) GTEST_SKIP() << "cannot give a link to root";
  // As another player, whom root's link serves as it serves root.
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(".", 0777), 0);
    ASSERT_EQ(chmod("registry.bin", 0666), 0);
  }
  {
    ActingAs player(geteuid() == 0 ? kOtherUser : geteuid());
    ASSERT_TRUE(player.ok);
    EXPECT_TRUE(playGame(records_, "TARO", &err_)) << err_;
  }
  EXPECT_EQ(recordAt(readFileBytes("registry.bin"), 1).gamesPlayed, 4);
}

// A second name for klavo.who may lead to a file of the player's own: where others may write the
// directory, nothing is read or written through it. In a directory of the player's alone, every
// name is the player's.
TEST_F(SharedDirectoryDeathTest, ARegistryUnderTwoNamesIsUsedOnlyInThePlayersOwnDirectory) {
  writeFileBytes("private", recordBytes({.name = "TARO", .gamesPlayed = 3}));
  ASSERT_EQ(link("private", "klavo.who"), 0);
  ASSERT_EQ(chmod(".", 0700), 0);
  ASSERT_TRUE(playGame(records_, "TARO", &err_)) << err_;
  EXPECT_EQ(recordAt(readFileBytes("private"), 1).gamesPlayed, 4);

  std::string before = readFileBytes("private");
  for (mode_t shared : {0770, 0707, 01777}) {
    SCOPED_TRACE(shared);
    ASSERT_EQ(chmod(".", shared), 0);
    EXPECT_TRUE(failedWith(signIn(records_, "TARO", &err_), err_,
                           "cannot open klavo.who: it has 2 hard links, one of which another "
                           "user may have made \\(ERR=70\\)"));
    EXPECT_EQ(readFileBytes("private"), before);
  }
  ASSERT_EQ(chmod(".", 0700), 0);
}

// A registry made where none was has the shape its directory gives, with unnamed files and on a
// file system without them (the seam refuses the unnamed file's open).
TEST_F(SharedDirectoryDeathTest, ANewRegistryTakesItsDirectorysSharingWithOrWithoutUnnamedFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the directory a group";
  constexpr gid_t kClass = 4242;
  struct Case {
    mode_t directory, umask, mode;
    gid_t group;
  } cases[] = {
      {02770, 022, 0664, kClass}, {0770, 077, 0660, kClass}, {01777, 077, 0666, 0},
      {0755, 0777, 0600, 0},      {0700, 022, 0644, 0},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.directory) + (unnamed ? " with unnamed files" : " without"));
      ASSERT_EQ(chown(".", 0, c.group), 0);
      ASSERT_EQ(chmod(".", c.directory), 0);
      mode_t before = umask(c.umask);
      FakeDisk disk;
      Records records{&disk};
      if (!unnamed) disk.fault = {DiskCall::open, EOPNOTSUPP, 1};  // after the look at the name
      EXPECT_TRUE(signIn(records, "TARO", &err_)) << err_;
      umask(before);
      struct stat status;
      ASSERT_EQ(stat("klavo.who", &status), 0);
      EXPECT_EQ(status.st_mode & 07777, c.mode) << std::oct << status.st_mode;
      EXPECT_EQ(status.st_gid, c.group);
      ASSERT_EQ(unlink("klavo.who"), 0);
    }
  }
  ASSERT_EQ(chmod(".", 0700), 0);
}

// A FIFO would hold the open for ever, so every case runs under an alarm that fails it.
TEST_F(SharedDirectoryDeathTest, AnythingButARegularFileEndsTheProgramAtOnce) {
  struct Case {
    const char* name;
    mode_t kind;
    bool (*operation)(Records& records, std::string* err);
    const char* report;
  } cases[] = {
      {"klavo.who", S_IFIFO, [](Records& r, std::string* err) { return signIn(r, "TARO", err); },
       "cannot open klavo.who: it is a FIFO, not a regular file \\(ERR=57\\)"},
      {"klavo.who", S_IFDIR, [](Records& r, std::string* err) { return signIn(r, "TARO", err); },
       "cannot open klavo.who: it is a directory, not a regular file \\(ERR=57\\)"},
      {"klavo.who", S_IFCHR, [](Records& r, std::string* err) { return signIn(r, "TARO", err); },
       "cannot open klavo.who: it is a device, not a regular file \\(ERR=57\\)"},
      {"klavo.who.jnl", S_IFIFO,
       [](Records& r, std::string* err) { return playGame(r, "TARO", err); },
       "cannot open klavo.who.jnl: it is a FIFO, not a regular file \\(ERR=57\\)"},
      {"klavo.lis", S_IFIFO, [](Records& r, std::string* err) { return exportPlayerList(r, err); },
       "cannot replace klavo.lis: it is not a regular file \\(ERR=57\\)"},
      {"klavo.rnk", S_IFIFO, [](Records& r, std::string* err) { return rank(r, err); },
       "cannot replace klavo.rnk: it is not a regular file \\(ERR=57\\)"},
      {"klavo.rnk", S_IFDIR, [](Records& r, std::string* err) { return rank(r, err); },
       "cannot replace klavo.rnk: it is a directory \\(ERR=57\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int made = c.kind == S_IFDIR ? mkdir(c.name, 0755)
               : c.kind == S_IFIFO
                   ? mkfifo(c.name, 0666)
                   : mknod(c.name, S_IFCHR | 0666, makedev(1, 3));  // another /dev/null
    if (made != 0) continue;  // no devices without the right to make them
    alarm(5);
    EXPECT_TRUE(failedWith(c.operation(records_, &err_), err_, c.report));
    alarm(0);
    struct stat status;
    ASSERT_EQ(lstat(c.name, &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, c.kind) << "replaced";
    EXPECT_EQ(c.kind == S_IFDIR ? rmdir(c.name) : unlink(c.name), 0);
  }
}

}  // namespace
