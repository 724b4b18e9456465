/*
 * Passes disk calls on to the real disk through wrappers that first ask fails() whether this call
 * is to break. A wrapper told yes skips the real call and returns -1 or false, with errno already
 * set by fails(). The kinds of call share one fault, its remaining skip count and the flags hit
 * and stopped, until setFault arms the next. Write, close and release differ: they may still call
 * the real disk on a failure.
 */
#include "testing/fake_disk.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

const char* diskCallName(DiskCall call) {
  // Indexed by the enum's value, so the names stand in the order of DiskCall: a kind added there
  // needs its name at the same place here.
  static const char* const names[] = {
      "none",           "open",         "stat",         "statName",
      "read",           "write",        "truncate",     "allocate",
      "sync",           "close",        "release",      "seek",
      "duplicate",      "rename",       "link",         "unlink",
      "readLink",       "changeGroup",  "changeMode",   "mayWrite",
      "lock",           "getAttribute", "setAttribute", "removeAttribute",
      "createInMemory", "watchCloses",  "listNames",    "random"};
  return names[static_cast<int>(call)];
}

// Reads through the standard library rather than a FakeDisk, so a snapshot neither uses up a fault
// nor fails after a stop. Subdirectories are not entered, and a directory that cannot be opened
// gives an empty map.
std::map<std::string, std::string> directoryFiles() {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    if (!entry.is_regular_file(error)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

void FakeDisk::setFault(const DiskFault& next) {
  fault = next;
  // Lifts an earlier stop too, so calls reach the real disk again.
  hit = stopped = false;
  filesAtStop.clear();
}

// Asking counts, so each wrapper asks once per call. With skip 2 the first two calls of the kind
// pass, the third fails and sets hit, and the fourth passes again unless the fault was a stop.
bool FakeDisk::fails(DiskCall call) {
  if (stopped) {
    errno = EIO;
    return true;
  }
  if (fault.call != call || hit) return false;
  if (fault.skip > 0) {
    --fault.skip;
    return false;
  }
  hit = true;
  if (fault.stop) {
    stopped = true;
    // Taken before errno is set, since reading the files may change errno.
    filesAtStop = directoryFiles();
    errno = EIO;
    return true;
  }
  errno = fault.errnoValue;
  return true;
}

int FakeDisk::open(const char* path, int flags, mode_t mode) {
  return fails(DiskCall::open) ? -1 : real.open(path, flags, mode);
}

bool FakeDisk::stat(int fd, struct stat* status) {
  return !fails(DiskCall::stat) && real.stat(fd, status);
}

bool FakeDisk::statName(const char* path, bool follow, struct stat* status) {
  return !fails(DiskCall::statName) && real.statName(path, follow, status);
}

ssize_t FakeDisk::read(int fd, void* out, size_t size, off_t offset) {
  return fails(DiskCall::read) ? -1 : real.read(fd, out, size, offset);
}

ssize_t FakeDisk::write(int fd, const void* data, size_t size, off_t offset) {
  // The conditions under which fails() would hit now, tested without counting, so that the data is
  // stored before a stop takes its snapshot. With shortBytes 100 and a size of 30 all 30 bytes are
  // stored, and the call still returns -1.
  bool part =
      !stopped && !hit && fault.call == DiskCall::write && fault.skip == 0 && fault.shortBytes > 0;
  if (part) {
    // What a failing disk stores first, then the failure or the stop.
    size_t stored = std::min<size_t>(fault.shortBytes, size);
    // A real failure here returns before fails() is asked, so the fault stays armed for the next
    // write.
    if (real.write(fd, data, stored, offset) < 0) return -1;
  }
  return fails(DiskCall::write) ? -1 : real.write(fd, data, size, offset);
}

bool FakeDisk::truncate(int fd, off_t length) {
  return !fails(DiskCall::truncate) && real.truncate(fd, length);
}

bool FakeDisk::allocate(int fd, off_t length) {
  return !fails(DiskCall::allocate) && real.allocate(fd, length);
}

bool FakeDisk::sync(int fd) {
  return !fails(DiskCall::sync) && real.sync(fd);
}

bool FakeDisk::close(int fd) {
  // A descriptor is free again whatever close says, a stopped run's too: a kill closes it.
  if (!fails(DiskCall::close)) return real.close(fd);
  // The errno set by fails() is kept for the caller over the release, which might change it.
  int error = errno;
  real.release(fd);
  errno = error;
  return false;
}

void FakeDisk::release(int fd) {
  (void)fails(DiskCall::release);  // counted; the descriptor goes whatever the disk says
  real.release(fd);
}

off_t FakeDisk::seek(int fd, off_t offset) {
  return fails(DiskCall::seek) ? -1 : real.seek(fd, offset);
}

int FakeDisk::duplicate(int fd) {
  return fails(DiskCall::duplicate) ? -1 : real.duplicate(fd);
}

bool FakeDisk::rename(const char* from, const char* to) {
  return !fails(DiskCall::rename) && real.rename(from, to);
}

bool FakeDisk::link(int fd, const char* path, const char* name) {
  return !fails(DiskCall::link) && real.link(fd, path, name);
}

bool FakeDisk::unlink(const char* name) {
  return !fails(DiskCall::unlink) && real.unlink(name);
}

ssize_t FakeDisk::readLink(int fd, char* out, size_t size) {
  return fails(DiskCall::readLink) ? -1 : real.readLink(fd, out, size);
}

bool FakeDisk::changeGroup(int fd, gid_t group) {
  return !fails(DiskCall::changeGroup) && real.changeGroup(fd, group);
}

bool FakeDisk::changeMode(int fd, mode_t mode) {
  return !fails(DiskCall::changeMode) && real.changeMode(fd, mode);
}

bool FakeDisk::mayWrite(int fd, const char* path) {
  return !fails(DiskCall::mayWrite) && real.mayWrite(fd, path);
}

bool FakeDisk::lock(int fd, bool exclusive, bool wait) {
  return !fails(DiskCall::lock) && real.lock(fd, exclusive, wait);
}

ssize_t FakeDisk::getAttribute(int fd, const char* path, const char* attribute, void* out,
                               size_t size) {
  return fails(DiskCall::getAttribute) ? -1 : real.getAttribute(fd, path, attribute, out, size);
}

bool FakeDisk::setAttribute(int fd, const char* attribute, const void* data, size_t size) {
  return !fails(DiskCall::setAttribute) && real.setAttribute(fd, attribute, data, size);
}

bool FakeDisk::removeAttribute(int fd, const char* attribute) {
  return !fails(DiskCall::removeAttribute) && real.removeAttribute(fd, attribute);
}

int FakeDisk::createInMemory(const char* name) {
  return fails(DiskCall::createInMemory) ? -1 : real.createInMemory(name);
}

int FakeDisk::watchCloses(int fd) {
  return fails(DiskCall::watchCloses) ? -1 : real.watchCloses(fd);
}

bool FakeDisk::listNames(std::vector<std::string>* names) {
  return !fails(DiskCall::listNames) && real.listNames(names);
}

bool FakeDisk::random(void* out, size_t size) {
  return !fails(DiskCall::random) && real.random(out, size);
}
