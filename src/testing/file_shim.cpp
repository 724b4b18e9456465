// Preloaded into the real program by tests that force the moment a race over a file needs;
// nothing else links it. From the environment:
//   KLAVO_SHIM_NO_TMPFILE=1: every open with O_TMPFILE fails with EOPNOTSUPP, as on a file
//     system without unnamed files.
//   KLAVO_SHIM_NAME=name, KLAVO_SHIM_TOLD=fifo, KLAVO_SHIM_GO=fifo: the program stops at moments
//     that concern the file name of the current directory, says which as a line into TOLD,
//     followed by its pid, and goes on once the test writes a byte into GO (or closes it):
//       "looked" once it has seen a symbolic link under the name (lstat, or readlinkat on a
//         descriptor of the link), and "opened" once the open that follows has returned;
//       with KLAVO_SHIM_HOLD_AT=n, "held" before the nth call that changes the file under the
//         name (write, pwrite, ftruncate, fallocate), where the test may kill it.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

const char* watched() {
  return std::getenv("KLAVO_SHIM_NAME");
}

// Whether path, as the program gave it, is the watched name of the current directory.
bool isWatchedName(const char* path) {
  const char* name = watched();
  return name != nullptr && path != nullptr && std::strcmp(path, name) == 0;
}

// Whether fd is open on the watched name, as the kernel names it.
bool isWatchedFile(int fd) {
  const char* name = watched();
  if (name == nullptr || fd < 0) return false;
  static auto realReadlink = real<ssize_t (*)(const char*, char*, size_t)>("readlink");
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = realReadlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* slash = std::strrchr(target, '/');
  return slash != nullptr && std::strcmp(slash + 1, name) == 0;
}

int toldFd = -1, goFd = -1;

// Says what, and waits for the test's byte.
void stopAt(const char* what) {
  const char* told = std::getenv("KLAVO_SHIM_TOLD");
  const char* go = std::getenv("KLAVO_SHIM_GO");
  if (told == nullptr || go == nullptr) return;
  int saved = errno;
  static auto realOpen = real<int (*)(const char*, int, ...)>("open");
  static auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
  static auto realRead = real<ssize_t (*)(int, void*, size_t)>("read");
  if (toldFd < 0) toldFd = realOpen(told, O_WRONLY | O_CLOEXEC);
  if (goFd < 0) goFd = realOpen(go, O_RDONLY | O_CLOEXEC);
  std::string line = std::string(what) + " " + std::to_string(getpid()) + "\n";
  (void)realWrite(toldFd, line.data(), line.size());
  char byte;
  while (realRead(goFd, &byte, 1) < 0 && errno == EINTR) {
  }  // a byte, or the end: the test has gone
  errno = saved;
}

bool looked = false;

void afterOpen() {
  if (!looked) return;
  looked = false;
  stopAt("opened");
}

int changes = 0;

void beforeChange(int fd) {
  static const char* setting = std::getenv("KLAVO_SHIM_HOLD_AT");
  static int holdAt = setting != nullptr ? std::atoi(setting) : 0;
  if (holdAt <= 0 || !isWatchedFile(fd)) return;
  if (++changes == holdAt) stopAt("held");
}

bool refusedAsTmpfile(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || std::getenv("KLAVO_SHIM_NO_TMPFILE") == nullptr)
    return false;
  errno = EOPNOTSUPP;
  return true;
}

// Every open of the program: its mode comes only where its flags ask for one.
int openWatched(int directory, const char* path, int flags, va_list arguments) {
  static auto realOpenat = real<int (*)(int, const char*, int, ...)>("openat");
  bool withMode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
  mode_t mode = withMode ? va_arg(arguments, mode_t) : 0;
  if (refusedAsTmpfile(flags)) return -1;
  int fd = realOpenat(directory, path, flags, mode);
  afterOpen();
  return fd;
}

}  // namespace

extern "C" {

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  int fd = openWatched(directory, path, flags, arguments);
  va_end(arguments);
  return fd;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  int fd = openWatched(AT_FDCWD, path, flags, arguments);
  va_end(arguments);
  return fd;
}

// The same calls under their large-file names.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char* path, int flags, ...) __attribute__((alias("openat")));

int lstat(const char* path, struct stat* status) {
  static auto realLstat = real<int (*)(const char*, struct stat*)>("lstat");
  int result = realLstat(path, status);
  if (result == 0 && S_ISLNK(status->st_mode) && isWatchedName(path)) {
    stopAt("looked");
    looked = true;
  }
  return result;
}

ssize_t readlinkat(int directory, const char* path, char* text, size_t size) {
  static auto realReadlinkat = real<ssize_t (*)(int, const char*, char*, size_t)>("readlinkat");
  ssize_t length = realReadlinkat(directory, path, text, size);
  if (length >= 0 && path[0] == '\0' && isWatchedFile(directory)) {
    stopAt("looked");
    looked = true;
  }
  return length;
}

ssize_t write(int fd, const void* bytes, size_t size) {
  static auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
  beforeChange(fd);
  return realWrite(fd, bytes, size);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  static auto realPwrite = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  beforeChange(fd);
  return realPwrite(fd, bytes, size, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
  static auto realPwrite = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  beforeChange(fd);
  return realPwrite(fd, bytes, size, offset);
}

int ftruncate(int fd, off_t length) {
  static auto realFtruncate = real<int (*)(int, off_t)>("ftruncate");
  beforeChange(fd);
  return realFtruncate(fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static auto realFallocate = real<int (*)(int, int, off_t, off_t)>("fallocate");
  beforeChange(fd);
  return realFallocate(fd, mode, offset, length);
}

}  // extern "C"
