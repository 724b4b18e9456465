/*
 * Holds the rules for trusting, locking and shaping the journal to tables of made-up owners,
 * groups, modes and ACL entries, so those cases need no file and no real account. Small builders
 * turn the numbers into the stat and FileAccess values the rules take, and GroupFacts says who
 * belongs to the class. The shape test hands its result on to journalTrusted and lockOnJournal,
 * which ties the three rules together. Only the last two tests reach the system: one looks up real
 * users, the other shapes real files.
 */
#include "records/trust.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "records/access.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

constexpr uid_t kPlayer = 1001, kTeacher = 1002, kClassmate = 1003;
// Users and groups are numbered apart, so 1001 is both the player and the player's own group. Some
// cases pass kTeacher or kClassmate as a group in the same way.
constexpr gid_t kClass = 500, kPlayersOwn = 1001;

struct stat fileOf(uid_t owner, gid_t group, mode_t mode, nlink_t links = 1) {
  // Zeroed first, so that the fields no case sets do not vary from run to run.
  struct stat status {};
  status.st_uid = owner;
  status.st_gid = group;
  // The file's type shares st_mode with its permissions, so callers pass the bits alone, 0644 say.
  status.st_mode = S_IFREG | mode;
  status.st_nlink = links;
  return status;
}

struct stat directoryOf(uid_t owner, mode_t mode) {
  struct stat status = fileOf(owner, 0, 0);
  // Replaces the mode whole: adding S_IFDIR to what fileOf set would mix the bits of two file
  // types.
  status.st_mode = S_IFDIR | mode;
  return status;
}

FileAccess accessOf(uid_t owner, gid_t group, mode_t mode, nlink_t links = 1) {
  return accessOfMode(fileOf(owner, group, mode, links));
}

// The same with ACL entries: named users and groups, and the mask.
FileAccess withAcl(FileAccess access, std::vector<NamedEntry> named, int mask) {
  access.named = std::move(named);
  // The mask bounds the named entries and the owning group, but not the owner or everyone else: an
  // entry of 6 under a mask of 4 may only read.
  access.mask = mask;
  return access;
}

// perm is one digit of a mode: 6 reads and writes, 4 only reads.
NamedEntry user(uid_t id, int perm) {
  return {false, id, perm};
}
NamedEntry group(gid_t id, int perm) {
  // The flag tells a group from a user, which the number alone cannot.
  return {true, id, perm};
}

