/*
 * Checks the sharing rules on made-up stat data and refusals, without touching a disk. directoryOf
 * and fileOfAnn build a plain starting value, and the tests vary it row by row in tables that hold
 * the input beside the expected result. The advice is compared as whole sentences, so a change of
 * wording in the code has to be made here too.
 */
#include "records/sharing.h"

#include <gtest/gtest.h>

namespace {

// Neither may be 0, since renameRefused lets that uid through before it looks at any owner.
constexpr uid_t kPlayer = 1001, kTeacher = 1002;

// Fields not set here are zero. The functions under test read only st_mode and st_uid, so the
// group number has no effect on a result.
struct stat directoryOf(uid_t owner, mode_t mode) {
  struct stat status {};
  status.st_uid = owner;
  status.st_gid = 500;
  status.st_mode = S_IFDIR | mode;
  return status;
}

TEST(NewRegistryShapeTest, WhoeverMayWriteTheDirectoryMayWriteTheRegistryMadeThere) {
  // The first four values after the label go into newRegistryShape, the last three are the shape
  // expected back. Rows that differ in one input show what it decides: 0770 with umask 022 gives
  // 0664 when the player may give the group, and 0644 when not.
  struct Case {
    const char* what;
    mode_t directory, umask;
    bool mayTakeGroup, defaultAcl;
    mode_t mode;
    bool directoryGroup, aclDecides;
  } cases[] = {
      {"a class's setgid directory", 02770, 022, true, false, 0664, false, false},
      {"the same with umask 077", 02770, 077, true, false, 0660, false, false},
      {"the same with umask 777", 02770, 0777, true, false, 0660, false, false},
      {"setgid gives the group to a player outside it", 02770, 022, false, false, 0664, false,
       false},
      {"a group's directory without setgid", 0770, 022, true, false, 0664, true, false},
      {"the same where the player may not give the group", 0770, 022, false, false, 0644, false,
       false},
      {"a sticky directory everyone may write", 01777, 022, false, false, 0666, false, false},
      {"the same with umask 077", 01777, 077, true, false, 0666, false, false},
      {"the player's own directory", 0755, 022, true, false, 0644, false, false},
      {"the same with umask 077", 0700, 077, true, false, 0600, false, false},
      {"the same with umask 002", 0755, 002, true, false, 0664, false, false},
      {"umask 777 leaves the maker read and write", 0755, 0777, true, false, 0600, false, false},
      {"a setgid directory the group may only read", 02750, 022, true, false, 0644, false, false},
      {"a default ACL decides", 0770, 077, true, true, 0666, false, true},
  };
  for (const Case& c : cases) {
    // Names the row in the failure of whichever of the three checks below breaks.
    SCOPED_TRACE(c.what);
    NewFileShape shape =
        newRegistryShape(directoryOf(kTeacher, c.directory), c.umask, c.mayTakeGroup, c.defaultAcl);
    // Printed in octal, because gtest would show a mode such as 0664 as 436.
    EXPECT_EQ(shape.mode, c.mode) << std::oct << shape.mode;
    EXPECT_EQ(shape.directoryGroup, c.directoryGroup);
    EXPECT_EQ(shape.aclDecides, c.aclDecides);
  }
}

TEST(RenameRefusedTest, OnlyTheStickyBitKeepsAnotherUsersFileFromBeingReplaced) {
  // Only the owner matters to renameRefused. The table below keeps pointers to these two, so they
  // have to live as long as it does.
  struct stat own {
  }, others{};
  own.st_uid = kPlayer;
  others.st_uid = kTeacher;
  // The first row is the one refusal; each later row lifts a single reason for it. The root row
  // uses a directory of kTeacher's: were it owned by uid 0, the player would also pass as the
  // directory's owner, and the row would no longer prove the check for root.
  struct Case {
    const char* what;
    struct stat directory;
    const struct stat* existing;
    uid_t player;
    bool refused;
  } cases[] = {
      {"another's file in a sticky directory", directoryOf(0, 01777), &others, kPlayer, true},
      {"the player's own there", directoryOf(0, 01777), &own, kPlayer, false},
      {"another's in the player's own sticky directory", directoryOf(kPlayer, 01777), &others,
       kPlayer, false},
      {"nothing under the name", directoryOf(0, 01777), nullptr, kPlayer, false},
      {"root, who may", directoryOf(kTeacher, 01777), &others, 0, false},
      {"another's in a group's directory", directoryOf(0, 02770), &others, kPlayer, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(renameRefused(c.directory, c.existing, c.player), c.refused) << c.what;
}

// By default the player is refused writing, stands outside both groups and meets no ACL; each case
// then sets only what it is about. directoryGroup stays empty, which rules out the chgrp advice
// until a case fills it.
Refusal fileOfAnn(mode_t mode) {
  Refusal refusal;
  refusal.name = "klavo.who";
  refusal.directory = "/srv/class";
  refusal.fileExists = true;
  refusal.owner = "ann";
  refusal.group = "class";
  refusal.mode = S_IFREG | mode;
  refusal.player = "bob";
  return refusal;
}

TEST(RefusalAdviceTest, NamesTheOwnerTheDirectoryAndTheCommandThatMendsIt) {
  // Group members can already read a 0644 file, so the advice asks for g+w and not g+rw.
  Refusal inGroup = fileOfAnn(0644);
  inGroup.playerInGroup = true;
  Refusal outside = fileOfAnn(0644);
  // The file's group may write but the player is not in it, so the way in is through the
  // directory's group. Both directoryGroup and playerInDirectoryGroup are needed: without either
  // one the advice falls back to chmod a+w.
  Refusal ownGroup = fileOfAnn(0664);
  ownGroup.group = "ann";
  ownGroup.directoryGroup = "class";
  ownGroup.playerInDirectoryGroup = true;
  Refusal unreadable = fileOfAnn(0600);
  // Switches the wording to "read it" and makes the advice ask for both bits, g+rw.
  unreadable.writing = false;
  unreadable.playerInGroup = true;
  Refusal root = fileOfAnn(0644);
  root.owner = "root";
  // This flag, not the name "root", turns "ask root or an administrator" into "ask an
  // administrator".
  root.ownerIsRoot = true;
  // With these bits the mode alone would say that the group class may write; the expected line
  // shows that the ACL is considered first.
  Refusal acl = fileOfAnn(0664);
  acl.hasAcl = true;
  Refusal yours = fileOfAnn(0444);
  yours.owner = "bob";
  yours.ownerIsPlayer = true;
  Refusal directory = fileOfAnn(0755);
  // From here on owner, group and mode describe the directory, which is why the mode is set again
  // with S_IFDIR.
  directory.fileExists = false;
  directory.mode = S_IFDIR | 0755;
  directory.playerInGroup = true;
  // Copied after the changes above, so it is a directory refusal too. Leaving the group changes
  // the remedy from g+w to 1777, while 0750 still lets only ann write.
  Refusal directoryOutside = directory;
  directoryOutside.playerInGroup = false;
  directoryOutside.mode = S_IFDIR | 0750;
  directoryOutside.group = "staff";
  Refusal rootDirectory = fileOfAnn(0755);
  rootDirectory.fileExists = false;
  rootDirectory.name = "klavo.rnk";
  rootDirectory.directory = "/srv";
  rootDirectory.owner = "root";
  rootDirectory.ownerIsRoot = true;
  // No write bit for owner or group, which is the one way to reach "nobody may write in it".
  rootDirectory.mode = S_IFDIR | 0555;

  struct Case {
    const char* what;
    Refusal refusal;
    const char* advice;
  } cases[] = {
      {"a member of the file's group", inGroup,
       "klavo.who in /srv/class belongs to ann and only ann may write it: ask ann or an "
       "administrator to run chmod g+w /srv/class/klavo.who"},
      {"someone outside it", outside,
       "klavo.who in /srv/class belongs to ann and only ann may write it: ask ann or an "
       "administrator to run chmod a+w /srv/class/klavo.who"},
      {"a file of the owner's own group in the class's directory", ownGroup,
       "klavo.who in /srv/class belongs to ann and only ann and the group ann may write it: ask "
       "ann or an administrator to run chgrp class /srv/class/klavo.who and chmod g+rw "
       "/srv/class/klavo.who"},
      {"a file the player may not even read", unreadable,
       "klavo.who in /srv/class belongs to ann and only ann may read it: ask ann or an "
       "administrator to run chmod g+rw /srv/class/klavo.who"},
      {"root's file", root,
       "klavo.who in /srv/class belongs to root and only root may write it: ask an "
       "administrator to run chmod a+w /srv/class/klavo.who"},
      {"a file whose ACL refuses", acl,
       "klavo.who in /srv/class belongs to ann and its ACL does not let you write it: ask ann "
       "or an administrator to run setfacl -m u:bob:rw /srv/class/klavo.who"},
      {"the player's own read-only file", yours,
       "klavo.who in /srv/class is yours but you may not write it: run chmod u+rw "
       "/srv/class/klavo.who"},
      {"a directory of the player's group", directory,
       "you may not write in /srv/class, so klavo.who cannot be made there: it belongs to ann "
       "and only ann may write in it; ask ann or an administrator to run chmod g+w /srv/class, "
       "or play in a directory of your own"},
      {"a directory of another group", directoryOutside,
       "you may not write in /srv/class, so klavo.who cannot be made there: it belongs to ann "
       "and only ann may write in it; ask ann or an administrator to run chmod 1777 "
       "/srv/class, or play in a directory of your own"},
      {"root's directory, which nobody may write", rootDirectory,
       "you may not write in /srv, so klavo.rnk cannot be made there: it belongs to root and "
       "nobody may write in it; ask an administrator to run chmod 1777 /srv, or play in a "
       "directory of your own"},
  };
  // The left side is a std::string, so the texts are compared and not the pointers.
  for (const Case& c : cases) EXPECT_EQ(refusalAdvice(c.refusal), c.advice) << c.what;
}

TEST(LinkAdviceTest, NamesWhoMadeTheLinkAndWhoMayRemoveIt) {
  // The user's name is expected twice: as the maker of the link and as the one to ask.
  EXPECT_EQ(linkAdvice("klavo.who", "/srv/class", "cat"),
            "klavo.who in /srv/class is a link that cat made, which the game does not trust: ask cat "
            "or an administrator to remove it, or play in a directory of your own");
}

}  // namespace
