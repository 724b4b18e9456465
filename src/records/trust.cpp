/*
 * Judges journals and hard-linked files from stat results alone, by owner, group, mode and link
 * count. Group membership, the one fact stat cannot give, reaches journalTrusted as an argument
 * that userInGroup can answer. shapeLikeRegistry is the one function here that changes a file,
 * working on an open descriptor.
 */
#include "records/trust.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

bool journalTrusted(const struct stat& journal, const struct stat& registry, uid_t player,
                    bool ownerInRegistryGroup) {
  if (!S_ISREG(journal.st_mode) || journal.st_nlink != 1) return false;
  if (registry.st_mode & S_IWOTH) return true;  // everyone may write the registry
  if (journal.st_mode & S_IWOTH) return false;
  bool registryGroupWrites = (registry.st_mode & S_IWGRP) != 0;
  if ((journal.st_mode & S_IWGRP) && !(registryGroupWrites && journal.st_gid == registry.st_gid))
    return false;
  uid_t owner = journal.st_uid;
  return owner == player || owner == registry.st_uid || owner == 0 ||
         (registryGroupWrites && ownerInRegistryGroup);
}

bool hardLinksTrusted(const struct stat& file, const struct stat& directory, uid_t player) {
  if (file.st_nlink <= 1) return true;
  bool othersWrite = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return !othersWrite && (directory.st_uid == player || directory.st_uid == 0);
}

bool userInGroup(uid_t user, gid_t group) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to report, hence the fallback.
  std::vector<char> buffer(size > 0 ? size : 16384);
  passwd entry, *found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  if (entry.pw_gid == group) return true;
  int count = 64;
  std::vector<gid_t> groups(count);
  // On a negative result count holds the number of groups needed, so the retry has room for them.
  while (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    if (count <= static_cast<int>(groups.size())) return false;  // no answer to grow into
    groups.resize(count);
  }
  for (int i = 0; i < count; ++i)
    if (groups[i] == group) return true;
  return false;
}

void shapeLikeRegistry(int fd, const struct stat& registry) {
  struct stat status;
  if (fstat(fd, &status) != 0) return;
  // A uid of -1 leaves the owner alone. st_gid is updated on success, so the later comparison
  // tells whether the group was given: if not, a registry of 0664 yields 0644, the read bit for
  // everyone else copied to the group.
  if (status.st_gid != registry.st_gid && fchown(fd, static_cast<uid_t>(-1), registry.st_gid) == 0)
    status.st_gid = registry.st_gid;
  mode_t mode = (registry.st_mode & 0666) | S_IRUSR | S_IWUSR;  // the maker keeps its use
  // The player's own group is to the registry as everyone else is.
  if (status.st_gid != registry.st_gid) mode = (mode & ~S_IRWXG) | (mode & S_IRWXO) << 3;
  (void)fchmod(fd, mode);
}
