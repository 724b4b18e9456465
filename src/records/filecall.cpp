#include "records/filecall.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/fatal.h"
#include "records/sharing.h"
#include "records/trust.h"

void failFile(const char* doing, const std::string& name, int errnoValue,
              const std::string& advice) {
  fatalFileError(std::string("cannot ") + doing + " " + name, errnoValue, advice);
}

namespace {

// Attempts at a name whose entry another program changes between two looks at it.
constexpr int kOpenAttempts = 8;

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

// What openThroughLink comes back with when the name held no link by its second look.
constexpr int kNoLinkNow = -2;

// The file the link under name leads to. The link is judged on a descriptor of its own and its
// text read from that descriptor, so that the link judged is the link followed. A link in a
// directory that others can write to may have been put there to make the player write into a
// file of the player's own: only the player's links and root's are trusted. The directory's
// owner could replace the file, but not write into the player's own through it. Where the text
// leads is the link owner's to answer for, and followed as the system follows it.
int openThroughLink(const char* name, int access) {
  int link = sysOpen(name, O_PATH | O_NOFOLLOW);
  if (link < 0) {
    if (errno == ENOENT) return kNoLinkNow;
    failFile("open", name, errno);
  }
  struct stat status;
  if (faultHits(FileCall::stat) || fstat(link, &status) != 0) {
    int error = errno;
    close(link);
    failFile("open", name, error);
  }
  if (!S_ISLNK(status.st_mode)) {
    close(link);
    return kNoLinkNow;
  }
  if (status.st_uid != geteuid() && status.st_uid != 0) {
    close(link);
    fatal(std::string("cannot open ") + name +
          ": it is a symbolic link of another user, not followed (ERR=70)");
  }
  char text[PATH_MAX];
  ssize_t length = readlinkat(link, "", text, sizeof text);
  int error = length == static_cast<ssize_t>(sizeof text) ? ENAMETOOLONG : errno;
  close(link);
  if (length < 0 || length == static_cast<ssize_t>(sizeof text)) failFile("open", name, error);
  text[length] = '\0';
  int fd = sysOpen(text, access);
  if (fd < 0) failFile("open", name, errno);
  return fd;
}

std::string userName(uid_t user) {
  std::vector<char> buffer(16384);
  passwd entry, *found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return entry.pw_name;
  return "the user " + std::to_string(user);
}

std::string groupName(gid_t group) {
  std::vector<char> buffer(16384);
  struct group entry, *found = nullptr;
  if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return entry.gr_name;
  return std::to_string(group);
}

// Whether this process acts with group's rights.
bool processInGroup(gid_t group) {
  if (getegid() == group) return true;
  int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? count : 0);
  count = getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.end();
}

bool hasAclAttribute(const char* path, const char* attribute) {
  return lgetxattr(path, attribute, nullptr, 0) > 0;
}

std::string currentDirectory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

// The line after a refusal of the system's permissions: who may mend it, and how.
std::string refusalLine(const char* name, int access) {
  Refusal refusal;
  refusal.name = name;
  refusal.directory = currentDirectory();
  refusal.writing = (access & O_ACCMODE) != O_RDONLY;
  refusal.player = userName(geteuid());
  struct stat directory, file;
  if (stat(".", &directory) != 0) return std::string();
  refusal.fileExists = lstat(name, &file) == 0;
  if (refusal.fileExists && !S_ISREG(file.st_mode)) return std::string();
  const struct stat& owned = refusal.fileExists ? file : directory;
  refusal.owner = userName(owned.st_uid);
  refusal.ownerIsPlayer = owned.st_uid == geteuid();
  refusal.ownerIsRoot = owned.st_uid == 0;
  refusal.group = groupName(owned.st_gid);
  refusal.playerInGroup = processInGroup(owned.st_gid);
  refusal.mode = owned.st_mode;
  if (refusal.fileExists) {
    refusal.hasAcl = hasAclAttribute(name, "system.posix_acl_access");
    if (directory.st_gid != file.st_gid && (directory.st_mode & S_IWGRP)) {
      refusal.directoryGroup = groupName(directory.st_gid);
      refusal.playerInDirectoryGroup = processInGroup(directory.st_gid);
    }
  }
  return refusalAdvice(refusal);
}

[[noreturn]] void refuseOpen(const char* name, int access, int error) {
  refuseFile("open", name, access, error);
}

mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Gives the new file fd its shape: the directory's group where asked, then the mode, or, where
// the directory's default ACL decided, only the maker's own read and write where it left them out.
void applyShape(int fd, const NewFileShape& shape, const struct stat& directory) {
  if (shape.directoryGroup) (void)fchown(fd, static_cast<uid_t>(-1), directory.st_gid);
  struct stat status;
  if (fstat(fd, &status) != 0) return;
  mode_t mode = shape.aclDecides ? (status.st_mode & 07777) | S_IRUSR | S_IWUSR : shape.mode;
  if ((status.st_mode & 07777) != mode) (void)fchmod(fd, mode);
}

// Makes name, which did not exist, shaped as its directory shares, and opens it for reading and
// writing. It has no name until it has its shape, where the file system allows, so that nobody
// opens it in between; elsewhere it is made with its mode and given its group at once. False
// with errno EEXIST when something stood under the name by then; ends the program on other
// failures.
bool makeShared(const char* name, int* fd) {
  struct stat directory;
  if (faultHits(FileCall::stat) || stat(".", &directory) != 0) failFile("open", name, errno);
  bool mayTakeGroup = geteuid() == 0 || processInGroup(directory.st_gid);
  bool defaultAcl = hasAclAttribute(".", "system.posix_acl_default");
  NewFileShape shape = newRegistryShape(directory, currentUmask(), mayTakeGroup, defaultAcl);
  *fd = createUnnamedFile(shape.mode);
  if (*fd >= 0) {
    applyShape(*fd, shape, directory);
    if (nameFile(*fd, name)) return true;
    int error = errno;
    close(*fd);
    *fd = -1;
    if (error == EEXIST) return false;
    if (error != EOPNOTSUPP) failFile("open", name, error);
  } else if (errno != EOPNOTSUPP) {
    refuseOpen(name, O_RDWR, errno);
  }
  // The process has one thread, so that no other file is made while the umask is set aside.
  mode_t mask = umask(0);
  *fd = sysOpen(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, shape.mode);
  int error = errno;
  umask(mask);
  if (*fd < 0) {
    if (error == EEXIST) return false;
    refuseOpen(name, O_RDWR, error);
  }
  applyShape(*fd, shape, directory);
  return true;
}

}  // namespace

void refuseFile(const char* doing, const char* name, int access, int errnoValue) {
  bool permission = errnoValue == EACCES || errnoValue == EPERM;
  failFile(doing, name, errnoValue, permission ? refusalLine(name, access) : std::string());
}

bool openRegular(const char* name, int access, bool create, int* fd, struct stat* status) {
  bool throughLink = false;
  for (int attempt = 1;; ++attempt) {
    if (attempt > kOpenAttempts)
      fatal(std::string("cannot open ") + name + ": another program keeps changing it (ERR=57)");
    // O_NOFOLLOW opens no link.
    *fd = sysOpen(name, access | O_NOFOLLOW);
    if (*fd >= 0) break;
    if (errno == ELOOP) {
      *fd = openThroughLink(name, access);
      throughLink = *fd >= 0;
      if (throughLink) break;
      continue;  // the link has gone since the first look
    }
    if (errno != ENOENT) refuseOpen(name, access, errno);
    if (!create) return false;
    if (makeShared(name, fd)) break;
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

namespace {

std::string descriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

int createUnnamedFile(mode_t mode) {
  int fd = sysOpen(".", O_RDWR | O_TMPFILE, mode);
  if (fd < 0) {
    // Older systems take the flag for O_DIRECTORY alone, or refuse it.
    if (errno == EISDIR || errno == EINVAL || errno == ENOTSUP) errno = EOPNOTSUPP;
    return -1;
  }
  // Without the right to name a descriptor (root's), it is named through its entry in /proc.
  struct stat own, named;
  bool nameable =
      geteuid() == 0 || (fstat(fd, &own) == 0 && stat(descriptorPath(fd).c_str(), &named) == 0 &&
                         own.st_ino == named.st_ino && own.st_dev == named.st_dev);
  if (nameable) return fd;
  close(fd);
  errno = EOPNOTSUPP;
  return -1;
}

bool nameFile(int fd, const char* name) {
  if (faultHits(FileCall::link)) return false;
  if (linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT && errno != EPERM) return false;
  if (linkat(AT_FDCWD, descriptorPath(fd).c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno == ENOENT || errno == EPERM) errno = EOPNOTSUPP;  // no way to name it here
  return false;
}

std::string unguessableWord() {
  unsigned char bytes[8];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failFile("create", "a new file", errno);
    got += static_cast<size_t>(n);
  }
  char word[17];
  for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(word + 2 * i, 3, "%02x", bytes[i]);
  return word;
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
