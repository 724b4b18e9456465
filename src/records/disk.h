// The records' one door to the file system: every call they make on a file, a directory entry or
// a descriptor goes through a Disk. RealDisk is the system's; tests put a fake in its place.
// Each call answers as the system call does (false or -1 with errno set), EINTR already retried.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

struct Disk {
  // open(2) of path in the current directory; -1 with errno set.
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  // fstat(2) of fd.
  virtual bool stat(int fd, struct stat* status) = 0;
  // stat(2) of path, or lstat(2) when follow is not set.
  virtual bool statName(const char* path, bool follow, struct stat* status) = 0;
  // One read(2), or pread(2) at offset when offset >= 0.
  virtual ssize_t read(int fd, void* out, size_t size, off_t offset) = 0;
  // One write(2), or pwrite(2) at offset when offset >= 0.
  virtual ssize_t write(int fd, const void* data, size_t size, off_t offset) = 0;
  // ftruncate(2).
  virtual bool truncate(int fd, off_t length) = 0;
  // Room for length bytes from the start, the size kept (fallocate(2), FALLOC_FL_KEEP_SIZE).
  virtual bool allocate(int fd, off_t length) = 0;
  // The file's data on the disk (fdatasync(2)).
  virtual bool sync(int fd) = 0;
  // close(2) of a descriptor whose writes are to be reported; it is released either way.
  virtual bool close(int fd) = 0;
  // close(2) of a descriptor given up, whose close can report nothing that matters: one only
  // read, or one closed on the way to a report already.
  virtual void release(int fd) = 0;
  // lseek(2) from the start; the new offset, or -1.
  virtual off_t seek(int fd, off_t offset) = 0;
  // A second descriptor of fd, closed on exec (F_DUPFD_CLOEXEC).
  virtual int duplicate(int fd) = 0;
  // rename(2).
  virtual bool rename(const char* from, const char* to) = 0;
  // linkat(2): gives the open file fd the name, or, with path, links what path leads to.
  virtual bool link(int fd, const char* path, const char* name) = 0;
  // unlink(2).
  virtual bool unlink(const char* name) = 0;
  // readlinkat(2) of a link open as fd (O_PATH); the text's length, or -1.
  virtual ssize_t readLink(int fd, char* out, size_t size) = 0;
  // fchown(2) of the group alone.
  virtual bool changeGroup(int fd, gid_t group) = 0;
  // fchmod(2).
  virtual bool changeMode(int fd, mode_t mode) = 0;
  // Whether the player may write fd, or with fd -1 the name path (faccessat(2), AT_EACCESS).
  virtual bool mayWrite(int fd, const char* path) = 0;
  // A record lock on the whole file: exclusive or shared, waiting for it when wait is set
  // (fcntl(2), F_SETLKW, else F_SETLK).
  virtual bool lock(int fd, bool exclusive, bool wait) = 0;
  // The extended attribute of fd, or with path of the name, never through a link (fgetxattr(2),
  // lgetxattr(2)); its size, or -1.
  virtual ssize_t getAttribute(int fd, const char* path, const char* attribute, void* out,
                               size_t size) = 0;
  virtual bool setAttribute(int fd, const char* attribute, const void* data, size_t size) = 0;
  virtual bool removeAttribute(int fd, const char* attribute) = 0;
  // A new file in memory for reading and writing (memfd_create(2)); -1 with errno set.
  virtual int createInMemory(const char* name) = 0;
  // A descriptor that becomes readable when the file open as fd is closed anywhere on this host
  // (inotify(7)); -1 where the system gives none.
  virtual int watchCloses(int fd) = 0;
  // The names in the current directory, "." and ".." among them.
  virtual bool listNames(std::vector<std::string>* names) = 0;
  // Bytes nobody can guess (getrandom(2)): false with errno set.
  virtual bool random(void* out, size_t size) = 0;

 protected:
  ~Disk() = default;  // a disk is its maker's, never deleted through this interface
};

// The system's own disk.
struct RealDisk : Disk {
  int open(const char* path, int flags, mode_t mode) override;
  bool stat(int fd, struct stat* status) override;
  bool statName(const char* path, bool follow, struct stat* status) override;
  ssize_t read(int fd, void* out, size_t size, off_t offset) override;
  ssize_t write(int fd, const void* data, size_t size, off_t offset) override;
  bool truncate(int fd, off_t length) override;
  bool allocate(int fd, off_t length) override;
  bool sync(int fd) override;
  bool close(int fd) override;
  void release(int fd) override;
  off_t seek(int fd, off_t offset) override;
  int duplicate(int fd) override;
  bool rename(const char* from, const char* to) override;
  bool link(int fd, const char* path, const char* name) override;
  bool unlink(const char* name) override;
  ssize_t readLink(int fd, char* out, size_t size) override;
  bool changeGroup(int fd, gid_t group) override;
  bool changeMode(int fd, mode_t mode) override;
  bool mayWrite(int fd, const char* path) override;
  bool lock(int fd, bool exclusive, bool wait) override;
  ssize_t getAttribute(int fd, const char* path, const char* attribute, void* out,
                       size_t size) override;
  bool setAttribute(int fd, const char* attribute, const void* data, size_t size) override;
  bool removeAttribute(int fd, const char* attribute) override;
  int createInMemory(const char* name) override;
  int watchCloses(int fd) override;
  bool listNames(std::vector<std::string>* names) override;
  bool random(void* out, size_t size) override;
};
