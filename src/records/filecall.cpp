#include "records/filecall.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/fatal.h"
#include "records/access.h"
#include "records/sharing.h"
#include "records/trust.h"

bool failFile(const char* doing, const std::string& name, int errnoValue, std::string* err) {
  return failFile(doing, name, errnoValue, std::string(), err);
}

bool failFile(const char* doing, const std::string& name, int errnoValue, const std::string& advice,
              std::string* err) {
  return fail(fileErrorText(std::string("cannot ") + doing + " " + name, errnoValue, advice), err);
}

bool fail(const std::string& message, std::string* err) {
  *err = message;
  return false;
}

namespace {

// Attempts at a name whose entry another program changes between two looks at it.
constexpr int kOpenAttempts = 8;

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

// A second name of the file, where others could have made it, may have been made to lead the
// player's run into a file of the player's own. Releases fd on failure.
bool requireOwnName(Disk& disk, int fd, const char* name, const struct stat& status,
                    std::string* err) {
  struct stat directory;
  if (status.st_nlink <= 1) return true;
  if (!disk.statName(".", true, &directory)) {
    int error = errno;
    disk.release(fd);
    return failFile("open", name, error, err);
  }
  if (hardLinksTrusted(status, directory, geteuid())) return true;
  disk.release(fd);
  return fail(std::string("cannot open ") + name + ": it has " + std::to_string(status.st_nlink) +
                  " hard links, one of which another user may have made (ERR=70)",
              err);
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

// What openThroughLink comes back with in *fd when the name held no link by its second look.
constexpr int kNoLinkNow = -2;

// The file the link under name leads to. The link is judged on a descriptor of its own and its
// text read from that descriptor, so that the link judged is the link followed. A link in a
// directory that others can write to may have been put there to make the player write into a
// file of the player's own: only the player's links and root's are trusted. The directory's
// owner could replace the file, but not write into the player's own through it. Where the text
// leads is the link owner's to answer for, and followed as the system follows it.
bool openThroughLink(Disk& disk, const char* name, int access, int* fd, std::string* err) {
  int link = openFile(disk, name, O_PATH | O_NOFOLLOW);
  if (link < 0) {
    *fd = kNoLinkNow;
    return errno == ENOENT || failFile("open", name, errno, err);
  }
  struct stat status;
  if (!disk.stat(link, &status)) {
    int error = errno;
    disk.release(link);
    return failFile("open", name, error, err);
  }
  if (!S_ISLNK(status.st_mode)) {
    disk.release(link);
    *fd = kNoLinkNow;
    return true;
  }
  if (status.st_uid != geteuid() && status.st_uid != 0) {
    disk.release(link);
    return fail(std::string("cannot open ") + name +
                    ": it is a symbolic link of another user, not followed (ERR=70)" + '\n' +
                    linkAdvice(name, currentDirectory(), userName(status.st_uid)),
                err);
  }
  char text[PATH_MAX];
  ssize_t length = disk.readLink(link, text, sizeof text);
  int error = length == static_cast<ssize_t>(sizeof text) ? ENAMETOOLONG : errno;
  disk.release(link);
  if (length < 0 || length == static_cast<ssize_t>(sizeof text))
    return failFile("open", name, error, err);
  text[length] = '\0';
  *fd = openFile(disk, text, access);
  return *fd >= 0 || failFile("open", name, errno, err);
}

// Whether this process acts with group's rights.
bool processInGroup(gid_t group) {
  if (getegid() == group) return true;
  int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? count : 0);
  count = getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.end();
}

// Whether the name carries the attribute; one the system cannot read counts as none.
bool hasAclAttribute(Disk& disk, const char* path, const char* attribute) {
  return disk.getAttribute(-1, path, attribute, nullptr, 0) > 0;
}

// The line after a refusal of the system's permissions: who may mend it, and how; none where
// the directory or the file cannot be looked at.
std::string refusalLine(Disk& disk, const char* name, int access) {
  Refusal refusal;
  refusal.name = name;
  refusal.directory = currentDirectory();
  refusal.writing = (access & O_ACCMODE) != O_RDONLY;
  refusal.player = userName(geteuid());
  struct stat directory, file;
  if (!disk.statName(".", true, &directory)) return std::string();
  refusal.fileExists = disk.statName(name, false, &file);
  if (refusal.fileExists && !S_ISREG(file.st_mode)) return std::string();
  const struct stat& owned = refusal.fileExists ? file : directory;
  refusal.owner = userName(owned.st_uid);
  refusal.ownerIsPlayer = owned.st_uid == geteuid();
  refusal.ownerIsRoot = owned.st_uid == 0;
  refusal.group = groupName(owned.st_gid);
  refusal.playerInGroup = processInGroup(owned.st_gid);
  refusal.mode = owned.st_mode;
  if (refusal.fileExists) {
    refusal.hasAcl = hasAclAttribute(disk, name, kAclAttribute);
    if (directory.st_gid != file.st_gid && (directory.st_mode & S_IWGRP)) {
      refusal.directoryGroup = groupName(directory.st_gid);
      refusal.playerInDirectoryGroup = processInGroup(directory.st_gid);
    }
  }
  return refusalAdvice(refusal);
}

// The process's file-creation mask, an attribute of the process and no file call; umask(2)
// cannot fail.
mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Gives the new file fd its shape: the directory's group where asked, then the mode, or, where
// the directory's default ACL decided, only the maker's own read and write where it left them out.
// A shape that cannot be given leaves the file as the umask made it, its maker's to use: the
// sharing is then the umask's, as for any other file the player makes.
void applyShape(Disk& disk, int fd, const NewFileShape& shape, const struct stat& directory) {
  if (shape.directoryGroup) (void)disk.changeGroup(fd, directory.st_gid);
  struct stat status;
  if (!disk.stat(fd, &status)) return;
  mode_t mode = shape.aclDecides ? (status.st_mode & 07777) | S_IRUSR | S_IWUSR : shape.mode;
  if ((status.st_mode & 07777) != mode) (void)disk.changeMode(fd, mode);
}

// Makes name, which did not exist, shaped as its directory shares, and opens it for reading and
// writing. It has no name until it has its shape, where the file system allows, so that nobody
// opens it in between; elsewhere it is made with its mode and given its group at once. *fd is -1,
// and no failure, when something stood under the name by then.
bool makeShared(Disk& disk, const char* name, int* fd, std::string* err) {
  struct stat directory;
  if (!disk.statName(".", true, &directory)) return failFile("open", name, errno, err);
  bool mayTakeGroup = geteuid() == 0 || processInGroup(directory.st_gid);
  bool defaultAcl = hasAclAttribute(disk, ".", kDefaultAclAttribute);
  NewFileShape shape = newRegistryShape(directory, currentUmask(), mayTakeGroup, defaultAcl);
  *fd = createUnnamedFile(disk, shape.mode);
  if (*fd >= 0) {
    applyShape(disk, *fd, shape, directory);
    if (nameFile(disk, *fd, name)) return true;
    int error = errno;
    disk.release(*fd);
    *fd = -1;
    if (error == EEXIST) return true;
    if (error != EOPNOTSUPP) return failFile("open", name, error, err);
  } else if (errno != EOPNOTSUPP) {
    return refuseFile(disk, "open", name, O_RDWR, errno, err);
  }
  // The process has one thread, so that no other file is made while the umask is set aside.
  mode_t mask = umask(0);
  *fd = openFile(disk, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, shape.mode);
  int error = errno;
  umask(mask);
  if (*fd < 0) return error == EEXIST || refuseFile(disk, "open", name, O_RDWR, error, err);
  applyShape(disk, *fd, shape, directory);
  return true;
}

}  // namespace

