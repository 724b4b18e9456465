#include "records/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "console/cleanup.h"
#include "console/fatal.h"
#include "records/filecall.h"
#include "records/inplace.h"
#include "records/trust.h"

namespace {

constexpr size_t kTextBlock = 1 << 16;

// This host's name as it may stand in a file name: on a file system that several hosts share,
// a pid says nothing of another host's programs.
std::string hostName() {
  char raw[HOST_NAME_MAX + 1] = {};
  if (gethostname(raw, sizeof raw - 1) != 0 || raw[0] == '\0') return "localhost";
  std::string host;
  for (const char* c = raw; *c; ++c) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    host += plain || *c == '-' ? *c : '_';
  }
  return host;
}

// A FIFO or a device under the name would be replaced unseen, a directory refuses it: either
// way, the player hears of it before anything is written.
void requireReplaceable(const std::string& name) {
  struct stat status;
  if (faultHits(FileCall::stat) || lstat(name.c_str(), &status) != 0) {
    if (errno == ENOENT) return;
    failFile("replace", name, errno);
  }
  if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return;
  fatal("cannot replace " + name + ": it is " +
        (S_ISDIR(status.st_mode) ? "a directory" : "not a regular file") + " (ERR=57)");
}

bool existingFile(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A program killed while it wrote leaves its new file; once its process is gone, nobody else
// will remove it. Errors are no reason to stop: the file stays for a later run.
void removeLeftovers(const std::string& name, const std::string& host) {
  DIR* directory = opendir(".");
  if (directory == nullptr) return;
  while (const dirent* entry = readdir(directory)) {
    long pid = temporaryFileOwner(entry->d_name, name, host);
    // The program's own pid can only be an earlier program's.
    bool gone =
        pid == getpid() || (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
    if (gone) unlink(entry->d_name);
  }
  closedir(directory);
}

[[noreturn]] void abandon(TextFileOut& file, const char* doing, int error, int also = -1) {
  if (file.fd >= 0) close(file.fd);
  if (also >= 0) close(also);
  failFile(doing, file.name, error);
}

void flushText(TextFileOut& file) {
  auto data = reinterpret_cast<const unsigned char*>(file.buffer.data());
  if (!writeFully(file.fd, data, file.buffer.size(), -1)) abandon(file, "write", errno);
  file.buffer.clear();
}

// Reads the next block onto what is left of the buffer.
void refill(TextFileIn& file) {
  file.buffer.erase(0, file.position);
  file.position = 0;
  size_t have = file.buffer.size();
  file.buffer.resize(have + kTextBlock);
  size_t got =
      readFully(file.fd, file.name, reinterpret_cast<unsigned char*>(file.buffer.data()) + have,
                kTextBlock, -1);
  file.buffer.resize(have + got);
  file.drained = got == 0;
}

}  // namespace

std::string temporaryName(const std::string& name, const std::string& host, long pid, int n) {
  return name + "." + host + "." + std::to_string(pid) + "-" + std::to_string(n) + ".new";
}

long temporaryFileOwner(const std::string& fileName, const std::string& name,
                        const std::string& host) {
  std::string prefix = name + "." + host + ".";
  const std::string suffix = ".new";
  if (fileName.size() <= prefix.size() + suffix.size() || fileName.rfind(prefix, 0) != 0 ||
      fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  std::string middle = fileName.substr(prefix.size(), fileName.size() - prefix.size() - 4);
  size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return 0;
  if (middle.find_first_not_of("0123456789-") != std::string::npos ||
      middle.find('-', dash + 1) != std::string::npos || dash > 9)
    return 0;
  return std::atol(middle.substr(0, dash).c_str());
}

TextFileOut createTextFile(const std::string& name, const struct stat* registry, Screen* screen) {
  requireReplaceable(name);
  std::string host = hostName();
  removeLeftovers(name, host);
  TextFileOut file;
  file.name = name;
  file.screen = screen;
  file.likeRegistry = registry != nullptr;
  if (registry != nullptr) file.registry = *registry;
  // O_EXCL never opens an existing name, so a link planted under the new name is refused too.
  for (int attempt = 0; file.fd < 0; ++attempt) {
    file.tempName = temporaryName(name, host, getpid(), attempt);
    file.fd = createNewFile(file.tempName.c_str(), 0600);
    if (file.fd >= 0 || (errno == EEXIST && attempt < 99)) continue;
    // A directory that players may not write, with a file in it that they may: the new file is
    // made in memory, to be copied in place.
    if (!(errno == EACCES && existingFile(name))) failFile("create", name, errno);
    file.tempName.clear();
    file.fd = memfd_create(name.c_str(), MFD_CLOEXEC);
    if (file.fd < 0) failFile("create", name, errno);
  }
  if (!file.tempName.empty()) rememberTemporaryFile(file.tempName.c_str());
  file.buffer.reserve(kTextBlock);
  return file;
}

void addText(TextFileOut& file, std::string_view text) {
  if (file.buffer.size() + text.size() > kTextBlock && !file.buffer.empty()) flushText(file);
  file.buffer.append(text);
}

void commitTextFile(TextFileOut& file, TextFileIn* written) {
  flushText(file);
  // A second descriptor for the reading, so that the close still reports what the system could
  // not store (a network file system does so only there) before the file replaces the old one.
  int kept = fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) abandon(file, "write", errno);
  int fd = file.fd;
  file.fd = -1;
  if (!closeFile(fd)) abandon(file, "write", errno, kept);
  if (file.tempName.empty()) {
    writeInPlace(file.name, kept, file.screen);
  } else if (faultHits(FileCall::rename) ||
             rename(file.tempName.c_str(), file.name.c_str()) != 0) {
    // In a directory with the sticky bit only a file's owner may replace it, and the system
    // says EPERM.
    if (errno != EPERM) abandon(file, "replace", errno, kept);
    writeInPlace(file.name, kept, file.screen);
    removeTemporaryFile();
  } else {
    forgetTemporaryFile();
    if (file.likeRegistry) shapeLikeRegistry(kept, file.registry);
  }
  if (written == nullptr) {
    close(kept);
    return;
  }
  *written = TextFileIn();
  written->name = file.name;
  written->fd = kept;
  if (lseek(kept, 0, SEEK_SET) != 0) failFile("read", file.name, errno);
}

bool readTextLine(TextFileIn& file, std::string& line) {
  size_t end;
  while ((end = file.buffer.find('\n', file.position)) == std::string::npos &&
         file.buffer.size() - file.position <= kLongestTextLine && !file.drained)
    refill(file);
  size_t stop = end == std::string::npos ? file.buffer.size() : end;
  if (stop == file.position && end == std::string::npos) return false;  // nothing more
  bool whole = stop - file.position <= kLongestTextLine;
  line.assign(file.buffer, file.position, std::min(stop - file.position, kLongestTextLine));
  file.position = stop;
  // The rest of a line too long to be one of ours is read past, however long it is.
  while (end == std::string::npos && !file.drained) {
    file.position = file.buffer.size();
    refill(file);
    end = file.buffer.find('\n', file.position);
  }
  file.position = end == std::string::npos ? file.buffer.size() : end + 1;
  if (whole && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void seekTextFile(TextFileIn& file, off_t offset) {
  if (lseek(file.fd, offset, SEEK_SET) != offset) failFile("read", file.name, errno);
  file.buffer.clear();
  file.position = 0;
  file.drained = false;
}

void closeTextFile(TextFileIn& file) {
  int fd = file.fd;
  file.fd = -1;
  if (!closeFile(fd)) failFile("close", file.name, errno);
}
