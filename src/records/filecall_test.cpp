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
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

using SharedDirectoryDeathTest = RecordsTest;

constexpr uid_t kOtherUser = 65534;  // nobody

Registry signIn(const char* name) {
  Registry registry;
  std::memset(registry.current.name, ' ', 8);
  std::memcpy(registry.current.name, name, std::strlen(name));
  lookupPlayer(registry);
  return registry;
}

void playGame(const char* name) {
  Registry registry = signIn(name);
  startGameRecord(registry, "1996-07-31");
  recordGameResult(registry, 50, 10, 40);
}

// A link of another user: only root can make one here, so the test is skipped for others.
bool plantLink(const char* target, const char* name, uid_t owner) {
  return symlink(target, name) == 0 && lchown(name, owner, static_cast<gid_t>(-1)) == 0;
}

bool exists(const char* name) {
  struct stat status;
  return lstat(name, &status) == 0;
}

TEST_F(SharedDirectoryDeathTest, APlayersOwnLinkIsFollowedWithoutCreatingThroughIt) {
  writeFileBytes("registry.bin", recordBytes({.name = "TARO", .gamesPlayed = 3}));
  ASSERT_EQ(symlink("registry.bin", "klavo.who"), 0);
  playGame("TARO");
  EXPECT_EQ(recordAt(readFileBytes("registry.bin"), 1).gamesPlayed, 4);
  struct stat status;
  ASSERT_EQ(lstat("klavo.who", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));

  // A dangling link of the player's own is reported, not made into a file at its target.
  ASSERT_EQ(unlink("klavo.who"), 0);
  ASSERT_EQ(symlink("missing.bin", "klavo.who"), 0);
  EXPECT_EXIT(signIn("TARO"), testing::ExitedWithCode(1),
              "cannot open klavo.who: No such file or directory \\(ERR=57\\)");
  EXPECT_FALSE(exists("missing.bin"));
}

TEST_F(SharedDirectoryDeathTest, AnotherUsersLinkIsRefusedAndItsTargetLeftAlone) {
  writeFileBytes("profile", "keep me\n");
  struct Case {
    const char* link;
    const char* target;
    const char* report;
  } cases[] = {
      {"klavo.who", "profile",
       "cannot open klavo.who: it is a symbolic link of another user, not followed \\(ERR=70\\)"},
      {"klavo.who", "created-by-the-victim", "\\(ERR=70\\)"},  // dangling: nothing is created
      {"klavo.who.jnl", "profile",
       "cannot open klavo.who.jnl: it is a symbolic link of another user, not followed "
       "\\(ERR=70\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    if (!plantLink(c.target, c.link, kOtherUser)) GTEST_SKIP() << "cannot give a link away";
    EXPECT_EXIT(playGame("TARO"), testing::ExitedWithCode(1), c.report);
    EXPECT_EQ(readFileBytes("profile"), "keep me\n");
    EXPECT_FALSE(exists("created-by-the-victim"));
    ASSERT_EQ(unlink(c.link), 0);
  }
}

TEST_F(SharedDirectoryDeathTest, TheDirectoryOwnersLinkIsFollowed) {
  writeFileBytes("registry.bin", recordBytes({.name = "TARO", .gamesPlayed = 3}));
  if (!plantLink("registry.bin", "klavo.who", kOtherUser) ||
      chown(".", kOtherUser, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "cannot give a link and the directory away";
  playGame("TARO");
  EXPECT_EQ(recordAt(readFileBytes("registry.bin"), 1).gamesPlayed, 4);
}

// A FIFO would hold the open for ever, so every case runs under an alarm that fails it.
TEST_F(SharedDirectoryDeathTest, AnythingButARegularFileEndsTheProgramAtOnce) {
  struct Case {
    const char* name;
    mode_t kind;
    void (*operation)();
    const char* report;
  } cases[] = {
      {"klavo.who", S_IFIFO, [] { signIn("TARO"); },
       "cannot open klavo.who: it is a FIFO, not a regular file \\(ERR=57\\)"},
      {"klavo.who", S_IFDIR, [] { signIn("TARO"); },
       "cannot open klavo.who: Is a directory \\(ERR=57\\)"},  // the system says so itself
      {"klavo.who", S_IFCHR, [] { signIn("TARO"); },
       "cannot open klavo.who: it is a device, not a regular file \\(ERR=57\\)"},
      {"klavo.who.jnl", S_IFIFO, [] { playGame("TARO"); },
       "cannot open klavo.who.jnl: it is a FIFO, not a regular file \\(ERR=57\\)"},
      {"klavo.lis", S_IFIFO, [] { exportPlayerList(nullptr); },
       "cannot replace klavo.lis: it is not a regular file \\(ERR=57\\)"},
      {"klavo.rnk", S_IFIFO, [] { writeRankingFile(signIn("TARO"), "1996-07-31", "10:00:00"); },
       "cannot replace klavo.rnk: it is not a regular file \\(ERR=57\\)"},
      {"klavo.rnk", S_IFDIR, [] { writeRankingFile(signIn("TARO"), "1996-07-31", "10:00:00"); },
       "cannot replace klavo.rnk: it is a directory \\(ERR=57\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int made = c.kind == S_IFDIR ? mkdir(c.name, 0755)
               : c.kind == S_IFIFO
                   ? mkfifo(c.name, 0666)
                   : mknod(c.name, S_IFCHR | 0666, makedev(1, 3));  // another /dev/null
    if (made != 0) continue;  // no devices without the right to make them
    EXPECT_EXIT(
        {
          alarm(5);
          c.operation();
        },
        testing::ExitedWithCode(1), c.report);
    struct stat status;
    ASSERT_EQ(lstat(c.name, &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, c.kind) << "replaced";
    EXPECT_EQ(c.kind == S_IFDIR ? rmdir(c.name) : unlink(c.name), 0);
  }
}

}  // namespace
