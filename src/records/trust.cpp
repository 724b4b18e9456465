/*
 * Decides from owners, permissions and group membership who may write the journal and the
 * registry, and works out the permissions new files get. groupFactsFor asks the system's user and
 * group databases up front, through userInGroup; the two journal checks and journalShape then work
 * on its answers and on FileAccess values, touching no file. hardLinksTrusted and
 * shapeLikeRegistry start from stat results instead, and the latter changes an open file through
 * its descriptor.
 */
#include "records/trust.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// One writer of the journal who fails the test against the registry is enough for a no.
bool journalTrusted(const FileAccess& journal, const FileAccess& registry, uid_t player,
                    const GroupFacts& facts) {
  if (!journal.regular || journal.links != 1) return false;
  for (const Principal& writer : principalsWith(journal, kMayWrite))
    if (!principalGets(registry, writer, journal, kMayWrite, facts, {player}, true)) return false;
  return true;
}

// Tests both directions where journalTrusted tests one: openers of the journal against writing the
// registry, then writers of the registry against reading and writing the journal.
bool lockOnJournal(const FileAccess& journal, const FileAccess& registry, const GroupFacts& facts) {
  if (!journal.regular || journal.links != 1 || !registry.regular) return false;
  for (const Principal& opener : principalsWith(journal, kMayRead | kMayWrite))
    if (!principalGets(registry, opener, journal, kMayWrite, facts, {}, true)) return false;
  for (const Principal& writer : principalsWith(registry, kMayWrite))
    if (!principalGets(journal, writer, registry, kMayRead | kMayWrite, facts, {}, false))
      return false;
  return true;
}

// Only computes the permissions. If the registry's writers are user 7 and group 20, and group is
// 20, groupPerm becomes read and write; user 7 gets an entry only when not in group 20, otherwise
// named stays empty.
FileAccess journalShape(const FileAccess& registry, uid_t player, gid_t group,
                        const GroupFacts& facts) {
  constexpr int kReadWrite = kMayRead | kMayWrite;
  FileAccess journal;
  journal.regular = true;
  journal.owner = player;
  journal.group = group;
  journal.ownerPerm = kReadWrite;
  if (registry.otherPerm & kMayWrite) {  // everyone may write the registry
    journal.groupPerm = journal.otherPerm = kReadWrite;
    return journal;
  }
  std::vector<NamedEntry> users, groups;
  for (const Principal& writer : principalsWith(registry, kMayWrite)) {
    if (writer.kind == Principal::group && writer.id == group)
      journal.groupPerm = kReadWrite;
    else if (writer.kind == Principal::group)
      groups.push_back({true, writer.id, kReadWrite});
    else if (writer.id != player && writer.id != 0)  // root opens it anyway
      users.push_back({false, writer.id, kReadWrite});
  }
  // A user whom a writing group of the journal covers needs no entry, unless the registry's ACL
  // keeps that user from writing: then the entry gives nothing.
  auto coveredByGroup = [&](uid_t user) {
    if (journal.groupPerm == kReadWrite && memberOf(facts, user, group)) return true;
    for (const NamedEntry& entry : groups)
      if (memberOf(facts, user, entry.id)) return true;
    return false;
  };
  std::vector<NamedEntry> named;
  for (const NamedEntry& entry : users)
    if (!coveredByGroup(entry.id)) named.push_back(entry);
  // An ACL matches a named user before any group, so an entry of 0 shuts out a user whom the group
  // would let in. The mask counts: read and write under a read-only mask is no write.
  for (const NamedEntry& entry : registry.named)
    if (!entry.group && !(entry.perm & registry.mask & kMayWrite) && entry.id != player &&
        entry.id != registry.owner && coveredByGroup(entry.id))
      named.push_back({false, entry.id, 0});
  auto byId = [](const NamedEntry& a, const NamedEntry& b) { return a.id < b.id; };
  // std::unique drops only neighbours, so equal ids must be brought together first.
  std::sort(named.begin(), named.end(), byId);
  named.erase(std::unique(named.begin(), named.end(),
                          [](const NamedEntry& a, const NamedEntry& b) { return a.id == b.id; }),
              named.end());
  std::sort(groups.begin(), groups.end(), byId);
  named.insert(named.end(), groups.begin(), groups.end());
  journal.named = named;
  // The mask caps the owning group and the named entries alike, so it is the union of what they
  // are given.
  if (!named.empty()) {
    journal.mask = journal.groupPerm;
    for (const NamedEntry& entry : named) journal.mask |= entry.perm;
  }
  return journal;
}

// Only confirmed pairs are recorded, and only ids found in files or also are asked about. Root is
// left out.
GroupFacts groupFactsFor(const std::vector<const FileAccess*>& files,
                         const std::vector<uid_t>& also) {
  std::vector<uid_t> users = also;
  std::vector<gid_t> groups;
  for (const FileAccess* file : files) {
    users.push_back(file->owner);
    groups.push_back(file->group);
    for (const NamedEntry& entry : file->named) (entry.group ? groups : users).push_back(entry.id);
  }
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  GroupFacts facts;
  for (uid_t user : users)
    for (gid_t group : groups)
      if (user != 0 && userInGroup(user, group)) facts.members.push_back({user, group});
  return facts;
}

// With a second name, the directory decides: root's at 0755 passes, at 0775 or 01777 it does not.
bool hardLinksTrusted(const struct stat& file, const struct stat& directory, uid_t player) {
  if (file.st_nlink <= 1) return true;
  bool othersWrite = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return !othersWrite && (directory.st_uid == player || directory.st_uid == 0);
}

// A failed lookup or an unknown user counts as not a member.
bool userInGroup(uid_t user, gid_t group) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size : 16384);
  passwd entry, *found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  if (entry.pw_gid == group) return true;
  int count = 64;
  std::vector<gid_t> groups(count);
  // When the list is too small, count comes back as the size needed: for 100 groups the first call
  // fails at 64 and the second fits.
  while (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    if (count <= static_cast<int>(groups.size())) return false;  // no answer to grow into
    groups.resize(count);
  }
  for (int i = 0; i < count; ++i)
    if (groups[i] == group) return true;
  return false;
}

void shapeLikeRegistry(Disk& disk, int fd, const struct stat& registry) {
  struct stat status;
  if (!disk.stat(fd, &status)) return;
  // The group comes before the mode, so that group bits are not opened to the wrong group.
  if (status.st_gid != registry.st_gid && disk.changeGroup(fd, registry.st_gid))
    status.st_gid = registry.st_gid;
  // For a registry of 0664 whose group could not be given, the group bits are replaced by those of
  // others, making 0644.
  mode_t mode = (registry.st_mode & 0666) | S_IRUSR | S_IWUSR;  // the maker keeps its use
  // The player's own group is to the registry as everyone else is.
  if (status.st_gid != registry.st_gid) mode = (mode & ~S_IRWXG) | (mode & S_IRWXO) << 3;
  // A mode that cannot be given leaves the file the player's own, which is no one else's loss.
  (void)disk.changeMode(fd, mode);
}
