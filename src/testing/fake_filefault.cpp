/*
 * Makes one chosen file call fail: fileFault, shared with the test, is matched by kind, counted
 * down by skip and disarmed as it fires.
 */
#include "testing/fake_filefault.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

FileFault fileFault;

bool faultHits(FileCall call) {
  if (fileFault.call != call) return false;
  // With skip 2, two matching calls pass and the third fails.
  if (fileFault.skip > 0) {
    --fileFault.skip;
    return false;
  }
  if (fileFault.stop) _exit(kFaultStopStatus);
  fileFault.call = FileCall::none;
  errno = fileFault.errnoValue;
  return true;
}

bool writeFaultHits(int fd, const unsigned char* data, std::size_t size, off_t offset) {
  if (fileFault.call != FileCall::write || fileFault.skip > 0 || fileFault.shortBytes == 0)
    return faultHits(FileCall::write);
  FileFault fault = fileFault;
  fileFault.call = FileCall::none;
  std::size_t part = std::min<std::size_t>(fault.shortBytes, size);
  // A negative offset writes at the descriptor's current position.
  ssize_t stored = offset < 0 ? write(fd, data, part) : pwrite(fd, data, part, offset);
  (void)stored;
  if (fault.stop) _exit(kFaultStopStatus);
  // Set last, because the write above may change errno.
  errno = fault.errnoValue;
  return true;
}
