#include "records/inplace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "console/signalhold.h"
#include "records/breakwatch.h"
#include "records/filecall.h"
#include "records/regfile.h"

namespace {

// Bytes copied at a time.
constexpr size_t kCopyBlock = 1 << 20;

// Takes room for length bytes in fd before any is written: false with errno set when the disk or
// the player's limit has none. A file system that cannot say goes on without. getrlimit cannot
// fail for RLIMIT_FSIZE; were it to, the disk alone would say.
bool reserveRoom(Disk& disk, int fd, off_t length) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(length) > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  if (length == 0 || disk.allocate(fd, length)) return true;
  return errno == EOPNOTSUPP || errno == ENOSYS;
}

// The copy into target, open for writing, of length bytes of source.
bool copyInto(Records& records, const std::string& name, int source, int target, off_t length,
              std::string* err) {
  Disk& disk = *records.disk;
  // Room beside the old text first, while it is whole: a disk without it keeps the old.
  if (!reserveRoom(disk, target, length)) return failFile("write", name, errno, err);
  // Emptied before the first byte of the new goes in: from now on the file holds nothing or a
  // part of the new from its start, never the new followed by the rest of the old. The room
  // the old text gave back is taken again at once.
  if (!disk.truncate(target, 0)) return failFile("write", name, errno, err);
  if (!reserveRoom(disk, target, length)) return failFile("write", name, errno, err);
  std::string block(kCopyBlock, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(block.data());
  BreakWatch watch = startBreakWatch(records.screen, 1);
  for (off_t done = 0; done < length;) {
    size_t size = static_cast<size_t>(std::min<off_t>(kCopyBlock, length - done));
    if (breakSeen(watch)) {
      // Part of it is the new file already: a file cut to nothing says so plainly. Where the
      // cut fails, the file holds the first part of the new, which the ranking's reader shows.
      if (done > 0) (void)disk.truncate(target, 0);
      breakWatched(watch);
    }
    size_t got;
    // A source that cannot be read leaves the file holding the first part of the new.
    if (!readFully(disk, source, name, bytes, size, done, &got, err)) return false;
    bool read = got == size;
    if (read && writeFully(disk, target, bytes, size, done)) {
      done += size;
      continue;
    }
    int error = read ? errno : EIO;
    // The write may have stored part of its block; where the cut fails as well, the file holds
    // the first part of the new.
    (void)disk.truncate(target, 0);
    return failFile("write", name, error, err);
  }
  if (!disk.sync(target)) return failFile("write", name, errno, err);
  return true;
}

}  // namespace

bool writeInPlace(Records& records, const std::string& name, int source, std::string* err) {
  Disk& disk = *records.disk;
  // Copies in place take turns under the registry's writers' lock, not a lock on the file itself,
  // which anyone who may read the file could hold for ever.
  RegistryFile writers;
  bool locked;
  if (!lockWriters(records, &writers, &locked, err)) return false;
  int target;
  struct stat status;
  if (!openRegular(disk, name.c_str(), O_RDWR, false, &target, &status, err)) return false;
  if (target < 0) return failFile("replace", name, ENOENT, err);
  off_t length;
  SignalHold held;
  bool copied = fileLength(disk, source, name, &length, err) &&
                copyInto(records, name, source, target, length, err);
  if (!copied) {
    disk.release(target);
    return false;
  }
  if (!disk.close(target)) return failFile("close", name, errno, err);
  return !locked || closeRegistry(writers, err);
}
