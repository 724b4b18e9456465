/*
 * Checks the two trust rules on stat structures built by hand, so that owners, groups and modes
 * can be combined without creating files or users. The membership test asks the system's own user
 * database instead, and the shape test works on real files, since shapeLikeRegistry needs a
 * descriptor whose group and mode it can change.
 */
#include "records/trust.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

constexpr uid_t kPlayer = 1001, kTeacher = 1002, kClassmate = 1003;
constexpr gid_t kClass = 500, kPlayersOwn = 1001;

// The regular-file bit is needed because journalTrusted refuses other kinds before it looks at
// anything else.
struct stat fileOf(uid_t owner, gid_t group, mode_t mode, nlink_t links = 1) {
  struct stat status {};
  status.st_uid = owner;
  status.st_gid = group;
  status.st_mode = S_IFREG | mode;
  status.st_nlink = links;
  return status;
}

struct stat directoryOf(uid_t owner, mode_t mode) {
  struct stat status = fileOf(owner, 0, 0);
  // Replaces the whole mode, type included, and leaves the link count at 1. The directory case of
  // the journal test is therefore refused for its type and not for its links.
  status.st_mode = S_IFDIR | mode;
  return status;
}

// Each case names one reason to trust or refuse. The case with two names uses a registry of mode
// 0666 on purpose: everyone may write that registry, which would otherwise settle the matter, so
// it shows that the link count is checked first.
TEST(JournalTrustTest, EveryoneWhoCanWriteTheJournalCanWriteTheRegistry) {
  struct Case {
    const char* what;
    struct stat journal, registry;
    bool ownerInGroup, trusted;
  } cases[] = {
      // Whom the owner's right to write serves.
      {"the player's own", fileOf(kPlayer, kPlayersOwn, 0644), fileOf(kTeacher, kClass, 0644),
       false, true},
      {"the registry owner's", fileOf(kTeacher, kClass, 0644), fileOf(kTeacher, kClass, 0644),
       false, true},
      {"root's", fileOf(0, 0, 0644), fileOf(kTeacher, kClass, 0644), false, true},
      {"planted by a classmate who cannot write the registry", fileOf(kClassmate, kClass, 0644),
       fileOf(kPlayer, kPlayersOwn, 0644), false, false},
      {"a member of the registry's writing group", fileOf(kClassmate, kClass, 0664),
       fileOf(kTeacher, kClass, 0664), true, true},
      {"not a member of it", fileOf(kClassmate, kClass, 0664), fileOf(kTeacher, kClass, 0664),
       false, false},
      {"a member of a group that may only read the registry", fileOf(kClassmate, kClass, 0644),
       fileOf(kTeacher, kClass, 0644), true, false},
      {"anyone's, when everyone may write the registry", fileOf(kClassmate, kClassmate, 0666),
       fileOf(kPlayer, kPlayersOwn, 0666), false, true},
      // The group's and everyone's right to write.
      {"group-writable with the registry's writing group", fileOf(kPlayer, kClass, 0660),
       fileOf(kTeacher, kClass, 0660), false, true},
      {"group-writable with another group", fileOf(kPlayer, kPlayersOwn, 0664),
       fileOf(kTeacher, kClass, 0664), false, false},
      {"group-writable where the registry's group may only read", fileOf(kPlayer, kClass, 0664),
       fileOf(kTeacher, kClass, 0644), false, false},
      {"writable by everyone, the registry not", fileOf(kPlayer, kClass, 0666),
       fileOf(kTeacher, kClass, 0664), false, false},
      {"the registry owner's, writable by everyone", fileOf(kTeacher, kClass, 0646),
       fileOf(kTeacher, kClass, 0644), false, false},
      // Other names and other kinds.
      {"the player's own under two names", fileOf(kPlayer, kPlayersOwn, 0600, 2),
       fileOf(kPlayer, kPlayersOwn, 0666), false, false},
      {"a directory", directoryOf(kPlayer, 0700), fileOf(kPlayer, kPlayersOwn, 0644), false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(journalTrusted(c.journal, c.registry, kPlayer, c.ownerInGroup), c.trusted) << c.what;
}

// The file is the player's own throughout; with two links the answer rests on the directory's
// owner and write bits. Mode 01777 is refused even in root's directory, because the sticky bit
// does not stop others from adding names.
TEST(HardLinkTrustTest, ASecondNameCountsOnlyWhereNobodyElseCouldHaveMadeIt) {
  struct Case {
    const char* what;
    nlink_t links;
    uid_t directoryOwner;
    mode_t directoryMode;
    bool trusted;
  } cases[] = {
      {"one name anywhere", 1, kClassmate, 01777, true},
      {"two names in the player's own directory", 2, kPlayer, 0755, true},
      {"two names in root's", 2, 0, 0755, true},
      {"two names in a directory the group may write", 2, kPlayer, 0775, false},
      {"two names in a sticky directory", 2, 0, 01777, false},
      {"two names in another user's directory", 2, kClassmate, 0755, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hardLinksTrusted(fileOf(kPlayer, kPlayersOwn, 0644, c.links),
                               directoryOf(c.directoryOwner, c.directoryMode), kPlayer),
              c.trusted)
        << c.what;
}

TEST(UserInGroupTest, FindsTheUsersOwnGroupAndNoOther) {
  EXPECT_TRUE(userInGroup(0, 0));               // root's own group
  EXPECT_FALSE(userInGroup(0, 65534 + 12345));  // a group nobody has
  // No passwd entry is found, so the answer is false before any group list is read.
  EXPECT_FALSE(userInGroup(4000000000u, 0));    // a user the system does not know
}

using ShapeTest = RecordsTest;

// A new file of the program's may be written by whoever may write the registry, and by nobody
// else, whatever the umask.
TEST_F(ShapeTest, ANewFileTakesTheRegistrysGroupAndModeAndKeepsItsOwnersUse) {
  // Mode 0444 becomes 0644 because the owner always keeps read and write. A umask of 077 must not
  // narrow 0666, which holds because fchmod, unlike open, ignores the umask.
  struct Case {
    mode_t registry, umask, file;
  } cases[] = {
      {0664, 022, 0664},
      {0666, 077, 0666},
      {0640, 0, 0640},
      {0444, 022, 0644},
  };
  for (const Case& c : cases) {
    writeFileBytes("registry", "");
    writeFileBytes("new", "");
    ASSERT_EQ(chmod("registry", c.registry), 0);
    // Starting from 0600, any right for the group or others in the result must have come from
    // shapeLikeRegistry.
    ASSERT_EQ(chmod("new", 0600), 0);
    // Only root can count on giving a file to an arbitrary group. As root the registry gets a
    // group of its own here, so that the group change is put to the test too.
    if (geteuid() == 0) {
      ASSERT_EQ(chown("registry", 0, 65534), 0);
    }
    // The umask belongs to the whole process, so the old one is kept and put back before the
    // checks.
    mode_t before = umask(c.umask);
    struct stat registry, made;
    ASSERT_EQ(stat("registry", &registry), 0);
    int fd = open("new", O_RDWR);
    shapeLikeRegistry(fd, registry);
    ASSERT_EQ(fstat(fd, &made), 0);
    close(fd);
    umask(before);
    EXPECT_EQ(made.st_mode & 0777, c.file) << std::oct << c.registry;
    EXPECT_EQ(made.st_gid, registry.st_gid);
  }
}

}  // namespace
