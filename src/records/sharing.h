// How a directory says who shares it: the shape of a new klavo.who made there, whether a new file
// may be renamed over another's, and the advice that comes with a refusal to write.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

struct NewFileShape {
  mode_t mode = 0600;           // the permission bits the new file gets
  bool directoryGroup = false;  // the file is to be given the directory's group
  bool aclDecides = false;      // made with 0666 for the directory's default ACL to shape
};

// The shape of a new registry: read and write for everyone in a directory everyone may write;
// read and write for the directory's group in one its group may write, where the file gets that
// group (the setgid bit gives it, mayTakeGroup says the player may give it); otherwise the umask
// alone decides. The maker always keeps read and write, whatever the umask. A directory with a
// default ACL (defaultAcl) decides itself, as the kernel applies it.
NewFileShape newRegistryShape(const struct stat& directory, mode_t umask, bool mayTakeGroup,
                              bool defaultAcl);

// Whether the directory refuses the player a rename over existing (nullptr: nothing under the
// name): with the sticky bit only the owner of the file under the name or of the directory may.
bool renameRefused(const struct stat& directory, const struct stat* existing, uid_t player);

// What stands in the way of a player who may not open a file of the directory, for the line
// after the refusal.
struct Refusal {
  std::string name;         // "klavo.who"
  std::string directory;    // absolute
  bool fileExists = false;  // false: the file is to be made, and the directory refused it
  bool writing = true;      // false: the player may not even read it
  std::string owner;        // the file's, or the directory's when there is no file
  bool ownerIsPlayer = false;
  bool ownerIsRoot = false;
  std::string group;  // the file's group, or the directory's
  bool playerInGroup = false;
  mode_t mode = 0;  // the file's, or the directory's
  bool hasAcl = false;
  std::string player;          // for an ACL entry
  std::string directoryGroup;  // when the file exists
  bool playerInDirectoryGroup = false;
};

// One line naming the owner, the directory and the command that mends it, such as "klavo.who in
// /srv/class belongs to ann and only ann may write it: ask ann or an administrator to run chmod
// g+w /srv/class/klavo.who".
std::string refusalAdvice(const Refusal& refusal);
// The line after the refusal of another user's link under one of the program's names, such as
// "klavo.who in /srv/class is a link that cat made, which the game does not trust: ask cat or an
// administrator to remove it, or play in a directory of your own".
std::string linkAdvice(const std::string& name, const std::string& directory,
                       const std::string& owner);