std::string currentDirectory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

bool refuseFile(Disk& disk, const char* doing, const char* name, int access, int errnoValue,
                std::string* err) {
  bool permission = errnoValue == EACCES || errnoValue == EPERM;
  return failFile(doing, name, errnoValue,
                  permission ? refusalLine(disk, name, access) : std::string(), err);
}

bool openRegular(Disk& disk, const char* name, int access, bool create, int* fd,
                 struct stat* status, std::string* err) {
  bool throughLink = false;
  for (int attempt = 1;; ++attempt) {
    if (attempt > kOpenAttempts)
      return fail(
          std::string("cannot open ") + name + ": another program keeps changing it (ERR=57)", err);
    // O_NOFOLLOW opens no link.
    *fd = openFile(disk, name, access | O_NOFOLLOW);
    if (*fd >= 0) break;
    if (errno == ELOOP) {
      if (!openThroughLink(disk, name, access, fd, err)) return false;
      throughLink = *fd >= 0;
      if (throughLink) break;
      continue;  // the link has gone since the first look
    }
    if (errno != ENOENT) return refuseFile(disk, "open", name, access, errno, err);
    if (!create) {
      *fd = -1;
      return true;
    }
    if (!makeShared(disk, name, fd, err)) return false;
    if (*fd >= 0) break;
  }
  if (!regularStatus(disk, *fd, name, status, err)) return false;
  // Where the player's or root's own link leads is theirs to answer for.
  return throughLink || requireOwnName(disk, *fd, name, *status, err);
}

