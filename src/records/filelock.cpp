#include "records/filelock.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "records/filecall.h"

namespace {

// A wait for the lock this long is shown; it is tried again this often, so that it is taken
// about as soon as it is free.
constexpr double kLockPatience = 1.0;
constexpr double kLockRetry = 0.02;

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

double secondsSince(float start) {
  double elapsed = clockNow() - start;
  return elapsed < 0 ? elapsed + 86400 : elapsed;  // past midnight the clock starts again
}

}  // namespace

void lockFile(int fd, const char* name, bool exclusive, Screen* screen) {
  if (faultHits(FileCall::lock)) failFile("lock", name, errno);
  if (screen == nullptr) {
    takeLock(fd, name, exclusive, true);
    return;
  }
  if (takeLock(fd, name, exclusive, false)) return;
  // The console shows what the program waits for; the screen stays as it was.
  float start = clockNow();
  std::string notice = std::string("Waiting for ") + name + " ...";
  do pauseShowing(*screen, kLockRetry, secondsSince(start) >= kLockPatience ? notice : "");
  while (!takeLock(fd, name, exclusive, false));
}