// Each right to write the journal has to be matched by one to write the registry. A classmate's
// journal of mode 0664 beside the teacher's registry of the same mode and group passes while the
// classmate is in the class; outside it the classmate could still write as the journal's owner,
// and it fails.
TEST(JournalTrustTest, EveryoneWhoCanWriteTheJournalCanWriteTheRegistry) {
  struct Case {
    const char* what;
    FileAccess journal, registry;
    // ownerInGroup puts the journal's owner, and the classmate too, into kClass.
    bool ownerInGroup, trusted;
  } cases[] = {
      // Whom the owner's right to write serves.
      {"the player's own", accessOf(kPlayer, kPlayersOwn, 0644), accessOf(kTeacher, kClass, 0644),
       false, true},
      {"the registry owner's", accessOf(kTeacher, kClass, 0644), accessOf(kTeacher, kClass, 0644),
       false, true},
      {"root's", accessOf(0, 0, 0644), accessOf(kTeacher, kClass, 0644), false, true},
      {"planted by a classmate who cannot write the registry", accessOf(kClassmate, kClass, 0644),
       accessOf(kPlayer, kPlayersOwn, 0644), false, false},
      {"a member of the registry's writing group", accessOf(kClassmate, kClass, 0664),
       accessOf(kTeacher, kClass, 0664), true, true},
      {"not a member of it", accessOf(kClassmate, kClass, 0664), accessOf(kTeacher, kClass, 0664),
       false, false},
      {"a member of a group that may only read the registry", accessOf(kClassmate, kClass, 0644),
       accessOf(kTeacher, kClass, 0644), true, false},
      {"anyone's, when everyone may write the registry", accessOf(kClassmate, kClassmate, 0666),
       accessOf(kPlayer, kPlayersOwn, 0666), false, true},
      // The group's and everyone's right to write.
      {"group-writable with the registry's writing group", accessOf(kPlayer, kClass, 0660),
       accessOf(kTeacher, kClass, 0660), false, true},
      {"group-writable with another group", accessOf(kPlayer, kPlayersOwn, 0664),
       accessOf(kTeacher, kClass, 0664), false, false},
      {"group-writable where the registry's group may only read", accessOf(kPlayer, kClass, 0664),
       accessOf(kTeacher, kClass, 0644), false, false},
      {"writable by everyone, the registry not", accessOf(kPlayer, kClass, 0666),
       accessOf(kTeacher, kClass, 0664), false, false},
      {"the registry owner's, writable by everyone", accessOf(kTeacher, kClass, 0646),
       accessOf(kTeacher, kClass, 0644), false, false},
      // ACL entries write as the mode does, the mask applied.
      {"a default ACL gave a group that may only read the registry write",
       withAcl(accessOf(kPlayer, kPlayersOwn, 0600), {group(kClass, 6)}, 6),
       withAcl(accessOf(kPlayer, kPlayersOwn, 0640), {group(kClass, 4)}, 4), true, false},
      {"the same entry, which the mask keeps from writing",
       withAcl(accessOf(kPlayer, kPlayersOwn, 0640), {group(kClass, 6)}, 4),
       withAcl(accessOf(kPlayer, kPlayersOwn, 0640), {group(kClass, 4)}, 4), true, true},
      {"a group the registry's ACL lets write",
       withAcl(accessOf(kPlayer, kPlayersOwn, 0600), {group(kClass, 6)}, 6),
       withAcl(accessOf(kTeacher, kTeacher, 0660), {group(kClass, 6)}, 6), true, true},
      {"the registry's mask keeps that group from writing",
       withAcl(accessOf(kPlayer, kPlayersOwn, 0600), {group(kClass, 6)}, 6),
       withAcl(accessOf(kTeacher, kTeacher, 0640), {group(kClass, 6)}, 4), true, false},
      {"a named user who may only read the registry",
       withAcl(accessOf(kPlayer, kPlayersOwn, 0600), {user(kClassmate, 6)}, 6),
       withAcl(accessOf(kTeacher, kTeacher, 0644), {user(kClassmate, 4)}, 4), false, false},
      {"a named user who may write it",
       withAcl(accessOf(kPlayer, kPlayersOwn, 0600), {user(kClassmate, 6)}, 6),
       withAcl(accessOf(kTeacher, kTeacher, 0664), {user(kClassmate, 6)}, 6), false, true},
      {"a writing group with a member the registry's ACL keeps from writing",
       withAcl(accessOf(kPlayer, kClass, 0660), {}, 7),
       withAcl(accessOf(kTeacher, kClass, 0664), {user(kClassmate, 4)}, 6), true, false},
      // Other names and other kinds.
      {"the player's own under two names", accessOf(kPlayer, kPlayersOwn, 0600, 2),
       accessOf(kPlayer, kPlayersOwn, 0666), false, false},
      {"a directory", accessOfMode(directoryOf(kPlayer, 0700)),
       accessOf(kPlayer, kPlayersOwn, 0644), false, false},
  };
  for (const Case& c : cases) {
    // Made afresh for each case, so that no membership is carried into the next.
    GroupFacts facts;
    if (c.ownerInGroup) facts.members.push_back({c.journal.owner, kClass});
    // The case of the writing group with a member kept from writing needs this one: the player
    // owns that journal, and the classmate is found only through the group. Where the classmate is
    // the owner the pair stands twice, which must not change the answer.
    if (c.ownerInGroup) facts.members.push_back({kClassmate, kClass});
    EXPECT_EQ(journalTrusted(c.journal, c.registry, kPlayer, facts), c.trusted) << c.what;
  }
}

