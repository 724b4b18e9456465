#include "records/filelock.h"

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

// *taken false when another program holds a lock that does not go with this one and wait is
// not set.
bool takeLock(Disk& disk, int fd, const char* name, bool exclusive, bool wait, bool* taken,
              std::string* err) {
  *taken = disk.lock(fd, exclusive, wait);
  if (*taken || (!wait && (errno == EAGAIN || errno == EACCES))) return true;
  return failFile("lock", name, errno, err);
}

// Reads the closes reported so far; what cannot be read is read at the next report.
void forgetCloses(Disk& disk, int watch) {
  char events[4096];
  while (disk.read(watch, events, sizeof events, -1) > 0) {
  }
}

}  // namespace

bool lockFile(Disk& disk, int fd, const char* name, bool exclusive, Screen* screen,
              std::string* err) {
  bool taken;
  if (!takeLock(disk, fd, name, exclusive, screen == nullptr, &taken, err)) return false;
  if (taken) return true;
  // Watched before the next try: a release between that try and the wait is not missed.
  int watch = disk.watchCloses(fd);
  double retry = watch >= 0 ? kLockRetryUnreported : kLockRetryUnwatched;
  double start = steadyNow();
  std::string notice = std::string("Waiting for ") + name + " ...";
  bool locked = true;
  while (locked && (locked = takeLock(disk, fd, name, exclusive, false, &taken, err)) && !taken) {
    // The console shows what the program waits for once it has waited a while; the screen stays
    // as it was.
    double waited = steadyNow() - start;
    double pause = waited < kLockPatience ? std::min(retry, kLockPatience - waited) : retry;
    pauseShowingUntil(*screen, pause, waited >= kLockPatience ? notice : "", watch);
    if (watch >= 0) forgetCloses(disk, watch);
  }
  if (watch >= 0) disk.release(watch);
  return locked;
}
