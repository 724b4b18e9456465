#include "records/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

// Nothing to undo at the program's end, which may come where no descriptor is left to spare.
static_assert(std::is_trivially_destructible_v<RealDisk>);

namespace {

// The call again while a signal interrupts it.
template <typename Call>
auto retried(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

int RealDisk::open(const char* path, int flags, mode_t mode) {
  return retried([&] { return ::open(path, flags, mode); });
}

bool RealDisk::stat(int fd, struct stat* status) {
  return fstat(fd, status) == 0;
}

bool RealDisk::statName(const char* path, bool follow, struct stat* status) {
  return fstatat(AT_FDCWD, path, status, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

ssize_t RealDisk::read(int fd, void* out, size_t size, off_t offset) {
  return retried([&] { return offset < 0 ? ::read(fd, out, size) : pread(fd, out, size, offset); });
}

ssize_t RealDisk::write(int fd, const void* data, size_t size, off_t offset) {
  return retried(
      [&] { return offset < 0 ? ::write(fd, data, size) : pwrite(fd, data, size, offset); });
}

bool RealDisk::truncate(int fd, off_t length) {
  return retried([&] { return ftruncate(fd, length); }) == 0;
}

bool RealDisk::allocate(int fd, off_t length) {
  return retried([&] { return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length); }) == 0;
}

bool RealDisk::sync(int fd) {
  return retried([&] { return fdatasync(fd); }) == 0;
}

bool RealDisk::close(int fd) {
  // Linux releases the descriptor even when close reports an error, so it is never retried;
  // an interrupted close has done its work.
  return ::close(fd) == 0 || errno == EINTR;
}

void RealDisk::release(int fd) {
  // Whatever close says, the descriptor is free again, and nothing was written through it that
  // a report could still save.
  (void)::close(fd);
}

off_t RealDisk::seek(int fd, off_t offset) {
  return lseek(fd, offset, SEEK_SET);
}

int RealDisk::duplicate(int fd) {
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool RealDisk::rename(const char* from, const char* to) {
  return ::rename(from, to) == 0;
}

bool RealDisk::link(int fd, const char* path, const char* name) {
  if (path == nullptr) return linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0;
  return linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

bool RealDisk::unlink(const char* name) {
  return ::unlink(name) == 0;
}

ssize_t RealDisk::readLink(int fd, char* out, size_t size) {
  return readlinkat(fd, "", out, size);
}

bool RealDisk::changeGroup(int fd, gid_t group) {
  return fchown(fd, static_cast<uid_t>(-1), group) == 0;
}

bool RealDisk::changeMode(int fd, mode_t mode) {
  return fchmod(fd, mode) == 0;
}

bool RealDisk::mayWrite(int fd, const char* path) {
  if (fd >= 0) return faccessat(fd, "", W_OK, AT_EMPTY_PATH | AT_EACCESS) == 0;
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

bool RealDisk::lock(int fd, bool exclusive, bool wait) {
  struct flock lock = {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long it grows
  return retried([&] { return fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock); }) == 0;
}

ssize_t RealDisk::getAttribute(int fd, const char* path, const char* attribute, void* out,
                               size_t size) {
  return path != nullptr ? lgetxattr(path, attribute, out, size)
                         : fgetxattr(fd, attribute, out, size);
}

bool RealDisk::setAttribute(int fd, const char* attribute, const void* data, size_t size) {
  return fsetxattr(fd, attribute, data, size, 0) == 0;
}

bool RealDisk::removeAttribute(int fd, const char* attribute) {
  return fremovexattr(fd, attribute) == 0;
}

int RealDisk::createInMemory(const char* name) {
  return memfd_create(name, MFD_CLOEXEC);
}

int RealDisk::watchCloses(int fd) {
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return -1;
  std::string path = "/proc/self/fd/" + std::to_string(fd);  // this very file, whatever its name
  if (inotify_add_watch(watch, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0) return watch;
  ::close(watch);  // never used: nothing to report
  return -1;
}

bool RealDisk::listNames(std::vector<std::string>* names) {
  DIR* directory = opendir(".");
  if (directory == nullptr) return false;
  names->clear();
  errno = 0;
  while (const dirent* entry = readdir(directory)) names->push_back(entry->d_name);
  int error = errno;
  closedir(directory);  // a directory only read: its close has nothing to report
  errno = error;
  return error == 0;
}

bool RealDisk::random(void* out, size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t got = retried([&] { return getrandom(bytes, size, 0); });
    if (got < 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}
