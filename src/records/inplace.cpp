#include "records/inplace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/keyboard.h"
#include "console/signalhold.h"
#include "records/breakwatch.h"
#include "records/filecall.h"
#include "records/regfile.h"

namespace {

// Bytes copied at a time.
constexpr size_t kCopyBlock = 1 << 20;

// Takes room for length bytes in fd before any is written: false with errno set when the disk or
// the player's limit has none. A file system that cannot say goes on without.
bool reserveRoom(int fd, off_t length) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(length) > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  if (length == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return true;
  return errno == EOPNOTSUPP || errno == ENOSYS;
}

}  // namespace

void writeInPlace(const std::string& name, int source, Screen* screen) {
  // Copies in place take turns under the registry's writers' lock, not a lock on the file itself,
  // which anyone who may read the file could hold for ever.
  RegistryFile writers;
  bool locked = lockWriters(screen, &writers);
  int target;
  struct stat status;
  if (!openRegular(name.c_str(), O_RDWR, false, &target, &status))
    failFile("replace", name, ENOENT);
  off_t length = fileLength(source, name);
  HeldSignals held = holdSignals();
  // Room beside the old text first, while it is whole: a disk without it keeps the old.
  if (!reserveRoom(target, length)) failFile("write", name, errno);
  // Emptied before the first byte of the new goes in: from now on the file holds nothing or a
  // part of the new from its start, never the new followed by the rest of the old. The room
  // the old text gave back is taken again at once.
  if (ftruncate(target, 0) != 0) failFile("write", name, errno);
  if (!reserveRoom(target, length)) failFile("write", name, errno);
  std::string block(kCopyBlock, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(block.data());
  BreakWatch watch = startBreakWatch(screen, 1);
  for (off_t done = 0; done < length;) {
    size_t size = static_cast<size_t>(std::min<off_t>(kCopyBlock, length - done));
    if (breakSeen(watch)) {
      // Part of it is the new file already: a file cut to nothing says so plainly.
      if (done > 0) (void)ftruncate(target, 0);
      breakProgram(*screen);
    }
    bool read = readFully(source, name, bytes, size, done) == size;
    if (read && writeFully(target, bytes, size, done)) {
      done += size;
      continue;
    }
    int error = read ? errno : EIO;
    (void)ftruncate(target, 0);  // the write may have stored part of its block
    failFile("write", name, error);
  }
  if (!syncFile(target)) failFile("write", name, errno);
  if (!closeFile(target)) failFile("close", name, errno);
  if (locked) closeRegistry(writers);
  releaseSignals(held);
}
