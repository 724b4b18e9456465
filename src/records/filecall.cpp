#include "records/filecall.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/fatal.h"
#include "records/trust.h"

void failFile(const char* doing, const std::string& name, int errnoValue) {
  fatalFileError(std::string("cannot ") + doing + " " + name, errnoValue);
}

namespace {

int sysOpen(const char* name, int flags, mode_t mode = 0666) {
  if (faultHits(FileCall::open)) return -1;
  int fd;
  do fd = open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

// A link in a directory that others can write to may have been put there to make the player
// write into a file of the player's own: only the player's links and root's are trusted. The
// directory's owner could replace the file, but not write into the player's own through it.
bool trustedLink(const char* name) {
  struct stat link;
  if (faultHits(FileCall::stat) || lstat(name, &link) != 0) failFile("open", name, errno);
  return S_ISLNK(link.st_mode) && (link.st_uid == geteuid() || link.st_uid == 0);
}

// A second name of the file, where others could have made it, may have been made to lead the
// player's run into a file of the player's own.
void requireOwnName(int fd, const char* name, const struct stat& status) {
  struct stat directory;
  if (status.st_nlink <= 1) return;
  if (faultHits(FileCall::stat) || stat(".", &directory) != 0) {
    int error = errno;
    close(fd);
    failFile("open", name, error);
  }
  if (hardLinksTrusted(status, directory, geteuid())) return;
  close(fd);
  fatal(std::string("cannot open ") + name + ": it has " + std::to_string(status.st_nlink) +
        " hard links, one of which another user may have made (ERR=70)");
}

}  // namespace

bool openRegular(const char* name, int access, bool create, int* fd, struct stat* status) {
  // O_NOFOLLOW opens no link, and with O_CREAT it creates nothing where a link stands.
  *fd = sysOpen(name, access | O_NOFOLLOW | (create ? O_CREAT : 0));
  bool throughLink = *fd < 0 && errno == ELOOP;
  if (throughLink) {
    if (!trustedLink(name))
      fatal(std::string("cannot open ") + name +
            ": it is a symbolic link of another user, not followed (ERR=70)");
    *fd = sysOpen(name, access);
  }
  if (*fd < 0) {
    if (errno == ENOENT && !create) return false;
    failFile("open", name, errno);
  }
  regularStatus(*fd, name, status);
  // Where the player's or root's own link leads is theirs to answer for.
  if (!throughLink) requireOwnName(*fd, name, *status);
  return true;
}

void regularStatus(int fd, const char* name, struct stat* status) {
  if (faultHits(FileCall::stat) || fstat(fd, status) != 0) {
    int error = errno;
    close(fd);
    failFile("read", name, error);
  }
  if (S_ISREG(status->st_mode)) return;
  close(fd);
  fatal(std::string("cannot open ") + name + ": it is " + kindOf(status->st_mode) +
        ", not a regular file (ERR=57)");
}

int openFile(const char* name, int flags) {
  return sysOpen(name, flags);
}

int createNewFile(const char* name, mode_t mode) {
  // With O_EXCL the open makes nothing where a link stands, dangling or not.
  return sysOpen(name, O_RDWR | O_CREAT | O_EXCL, mode);
}

size_t readFully(int fd, const std::string& name, unsigned char* out, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = -1;
    if (!faultHits(FileCall::read)) {
      do
        got = offset < 0 ? read(fd, out + done, size - done)
                         : pread(fd, out + done, size - done, offset + done);
      while (got < 0 && errno == EINTR);
    }
    if (got < 0) failFile("read", name, errno);
    if (got == 0) break;
    done += got;
  }
  return done;
}

namespace {

bool writeWithoutSeam(int fd, const unsigned char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t put = offset < 0 ? write(fd, data, size) : pwrite(fd, data, size, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    data += put;
    size -= put;
    if (offset >= 0) offset += put;
  }
  return true;
}

}  // namespace

bool writeFully(int fd, const unsigned char* data, size_t size, off_t offset) {
  if (writeFaultHits(fd, data, size, offset)) return false;
  return writeWithoutSeam(fd, data, size, offset);
}

bool syncFile(int fd) {
  if (faultHits(FileCall::sync)) return false;
  int result;
  do result = fdatasync(fd);
  while (result < 0 && errno == EINTR);
  return result == 0;
}

bool closeFile(int fd) {
  if (faultHits(FileCall::close)) {
    close(fd);
    return false;
  }
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  return close(fd) == 0 || errno == EINTR;
}

off_t fileLength(int fd, const std::string& name) {
  struct stat status;
  if (faultHits(FileCall::stat) || fstat(fd, &status) != 0) failFile("read", name, errno);
  return status.st_size;
}