bool regularStatus(Disk& disk, int fd, const char* name, struct stat* status, std::string* err) {
  if (!disk.stat(fd, status)) {
    int error = errno;
    disk.release(fd);
    return failFile("read", name, error, err);
  }
  if (S_ISREG(status->st_mode)) return true;
  disk.release(fd);
  return fail(std::string("cannot open ") + name + ": it is " + kindOf(status->st_mode) +
                  ", not a regular file (ERR=57)",
              err);
}

int openFile(Disk& disk, const char* name, int flags, mode_t mode) {
  return disk.open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
}

int createNewFile(Disk& disk, const char* name, mode_t mode) {
  // With O_EXCL the open makes nothing where a link stands, dangling or not.
  return openFile(disk, name, O_RDWR | O_CREAT | O_EXCL, mode);
}

namespace {

std::string descriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

int createUnnamedFile(Disk& disk, mode_t mode) {
  int fd = openFile(disk, ".", O_RDWR | O_TMPFILE, mode);
  if (fd < 0) {
    // Older systems take the flag for O_DIRECTORY alone, or refuse it.
    if (errno == EISDIR || errno == EINVAL || errno == ENOTSUP) errno = EOPNOTSUPP;
    return -1;
  }
  // Without the right to name a descriptor (root's), it is named through its entry in /proc.
  struct stat own, named;
  bool nameable = geteuid() == 0 ||
                  (disk.stat(fd, &own) && disk.statName(descriptorPath(fd).c_str(), true, &named) &&
                   own.st_ino == named.st_ino && own.st_dev == named.st_dev);
  if (nameable) return fd;
  disk.release(fd);
  errno = EOPNOTSUPP;
  return -1;
}

bool nameFile(Disk& disk, int fd, const char* name) {
  if (disk.link(fd, nullptr, name)) return true;
  if (errno != ENOENT && errno != EPERM) return false;
  if (disk.link(fd, descriptorPath(fd).c_str(), name)) return true;
  if (errno == ENOENT || errno == EPERM) errno = EOPNOTSUPP;  // no way to name it here
  return false;
}

bool unguessableWord(Disk& disk, std::string* word, std::string* err) {
  unsigned char bytes[8];
  if (!disk.random(bytes, sizeof bytes)) return failFile("create", "a new file", errno, err);
  char text[17];
  for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  *word = text;
  return true;
}

bool readFully(Disk& disk, int fd, const std::string& name, unsigned char* out, size_t size,
               off_t offset, size_t* got, std::string* err) {
  size_t done = 0;
  while (done < size) {
    ssize_t read = disk.read(fd, out + done, size - done, offset < 0 ? offset : offset + done);
    if (read < 0) return failFile("read", name, errno, err);
    if (read == 0) break;
    done += read;
  }
  *got = done;
  return true;
}

bool writeFully(Disk& disk, int fd, const unsigned char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t put = disk.write(fd, data, size, offset);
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

bool fileLength(Disk& disk, int fd, const std::string& name, off_t* length, std::string* err) {
  struct stat status;
  if (!disk.stat(fd, &status)) return failFile("read", name, errno, err);
  *length = status.st_size;
  return true;
}
