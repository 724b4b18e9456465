#include "records/filelock.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "records/filecall.h"

namespace {

// A wait for the lock this long is shown. A holder gives the lock back when it closes the file,
// which the system reports at once; where it cannot (another host's program on a network file
// system), the lock is tried again this often, and where no report can be had at all, as often
// as a holder's write takes.
constexpr double kLockPatience = 1.0;
constexpr double kLockRetryUnreported = 0.25;
constexpr double kLockRetryUnwatched = 0.02;

// False when another program holds a lock that does not go with this one and wait is not set.
bool takeLock(int fd, const char* name, bool exclusive, bool wait) {
  struct flock lock = {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long it grows
  int result;
  do result = fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock);
  while (result < 0 && errno == EINTR);
  if (result == 0) return true;
  if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
  failFile("lock", name, errno);
}

// A descriptor that becomes readable whenever the file open as fd is closed anywhere on this
// host, as a holder does to give its lock back; -1 where the system gives none.
int watchCloses(int fd) {
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return -1;
  std::string path = "/proc/self/fd/" + std::to_string(fd);  // this very file, whatever its name
  if (inotify_add_watch(watch, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0) return watch;
  close(watch);
  return -1;
}

void forgetCloses(int watch) {
  char events[4096];
  while (read(watch, events, sizeof events) > 0) {
  }
}

}  // namespace

void lockFile(int fd, const char* name, bool exclusive, Screen* screen) {
  if (faultHits(FileCall::lock)) failFile("lock", name, errno);
  if (screen == nullptr) {
    takeLock(fd, name, exclusive, true);
    return;
  }
  if (takeLock(fd, name, exclusive, false)) return;
  // Watched before the next try: a release between that try and the wait is not missed.
  int watch = watchCloses(fd);
  double retry = watch >= 0 ? kLockRetryUnreported : kLockRetryUnwatched;
  double start = steadyNow();
  std::string notice = std::string("Waiting for ") + name + " ...";
  while (!takeLock(fd, name, exclusive, false)) {
    // The console shows what the program waits for once it has waited a while; the screen stays
    // as it was.
    double waited = steadyNow() - start;
    double pause = waited < kLockPatience ? std::min(retry, kLockPatience - waited) : retry;
    pauseShowingUntil(*screen, pause, waited >= kLockPatience ? notice : "", watch);
    if (watch >= 0) forgetCloses(watch);
  }
  if (watch >= 0) close(watch);
}
