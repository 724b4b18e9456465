/*
 * Makes and removes the system accounts of one test by running the system's own tools through the
 * shell. Names carry the process id, and ClassUsers records what was made, so removeClassUsers can
 * undo a setup that stopped halfway. Call canMakeUsers first, and removeClassUsers even when
 * makeClassUsers fails.
 */
#include "testing/class_users.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "testing/program_pane.h"

namespace {

// Other engineers' tests make users at the same time: the tools give up at once while another
// holds the password files, so each is asked again for a few seconds.
bool runAgainWhileLocked(const std::string& command) {
  // Up to 100 tries with 50 ms pauses, about five seconds plus the tool's own time. The exit
  // status is not told apart, so a lasting failure takes just as long.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// In process 4321 "alice" becomes "klali4321". Tags used together must differ in their first three
// characters.
std::string nameOf(const std::string& tag) {
  return "kl" + tag.substr(0, 3) + std::to_string(getpid());
}

}  // namespace

bool canMakeUsers(std::string* why) {
  if (geteuid() != 0) {
    *why = "only root can make users";
    return false;
  }
  for (const char* tool : {"useradd", "userdel", "groupadd", "groupdel", "setpriv"}) {
    if (!commandInstalled(tool)) {
      *why = std::string(tool) + " is not installed";
      return false;
    }
  }
  return true;
}

bool makeClassUsers(ClassUsers& users, const std::vector<std::string>& tags,
                    const std::vector<std::string>& outsiders, std::string* why) {
  users.group = "klc" + std::to_string(getpid());
  // A name left by an earlier process of the same id, killed before it could clean up.
  if (groupId(users.group) >= 0) runAgainWhileLocked("groupdel " + users.group);
  if (!runAgainWhileLocked("groupadd " + users.group)) {
    *why = "groupadd " + users.group + " failed";
    // An empty group keeps removeClassUsers from retrying a groupdel for a group that was not
    // made.
    users.group.clear();
    return false;
  }
  for (const std::string& tag : tags) {
    std::string name = nameOf(tag);
    if (userId(name) >= 0) runAgainWhileLocked("userdel " + name);
    bool outsider = false;
    for (const std::string& other : outsiders) outsider = outsider || other == tag;
    // The --user-group option gives the user a group of the same name, which asUser relies on for
    // --regid.
    std::string command = "useradd --no-create-home --user-group --shell /usr/sbin/nologin " +
                          std::string(outsider ? "" : "--groups " + users.group + " ") + name;
    if (!runAgainWhileLocked(command)) {
      *why = command + " failed";
      return false;
    }
    // Recorded only after useradd succeeds, so cleanup covers exactly the users made.
    users.names.push_back(name);
  }
  return true;
}

std::string userNamed(const ClassUsers& users, const std::string& tag) {
  for (const std::string& name : users.names)
    if (name == nameOf(tag)) return name;
  return std::string();
}

void removeClassUsers(ClassUsers& users) {
  for (const std::string& name : users.names) runAgainWhileLocked("userdel " + name);
  users.names.clear();
  if (!users.group.empty()) runAgainWhileLocked("groupdel " + users.group);
  users.group.clear();
}

std::string asUser(const std::string& user) {
  return "setpriv --reuid=" + user + " --regid=" + user + " --init-groups";
}

long userId(const std::string& user) {
  // A failed lookup gives null too, so -1 does not prove that the name is free.
  const passwd* entry = getpwnam(user.c_str());
  return entry == nullptr ? -1 : static_cast<long>(entry->pw_uid);
}

long groupId(const std::string& group) {
  const struct group* entry = getgrnam(group.c_str());
  return entry == nullptr ? -1 : static_cast<long>(entry->gr_gid);
}