// The lock lives on the journal only where the registry's writers, and nobody else, may open it:
// a reader could otherwise hold a lock every player waits for, or a writer lock another file.
TEST(LockChoiceTest, TheJournalHoldsTheLockWhenExactlyTheRegistrysWritersMayOpenIt) {
  GroupFacts classmates;
  // The teacher is left out on purpose. A registry the teacher owns then needs another way for the
  // teacher to open the journal: with mode 0660 and the class as its group the journal fails, and
  // with a named entry of 6 for the teacher it passes.
  classmates.members = {{kPlayer, kClass}, {kClassmate, kClass}};
  struct Case {
    const char* what;
    FileAccess journal, registry;
    bool onJournal;
  } cases[] = {
      {"the class's, as the program shapes it", accessOf(kPlayer, kClass, 0660),
       accessOf(kPlayer, kClass, 0664), true},
      {"one the player alone may write", accessOf(kPlayer, kPlayersOwn, 0600),
       accessOf(kPlayer, kPlayersOwn, 0644), true},
      {"readable by everyone, who could hold a shared lock", accessOf(kPlayer, kPlayersOwn, 0644),
       accessOf(kPlayer, kPlayersOwn, 0644), false},
      {"readable by a group that may only read the registry", accessOf(kPlayer, kClass, 0640),
       accessOf(kPlayer, kClass, 0644), false},
      {"from before the teacher let the class write: the class cannot open it",
       accessOf(kPlayer, kClass, 0600), accessOf(kPlayer, kClass, 0664), false},
      {"the registry's owner may not open it", accessOf(kClassmate, kClass, 0660),
       accessOf(kTeacher, kClass, 0664), false},
      {"the registry's owner by a named entry",
       withAcl(accessOf(kClassmate, kClass, 0660), {user(kTeacher, 6)}, 6),
       accessOf(kTeacher, kClass, 0664), true},
      {"a group entry a default ACL gave, of a group that may only read",
       withAcl(accessOf(kPlayer, kPlayersOwn, 0640), {group(kClass, 4)}, 4),
       withAcl(accessOf(kPlayer, kPlayersOwn, 0640), {group(kClass, 4)}, 4), false},
      {"everyone may write both", accessOf(kClassmate, kClassmate, 0666),
       accessOf(kPlayer, kPlayersOwn, 0666), true},
      {"writable by everyone, readable only by its owner", accessOf(kPlayer, kPlayersOwn, 0622),
       accessOf(kPlayer, kPlayersOwn, 0666), false},
      {"under two names", accessOf(kPlayer, kClass, 0660, 2), accessOf(kPlayer, kClass, 0664),
       false},
      {"root's, of root's registry", accessOf(0, 0, 0600), accessOf(0, 0, 0644), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lockOnJournal(c.journal, c.registry, classmates), c.onJournal) << c.what;
}

// The journal the program makes may be opened by exactly the registry's writers, so that the
// lock lives on it, whatever the registry's read bits and ACL entries.
TEST(JournalShapeTest, TheRegistrysWritersAndNobodyElseMayOpenTheJournalMade) {
  GroupFacts classmates;
  classmates.members = {{kPlayer, kClass}, {kClassmate, kClass}};
  struct Case {
    const char* what;
    FileAccess registry;
    gid_t group;  // the journal's: the registry's where the player could give it
    // The mode as stat would show it, in which the middle digit is the mask once there are named
    // entries.
    mode_t mode;
    // Counts users and groups alike. When the class cannot be the journal's group, the teacher's
    // registry takes two: one for the class and one for the teacher, who is not in it.
    size_t namedEntries;
  } cases[] = {
      {"the class's", accessOf(kPlayer, kClass, 0664), kClass, 0660, 0},
      {"the player's alone", accessOf(kPlayer, kPlayersOwn, 0644), kPlayersOwn, 0600, 0},
      {"everyone's", accessOf(kTeacher, kTeacher, 0666), kTeacher, 0666, 0},
      {"the teacher's, whom the class's group covers", accessOf(kClassmate, kClass, 0664), kClass,
       0660, 0},
      {"the teacher's, outside the class", accessOf(kTeacher, kClass, 0664), kClass, 0660, 1},
      {"the class's, the group not the player's to give", accessOf(kTeacher, kClass, 0664),
       kPlayersOwn, 0660, 2},
      {"a default ACL's group",
       withAcl(accessOf(kPlayer, kPlayersOwn, 0600), {group(kClass, 6)}, 6), kPlayersOwn, 0660, 1},
      {"one that keeps a member of the class from writing",
       withAcl(accessOf(kPlayer, kClass, 0664), {user(kClassmate, 4)}, 6), kClass, 0660, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileAccess journal = journalShape(c.registry, kPlayer, c.group, classmates);
    EXPECT_EQ(journal.named.size(), c.namedEntries);
    int groupBits = journal.named.empty() ? journal.groupPerm : journal.mask;
    // Puts the three digits back into one mode: 6, 6 and 0 give 0660.
    EXPECT_EQ(journal.ownerPerm << 6 | groupBits << 3 | journal.otherPerm, int(c.mode));
    // The count and the bits could be right with the wrong user named, so the two rules are asked
    // as well whether the entries let in the right ones.
    EXPECT_TRUE(lockOnJournal(journal, c.registry, classmates));
    EXPECT_TRUE(journalTrusted(journal, c.registry, kPlayer, classmates));
  }
}

// The attribute's bytes: a version 2 header, then the entries in the kernel's order.
TEST(AclTest, EntriesGoToTheAttributesBytesAndBack) {
  FileAccess access =
      withAcl(accessOf(kPlayer, kClass, 0640), {user(kTeacher, 6), group(kClass, 4)}, 6);
  std::string bytes = encodeAcl(access);
  // Six entries of eight bytes after the header, 52 in all: the owner, the named user, the owning
  // group, the named group, the mask and everyone else.
  ASSERT_EQ(bytes.size(), 4u + 6 * 8);
  // The length is given because the literal holds zero bytes, at which the string would otherwise
  // end.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4));
  // The named user's entry starts at 12, past the four bytes of header and the eight of the owner.
  // Numbers have their low byte first: 0xea + 3 * 256 is 1002.
  EXPECT_EQ(bytes.substr(12, 8), std::string("\x02\0\x06\0\xea\x03\0\0", 8));  // user 1002: rw
  // Starts from the mode alone, so the named entries found below can only have come from the
  // bytes.
  FileAccess decoded = accessOf(kPlayer, kClass, 0640);
  ASSERT_TRUE(
      decodeAcl(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &decoded));
  EXPECT_EQ(decoded.mask, 6);
  // The owning group's own entry, not the mask of 6 beside it.
  EXPECT_EQ(decoded.groupPerm, 4);
  ASSERT_EQ(decoded.named.size(), 2u);
  EXPECT_EQ(decoded.named[0].id, kTeacher);
  EXPECT_TRUE(decoded.named[1].group);
  // Three that must be refused: another version in the header, an entry cut off after five of its
  // eight bytes, and an entry whose tag is no known kind.
  for (std::string bad : {std::string("\x01\0\0\0", 4), bytes.substr(0, 9),
                          bytes.substr(0, 4) + std::string("\x40\0\x06\0\0\0\0\0", 8)})
    EXPECT_FALSE(
        decodeAcl(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), &decoded));
}

// The file is the player's in every case; only its links and the directory vary. The sticky bit of
// 01777 keeps others from removing a name that is not theirs, but not from adding one, so two
// names fail there even in root's directory.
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

// Asks the system's own user and group data, so the ids have to give the same answer on whatever
// machine runs the test.
TEST(UserInGroupTest, FindsTheUsersOwnGroupAndNoOther) {
  EXPECT_TRUE(userInGroup(0, 0));               // root's own group
  EXPECT_FALSE(userInGroup(0, 65534 + 12345));  // a group nobody has
  // Group 0 is one root does belong to, so the refusal here comes from the unknown user.
  EXPECT_FALSE(userInGroup(4000000000u, 0));    // a user the system does not know
}

using ShapeTest = RecordsTest;

// A new file of the program's may be written by whoever may write the registry, and by nobody
// else, whatever the umask.
TEST_F(ShapeTest, ANewFileTakesTheRegistrysGroupAndModeAndKeepsItsOwnersUse) {
  struct Case {
    // The registry's mode, the umask in force, and the mode the new file must end with. 0444 gives
    // 0644, as the owner keeps read and write; 0666 stays whole under 077.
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
    // Back to the maker's rights alone, so that bits for the group and others come from the
    // shaping and not from the case before.
    ASSERT_EQ(chmod("new", 0600), 0);
    // Root may give a file any group, so here the registry's can be made to differ from the new
    // file's; for other users it stays as created.
    if (geteuid() == 0) {
      ASSERT_EQ(chown("registry", 0, 65534), 0);
    }
    // Set once both files exist, so it can affect only the shaping.
    mode_t before = umask(c.umask);
    struct stat registry, made;
    ASSERT_EQ(stat("registry", &registry), 0);
    int fd = open("new", O_RDWR);
    shapeLikeRegistry(disk_, fd, registry);
    ASSERT_EQ(fstat(fd, &made), 0);
    close(fd);
    // The umask is the whole process's, so it goes back before the next case writes its files.
    umask(before);
    // The mask of 0777 drops the file's type; a failure prints the registry's mode in octal, as
    // the table has it.
    EXPECT_EQ(made.st_mode & 0777, c.file) << std::oct << c.registry;
    EXPECT_EQ(made.st_gid, registry.st_gid);
  }
}

}  // namespace
