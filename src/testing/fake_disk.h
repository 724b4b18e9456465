// The disk of the tests: every call goes to the real disk but the one its fault chooses, which
// fails as the system would, or stops the run as a kill there would.
#pragma once

#include <map>
#include <string>

#include "records/disk.h"

enum class DiskCall {
  none,
  open,
  stat,
  statName,
  read,
  write,
  truncate,
  allocate,
  sync,
  close,
  release,
  seek,
  duplicate,
  rename,
  link,
  unlink,
  readLink,
  changeGroup,
  changeMode,
  mayWrite,
  lock,
  getAttribute,
  setAttribute,
  removeAttribute,
  createInMemory,
  watchCloses,
  listNames,
  random,
};

// The name of a kind of call, for a test's trace.
const char* diskCallName(DiskCall call);

// Fails the chosen kind of call once, with errnoValue, after skip calls of that kind have passed;
// a failing write may first store shortBytes of its data, as a full disk does. With stop set the
// call stops the run instead: the files of the current directory are taken as they stand then (a
// write with shortBytes with that much of it stored), and every call from then on fails with EIO,
// so that nothing the run does afterwards reaches the disk.
struct DiskFault {
  DiskCall call = DiskCall::none;
  int errnoValue = 0;
  int skip = 0;
  int shortBytes = 0;
  bool stop = false;
};

struct FakeDisk : Disk {
  // A fault from now on, in place of any earlier one, hit or not.
  void setFault(const DiskFault& next);

  DiskFault fault;
  bool hit = false;                                // the fault has hit
  bool stopped = false;                            // a stop has come: every call fails from then on
  std::map<std::string, std::string> filesAtStop;  // the directory's regular files by name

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

  // True, with errno set, when this call of the kind is to fail.
  bool fails(DiskCall call);

  RealDisk real;
};

// The regular files of the current directory by name, with their bytes.
std::map<std::string, std::string> directoryFiles();
