// Real Unix users and a group made for one test, as a class shares a directory: names unique to
// the test's process, removed again afterwards, even after a failure.
#pragma once

#include <string>
#include <vector>

struct ClassUsers {
  std::string group;               // the class
  std::vector<std::string> names;  // made, in order; each has a group of its own too
};

// Whether this process may make users: root, with useradd and setpriv at hand; why not in *why.
bool canMakeUsers(std::string* why);
// Makes the class group and a user for each of the tags ("alice"), members of the class unless
// their tag is listed in outsiders; the names get the process's id. False, with why, when the
// system refuses.
bool makeClassUsers(ClassUsers& users, const std::vector<std::string>& tags,
                    const std::vector<std::string>& outsiders, std::string* why);
// The user made for tag.
std::string userNamed(const ClassUsers& users, const std::string& tag);
// Removes the users and the group; safe to call more than once.
void removeClassUsers(ClassUsers& users);

// The words before a command that run it as user, with the user's groups: for a pane's prefix.
std::string asUser(const std::string& user);
// The numeric ids of a user and of a group, -1 when there is none.
long userId(const std::string& user);
long groupId(const std::string& group);
