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
// way, the player hears of it before anything is written. False when nothing stands there.
bool requireReplaceable(const std::string& name, struct stat* status) {
  if (faultHits(FileCall::stat) || lstat(name.c_str(), status) != 0) {
    if (errno == ENOENT) return false;
    failFile("replace", name, errno);
  }
  if (S_ISREG(status->st_mode) || S_ISLNK(status->st_mode)) return true;
  fatal("cannot replace " + name + ": it is " +
        (S_ISDIR(status->st_mode) ? "a directory" : "not a regular file") + " (ERR=57)");
}

// Whether the directory will refuse to let the new file be renamed over what stands under name.
// A guess that proves wrong costs only a copy, or a rename tried first.
bool renameWillBeRefused(const struct stat* existing) {
  struct stat directory;
  return stat(".", &directory) == 0 && renameRefused(directory, existing, geteuid());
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
  std::string middle = fileName.substr(prefix.size(), fileName.size() - prefix.size() - 4);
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
void createInMemory(TextFileOut& file) {
  file.fd = memfd_create(file.name.c_str(), MFD_CLOEXEC);
  if (file.fd < 0) failFile("create", file.name, errno);
  file.inPlace = true;
}

// A new file under a name nobody can guess, made with O_EXCL and tried again under another.
void createNamed(TextFileOut& file, const std::string& host, bool exists) {
  for (int attempt = 1; file.fd < 0; ++attempt) {
    file.tempName = temporaryName(file.name, host, getpid(), unguessableWord());
    file.fd = createNewFile(file.tempName.c_str(), 0600);
    if (file.fd >= 0 || (errno == EEXIST && attempt < kNameAttempts)) continue;
    file.tempName.clear();
    if (errno == EACCES && exists) return createInMemory(file);
    refuseFile("create", file.name.c_str(), O_RDWR, errno);
  }
  rememberTemporaryFile(file.tempName.c_str());
}

}  // namespace

TextFileOut createTextFile(const std::string& name, const struct stat* registry, Screen* screen) {
  struct stat existing;
  bool exists = requireReplaceable(name, &existing);
  std::string host = fileHostName();
  removeLeftovers(name, host);
  TextFileOut file;
  file.name = name;
  file.screen = screen;
  file.likeRegistry = registry != nullptr;
  if (registry != nullptr) file.registry = *registry;
  file.inPlace = renameWillBeRefused(exists ? &existing : nullptr);
  file.fd = createUnnamedFile(0600);
  if (file.fd >= 0) {
    struct stat status;
    // Whatever the umask took away: the player's own while it is written.
    if (fstat(file.fd, &status) == 0 && (status.st_mode & 0600) != 0600)
      (void)fchmod(file.fd, 0600);
  } else if (errno == EACCES && exists && S_ISREG(existing.st_mode)) {
    // A directory that players may not write, with a file in it that they may.
    createInMemory(file);
  } else if (errno != EOPNOTSUPP) {
    refuseFile("create", name.c_str(), O_RDWR, errno);
  } else if (file.inPlace) {
    createInMemory(file);
  } else {
    createNamed(file, host, exists && S_ISREG(existing.st_mode));
  }
  file.buffer.reserve(kTextBlock);
  return file;
}

void addText(TextFileOut& file, std::string_view text) {
  if (file.buffer.size() + text.size() > kTextBlock && !file.buffer.empty()) flushText(file);
  file.buffer.append(text);
}

namespace {

// Gives the unnamed file a name nobody can guess beside its own, to be renamed over it.
void nameNewFile(TextFileOut& file, int fd) {
  std::string host = fileHostName();
  for (int attempt = 1;; ++attempt) {
    file.tempName = temporaryName(file.name, host, getpid(), unguessableWord());
    rememberTemporaryFile(file.tempName.c_str());
    if (nameFile(fd, file.tempName.c_str())) return;
    int error = errno;
    forgetTemporaryFile();
    file.tempName.clear();
    if (error != EEXIST || attempt >= kNameAttempts) abandon(file, "replace", error, fd);
  }
}

}  // namespace

void commitTextFile(TextFileOut& file, TextFileIn* written) {
  flushText(file);
  // A second descriptor for the reading, so that the close still reports what the system could
  // not store (a network file system does so only there) before the file replaces the old one.
  int kept = fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) abandon(file, "write", errno);
  int fd = file.fd;
  file.fd = -1;
  if (!closeFile(fd)) abandon(file, "write", errno, kept);
  bool unnamed = file.tempName.empty();
  if (!file.inPlace && unnamed) {
    // In its shape before it has a name: nobody sees it otherwise.
    if (file.likeRegistry) shapeLikeRegistry(kept, file.registry);
    nameNewFile(file, kept);
  }
  if (file.inPlace) {
    writeInPlace(file.name, kept, file.screen);
  } else if (faultHits(FileCall::rename) || rename(file.tempName.c_str(), file.name.c_str()) != 0) {
    // In a directory with the sticky bit only a file's owner may replace it, and the system
    // says EPERM. The copy goes from the descriptor, so that the name goes first.
    if (errno != EPERM) abandon(file, "replace", errno, kept);
    removeTemporaryFile();
    writeInPlace(file.name, kept, file.screen);
  } else {
    forgetTemporaryFile();
    if (file.likeRegistry && !unnamed) shapeLikeRegistry(kept, file.registry);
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
