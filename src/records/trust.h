// Who may write the program's files where several users share a directory: the rule by which
// the journal is trusted, the rule for a file under more than one name, the group facts they
// need, and the shape (group and mode) of the files the program makes beside the registry.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// Whether everyone who can write the journal can also write the registry, so that an entry in
// it holds nothing that the registry's own writers could not have written there themselves.
// The journal's writers are its owner, its group when group-writable and everyone when
// other-writable; the registry's writers include its owner, the player, root, its group when
// group-writable and everyone when other-writable. ownerInRegistryGroup: whether the journal's
// owner belongs to the registry's group. A journal under more than one name is never trusted:
// another name may lead another user's writes into it, or its writes into another file.
bool journalTrusted(const struct stat& journal, const struct stat& registry, uid_t player,
                    bool ownerInRegistryGroup);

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
// was.
void shapeLikeRegistry(int fd, const struct stat& registry);
