// Who may write the program's files where several users share a directory: the rule by which
// the journal is trusted, the rule for a file under more than one name, the group facts they
// need, and the shape (group and mode) of the files the program makes beside the registry.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

#include "records/access.h"
#include "records/disk.h"

// Whether everyone who can write the journal can also write the registry, the player and root
// counting as the registry's writers, so that an entry holds nothing its writers could not have
// written there; a journal under more than one name, or no regular file, never is.
bool journalTrusted(const FileAccess& journal, const FileAccess& registry, uid_t player,
                    const GroupFacts& facts);

// Whether the lock by which the registry's writers take turns is held on the journal, rather
// than on the registry itself: when the journal is trusted, everyone who may open it at all may
// write the registry, and every writer of the registry may open it for reading and writing. Then
// nobody who may only read the registry can take a lock that makes a player wait. A rule over
// what every program sees, whoever runs it, so that all agree on the file they lock.
bool lockOnJournal(const FileAccess& journal, const FileAccess& registry, const GroupFacts& facts);

// The access to give the journal that player makes, with group as its group: read and write for
// the player and for exactly the registry's writers (the registry's read bits give nothing),
// through the group's bits where the registry's writing group is the journal's, and through ACL
// entries for the other users and groups that may write the registry (its owner among them),
// with entries of nothing for the users the registry's ACL keeps from writing.
FileAccess journalShape(const FileAccess& registry, uid_t player, gid_t group,
                        const GroupFacts& facts);

// The group facts for the owners, named users and groups of the files, and the users in also.
GroupFacts groupFactsFor(const std::vector<const FileAccess*>& files,
                         const std::vector<uid_t>& also);

// Whether a file under more than one name may be used: a second name may have been made to lead
// the player's run into a file of the player's own. Only in a directory that nobody but the
// player or root can write are all its names theirs.
bool hardLinksTrusted(const struct stat& file, const struct stat& directory, uid_t player);

// Whether user belongs to group, as the user's own group or in the system's lists.
bool userInGroup(uid_t user, gid_t group);

// Gives a file the program has just made, open as fd, the registry's group where the player
// may, and the registry's read and write bits (the player's own always); where the group could
// not be given, the file's group gets the rights the registry gives everyone else. Whoever may
// write the registry may then write the file, and nobody else may. Failures leave the file as it
// was, its maker's alone.
void shapeLikeRegistry(Disk& disk, int fd, const struct stat& registry);
