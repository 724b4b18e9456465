// Who may read and write a file: its owner, group and mode bits with its POSIX ACL entries, as
// the kernel keeps them in the system.posix_acl_access attribute, and the kernel's check of them
// for one user or for every member of a group.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/disk.h"

// The attributes that hold a file's ACL and a directory's default ACL for the files made in it.
extern const char kAclAttribute[];         // "system.posix_acl_access"
extern const char kDefaultAclAttribute[];  // "system.posix_acl_default"

// Permission bits of an entry, as in the mode's classes.
inline constexpr int kMayRead = 4, kMayWrite = 2;

// The ACL entries that name a user or a group; the others are the mode's.
struct NamedEntry {
  bool group = false;  // a named group, else a named user
  uint32_t id = 0;
  int perm = 0;  // kMayRead | kMayWrite | 1
  bool operator==(const NamedEntry&) const = default;
};

struct FileAccess {
  bool regular = false;
  nlink_t links = 1;
  uid_t owner = 0;
  gid_t group = 0;
  int ownerPerm = 0, groupPerm = 0, otherPerm = 0;  // groupPerm: the owning group's own entry
  int mask = 7;                   // limits the group and the named entries; 7 without any
  std::vector<NamedEntry> named;  // sorted: users, then groups, each by id
  bool operator==(const FileAccess&) const = default;
};

// Which users belong to which groups, for the users and the groups two files name: the facts a
// rule over them needs (groupFactsFor in trust.h gathers them).
struct GroupFacts {
  std::vector<std::pair<uid_t, gid_t>> members;
};

// The access a file with status and no ACL gives.
FileAccess accessOfMode(const struct stat& status);
// The access with the entries of an attribute's bytes: false for bytes that are no ACL.
bool decodeAcl(const unsigned char* bytes, size_t size, FileAccess* access);
// The attribute's bytes for access: the mode's entries, the named ones and the mask.
std::string encodeAcl(const FileAccess& access);

// The access fd gives, its ACL included; a file system without ACLs reads as none. False with
// errno set when the system cannot say.
bool readAccess(Disk& disk, int fd, FileAccess* access);
// The same for a name of the current directory, never following a link; false with errno set
// (ENOENT: no such name).
bool readAccessByName(Disk& disk, const char* name, FileAccess* access);
// Gives fd, a file of the player's own, exactly access's entries: an ACL where it names anyone,
// else the mode alone, with any ACL it had removed. False with errno set; on a file system
// without ACLs the named entries cannot be given.
bool applyAccess(Disk& disk, int fd, const FileAccess& access);

bool memberOf(const GroupFacts& facts, uid_t user, gid_t group);

// Who a rule speaks of: one user, every member of a group, or everyone.
struct Principal {
  enum Kind { user, group, everyone } kind = everyone;
  uint32_t id = 0;
};
// Everyone whose entry on access gives any of bits; the owner always, who may change the mode.
std::vector<Principal> principalsWith(const FileAccess& access, int anyOf);
// Whether every user that principal, one of from's, stands for gets all of bits on access. Root
// and the users in trusted always do; so does the owner, who may change the mode, when
// ownerCounts is set. A group's members whom from judges by an entry of their own (its owner,
// its named users) are no part of the group's principal. Where the facts cannot tell (a member of
// the group with other groups of its own), the answer is no unless every entry of access would
// give the bits.
bool principalGets(const FileAccess& access, const Principal& principal, const FileAccess& from,
                   int bits, const GroupFacts& facts, const std::vector<uid_t>& trusted,
                   bool ownerCounts);
