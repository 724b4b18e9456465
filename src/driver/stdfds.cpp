#include "driver/stdfds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as those below it are open by now.
    int opened = open("/dev/null", O_RDWR);
    if (opened == fd) continue;
    if (opened < 0) return false;
    bool moved = dup2(opened, fd) == fd;
    close(opened);  // a copy of /dev/null: nothing to lose
    if (!moved) return false;
  }
  return true;
}

bool makeRoomForDescriptors(std::string* err) {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kDescriptorsNeeded) return true;
  if (limit.rlim_max >= kDescriptorsNeeded) {
    limit.rlim_cur = kDescriptorsNeeded;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return true;
  }
  *err = "only " + std::to_string(limit.rlim_cur) +
         " files may be open at once (ulimit -n); the game needs " +
         std::to_string(kDescriptorsNeeded) +
         ": raise it with ulimit -n 64, from a new shell if this one refuses.";
  return false;
}
