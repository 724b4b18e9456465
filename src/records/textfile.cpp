#include "records/textfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "records/filecall.h"
#include "records/inplace.h"
#include "records/sharing.h"
#include "records/trust.h"

namespace {

constexpr size_t kTextBlock = 1 << 16;
// Names tried for a new file before the failure is reported: another program can take one only
// by guessing a word nobody can guess.
constexpr int kNameAttempts = 100;

}  // namespace

// On a file system that several hosts share, a pid says nothing of another host's programs.
std::string fileHostName() {
  char raw[HOST_NAME_MAX + 1] = {};
  if (gethostname(raw, sizeof raw - 1) != 0 || raw[0] == '\0') return "localhost";
  std::string host;
  for (const char* c = raw; *c; ++c) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    host += plain || *c == '-' ? *c : '_';
  }
  return host;
}

namespace {

// A FIFO or a device under the name would be replaced unseen, a directory refuses it: either
// way, the player hears of it before anything is written. *exists false when nothing stands
// there.
bool requireReplaceable(Disk& disk, const std::string& name, struct stat* status, bool* exists,
                        std::string* err) {
  *exists = disk.statName(name.c_str(), false, status);
  if (!*exists) return errno == ENOENT || failFile("replace", name, errno, err);
  if (S_ISREG(status->st_mode) || S_ISLNK(status->st_mode)) return true;
  return fail("cannot replace " + name + ": it is " +
                  (S_ISDIR(status->st_mode) ? "a directory" : "not a regular file") + " (ERR=57)",
              err);
}

// Whether the directory will refuse to let the new file be renamed over what stands under name.
// A guess that proves wrong costs only a copy, or a rename tried first.
bool renameWillBeRefused(Disk& disk, const struct stat* existing) {
  struct stat directory;
  return disk.statName(".", true, &directory) && renameRefused(directory, existing, geteuid());
}

// A program killed while it wrote leaves its new file; once its process is gone, nobody else
// will remove it. Errors are no reason to stop: the file stays for a later run.
void removeLeftovers(Disk& disk, const std::string& name, const std::string& host) {
  std::vector<std::string> names;
  if (!disk.listNames(&names)) return;
  for (const std::string& entry : names) {
    long pid = temporaryFileOwner(entry, name, host);
    // The program's own pid can only be an earlier program's. kill(2) with no signal only asks
    // whether the process is there.
    bool gone =
        pid == getpid() || (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
    if (gone) (void)disk.unlink(entry.c_str());
  }
}

// False, with the failure: the file is discarded by its owner.
bool abandon(TextFileOut& file, const char* doing, int error, std::string* err, int also = -1) {
  if (also >= 0) file.records->disk->release(also);
  return failFile(doing, file.name, error, err);
}

bool flushText(TextFileOut& file, std::string* err) {
  auto data = reinterpret_cast<const unsigned char*>(file.buffer.data());
  if (!writeFully(*file.records->disk, file.fd, data, file.buffer.size(), -1))
    return abandon(file, "write", errno, err);
  file.buffer.clear();
  return true;
}

// Reads the next block onto what is left of the buffer.
bool refill(TextFileIn& file) {
  file.buffer.erase(0, file.position);
  file.position = 0;
  size_t have = file.buffer.size();
  file.buffer.resize(have + kTextBlock);
  size_t got = 0;
  bool read = readFully(*file.disk, file.fd, file.name,
                        reinterpret_cast<unsigned char*>(file.buffer.data()) + have, kTextBlock, -1,
                        &got, &file.error);
  file.buffer.resize(have + got);
  file.drained = got == 0;
  return read;
}

}  // namespace

TextFileOut::~TextFileOut() {
  if (records == nullptr) return;
  Disk& disk = *records->disk;
  if (fd >= 0) disk.release(fd);
  // On the way to a report: a name that cannot be removed now is a later run's to remove
  // (removeLeftovers).
  if (!tempName.empty()) (void)disk.unlink(tempName.c_str());
}

TextFileIn::~TextFileIn() {
  if (fd >= 0) disk->release(fd);
}

TextFileIn::TextFileIn(TextFileIn&& other) noexcept {
  *this = std::move(other);
}

TextFileIn& TextFileIn::operator=(TextFileIn&& other) noexcept {
  if (this == &other) return *this;
  if (fd >= 0) disk->release(fd);
  disk = other.disk;
  name = std::move(other.name);
  fd = std::exchange(other.fd, -1);
  buffer = std::move(other.buffer);
  position = other.position;
  drained = other.drained;
  error = std::move(other.error);
  return *this;
}

std::string temporaryName(const std::string& name, const std::string& host, long pid,
                          const std::string& word) {
  return name + "." + host + "." + std::to_string(pid) + "-" + word + ".new";
}

long temporaryFileOwner(const std::string& fileName, const std::string& name,
                        const std::string& host) {
  std::string prefix = name + "." + host + ".";
  const std::string suffix = ".new";
  if (fileName.size() <= prefix.size() + suffix.size() || fileName.rfind(prefix, 0) != 0 ||
      fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  std::string middle =
      fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
  size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 9) return 0;
  std::string pid = middle.substr(0, dash), word = middle.substr(dash + 1);
  if (pid.find_first_not_of("0123456789") != std::string::npos || word.empty() ||
      word.size() > 16 || word.find_first_not_of("0123456789abcdef") != std::string::npos)
    return 0;
  return std::atol(pid.c_str());
}

namespace {

// The new file in memory, to be copied in place.
bool createInMemory(TextFileOut& file, std::string* err) {
  file.fd = file.records->disk->createInMemory(file.name.c_str());
  if (file.fd < 0) return failFile("create", file.name, errno, err);
  file.inPlace = true;
  return true;
}

// A word nobody can guess, and the name of a new file with it beside the file's.
bool newTemporaryName(TextFileOut& file, const std::string& host, std::string* err) {
  std::string word;
  if (!unguessableWord(*file.records->disk, &word, err)) return false;
  file.tempName = temporaryName(file.name, host, getpid(), word);
  return true;
}

// A new file under a name nobody can guess, made with O_EXCL and tried again under another.
bool createNamed(TextFileOut& file, const std::string& host, bool exists, std::string* err) {
  Disk& disk = *file.records->disk;
  for (int attempt = 1; file.fd < 0; ++attempt) {
    if (!newTemporaryName(file, host, err)) return false;
    file.fd = createNewFile(disk, file.tempName.c_str(), 0600);
    if (file.fd >= 0 || (errno == EEXIST && attempt < kNameAttempts)) continue;
    int error = errno;
    file.tempName.clear();
    if (error == EACCES && exists) return createInMemory(file, err);
    return refuseFile(disk, "create", file.name.c_str(), O_RDWR, error, err);
  }
  rememberTemporaryFile(file.temporary, file.tempName.c_str());
  return true;
}

}  // namespace

bool createTextFile(Records& records, const std::string& name, const struct stat* registry,
                    TextFileOut* file, std::string* err) {
  Disk& disk = *records.disk;
  struct stat existing;
  bool exists;
  if (!requireReplaceable(disk, name, &existing, &exists, err)) return false;
  std::string host = fileHostName();
  removeLeftovers(disk, name, host);
  file->records = &records;
  file->name = name;
  file->likeRegistry = registry != nullptr;
  if (registry != nullptr) file->registry = *registry;
  file->inPlace = renameWillBeRefused(disk, exists ? &existing : nullptr);
  file->fd = createUnnamedFile(disk, 0600);
  file->buffer.reserve(kTextBlock);
  if (file->fd >= 0) {
    struct stat status;
    // Whatever the umask took away: the player's own while it is written. Where the mode cannot
    // be given, the file is as the umask made it, still the player's own.
    if (disk.stat(file->fd, &status) && (status.st_mode & 0600) != 0600)
      (void)disk.changeMode(file->fd, 0600);
    return true;
  }
  if (errno == EACCES && exists && S_ISREG(existing.st_mode)) {
    // A directory that players may not write, with a file in it that they may.
    return createInMemory(*file, err);
  }
  if (errno != EOPNOTSUPP) return refuseFile(disk, "create", name.c_str(), O_RDWR, errno, err);
  if (file->inPlace) return createInMemory(*file, err);
  return createNamed(*file, host, exists && S_ISREG(existing.st_mode), err);
}

bool addText(TextFileOut& file, std::string_view text, std::string* err) {
  if (file.buffer.size() + text.size() > kTextBlock && !file.buffer.empty() &&
      !flushText(file, err))
    return false;
  file.buffer.append(text);
  return true;
}

namespace {

// The new file has no name of its own left to remove: none was given, it was removed, or the
// file stands under its final name now.
void dropTemporaryName(TextFileOut& file) {
  forgetTemporaryFile(file.temporary);
  file.tempName.clear();
}

// Gives the unnamed file a name nobody can guess beside its own, to be renamed over it.
bool nameNewFile(TextFileOut& file, int fd, std::string* err) {
  std::string host = fileHostName();
  for (int attempt = 1;; ++attempt) {
    if (!newTemporaryName(file, host, err)) return false;
    rememberTemporaryFile(file.temporary, file.tempName.c_str());
    if (nameFile(*file.records->disk, fd, file.tempName.c_str())) return true;
    int error = errno;
    dropTemporaryName(file);
    if (error != EEXIST || attempt >= kNameAttempts)
      return failFile("replace", file.name, error, err);
  }
}

// Puts the closed new file, open for reading as kept, in place of what stands under its name.
bool putInPlace(TextFileOut& file, int kept, std::string* err) {
  Disk& disk = *file.records->disk;
  bool unnamed = file.tempName.empty();
  if (!file.inPlace && unnamed) {
    // In its shape before it has a name: nobody sees it otherwise.
    if (file.likeRegistry) shapeLikeRegistry(disk, kept, file.registry);
    if (!nameNewFile(file, kept, err)) return false;
  }
  if (file.inPlace) return writeInPlace(*file.records, file.name, kept, err);
  if (!disk.rename(file.tempName.c_str(), file.name.c_str())) {
    // In a directory with the sticky bit only a file's owner may replace it, and the system
    // says EPERM. The copy goes from the descriptor, so that the name goes first.
    if (errno != EPERM) return failFile("replace", file.name, errno, err);
    // A name that cannot be removed is a later run's to remove (removeLeftovers).
    (void)disk.unlink(file.tempName.c_str());
    dropTemporaryName(file);
    return writeInPlace(*file.records, file.name, kept, err);
  }
  dropTemporaryName(file);
  if (file.likeRegistry && !unnamed) shapeLikeRegistry(disk, kept, file.registry);
  return true;
}

}  // namespace

bool commitTextFile(TextFileOut& file, TextFileIn* written, std::string* err) {
  Disk& disk = *file.records->disk;
  if (!flushText(file, err)) return false;
  // A second descriptor for the reading, so that the close still reports what the system could
  // not store (a network file system does so only there) before the file replaces the old one.
  int kept = disk.duplicate(file.fd);
  if (kept < 0) return abandon(file, "write", errno, err);
  int fd = file.fd;
  file.fd = -1;
  if (!disk.close(fd)) return abandon(file, "write", errno, err, kept);
  if (!putInPlace(file, kept, err)) {
    disk.release(kept);
    return false;
  }
  if (written == nullptr) {
    // Only read from now on: its close has nothing to report.
    disk.release(kept);
    return true;
  }
  *written = TextFileIn();
  written->disk = &disk;
  written->name = file.name;
  written->fd = kept;
  return disk.seek(kept, 0) == 0 || failFile("read", file.name, errno, err);
}

bool readTextLine(TextFileIn& file, std::string& line) {
  size_t end;
  while ((end = file.buffer.find('\n', file.position)) == std::string::npos &&
         file.buffer.size() - file.position <= kLongestTextLine && !file.drained)
    if (!refill(file)) return false;
  size_t stop = end == std::string::npos ? file.buffer.size() : end;
  if (stop == file.position && end == std::string::npos) return false;  // nothing more
  bool whole = stop - file.position <= kLongestTextLine;
  line.assign(file.buffer, file.position, std::min(stop - file.position, kLongestTextLine));
  file.position = stop;
  // The rest of a line too long to be one of ours is read past, however long it is.
  while (end == std::string::npos && !file.drained) {
    file.position = file.buffer.size();
    if (!refill(file)) return false;
    end = file.buffer.find('\n', file.position);
  }
  file.position = end == std::string::npos ? file.buffer.size() : end + 1;
  if (whole && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool seekTextFile(TextFileIn& file, off_t offset, std::string* err) {
  if (file.disk->seek(file.fd, offset) != offset) return failFile("read", file.name, errno, err);
  file.buffer.clear();
  file.position = 0;
  file.drained = false;
  return true;
}

bool closeTextFile(TextFileIn& file, std::string* err) {
  int fd = file.fd;
  file.fd = -1;
  return file.disk->close(fd) || failFile("close", file.name, errno, err);
}
