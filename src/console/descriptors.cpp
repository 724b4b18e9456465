/*
 * Duplicates standard error as a probe and, if that fails, sorts by errno the process's own limit
 * from the system-wide one, each with its message.
 */
#include "console/descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

bool noDescriptorLeft(std::string* err) {
  int probe = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);  // a copy of standard error: closing it loses nothing, whatever it answers
    return false;
  }
  if (errno == EMFILE) {
    rlimit limit{};
    // The soft limit is the one EMFILE enforces; unlimited or unreadable, it has no number to
    // show.
    std::string most = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? std::to_string(limit.rlim_cur)
                           : std::string("its limit");
    *err = "Too few files may be open at once to set up the terminal: the limit is " + most +
           " (ulimit -n). Raise it, for example with ulimit -n 1024, and start again.";
    return true;
  }
  if (errno == ENFILE) {
    *err =
        "The system can open no more files just now, so the terminal cannot be set up. "
        "Close some programs and start again.";
    return true;
  }
  // Other errors, such as EBADF when standard error is closed, leave err untouched.
  return false;
}
