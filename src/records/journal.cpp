#include "records/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>

#include "records/filecall.h"
#include "records/trust.h"

const char kJournalName[] = "klavo.who.jnl";

namespace {

const unsigned char kMagic[4] = {'K', 'J', 'N', '1'};
constexpr size_t kOffsetAt = 4, kOldSizeAt = 12, kOldAt = 14, kNewAt = kOldAt + kRecordSize,
                 kChecksumAt = kNewAt + kRecordSize;

uint32_t crc32(const unsigned char* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

void encodeJournalEntry(const JournalEntry& entry, unsigned char out[kJournalEntrySize]) {
  std::memcpy(out, kMagic, sizeof kMagic);
  putLittleEndian(out + kOffsetAt, static_cast<uint64_t>(entry.offset), 8);
  out[kOldSizeAt] = static_cast<unsigned char>(entry.oldSize);
  out[kOldSizeAt + 1] = 0;
  std::memcpy(out + kOldAt, entry.oldBytes, kRecordSize);
  std::memcpy(out + kNewAt, entry.newBytes, kRecordSize);
  putLittleEndian(out + kChecksumAt, crc32(out, kChecksumAt), 4);
}

bool decodeJournalEntry(const unsigned char* bytes, size_t size, JournalEntry* entry) {
  if (size < kJournalEntrySize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
  if (getLittleEndian(bytes + kChecksumAt, 4) != crc32(bytes, kChecksumAt)) return false;
  int64_t offset = static_cast<int64_t>(getLittleEndian(bytes + kOffsetAt, 8));
  int oldSize = bytes[kOldSizeAt];
  // An offset so large that the record's end would not fit in a file offset is no record's.
  constexpr int64_t kLastOffset = std::numeric_limits<int64_t>::max() - 2 * kRecordSize;
  if (offset < 0 || offset > kLastOffset || offset % kRecordSize != 0 || oldSize > kRecordSize)
    return false;
  entry->offset = offset;
  entry->oldSize = oldSize;
  std::memcpy(entry->oldBytes, bytes + kOldAt, kRecordSize);
  std::memcpy(entry->newBytes, bytes + kNewAt, kRecordSize);
  return true;
}

bool entryStillApplies(const JournalEntry& entry, off_t length, const unsigned char* current) {
  if (length < entry.offset + entry.oldSize) return false;
  size_t size = static_cast<size_t>(std::min<off_t>(length - entry.offset, kRecordSize));
  for (size_t i = 0; i < size; ++i) {
    bool isOld = static_cast<int>(i) < entry.oldSize && current[i] == entry.oldBytes[i];
    if (current[i] != entry.newBytes[i] && !isOld) return false;
  }
  return true;
}

namespace {

GroupFacts factsFor(const FileAccess& journal, const FileAccess& registry) {
  return groupFactsFor({&journal, &registry}, {geteuid()});
}

// Whether the journal of access may be used by this player.
bool trusted(const FileAccess& journal, const FileAccess& registry) {
  return journalTrusted(journal, registry, geteuid(), factsFor(journal, registry));
}

const char* distrust(const FileAccess& journal) {
  return journal.links != 1 ? "it has other hard links" : "another user can write it";
}

// The access of fd, open as the journal; one the system cannot tell is no regular file's.
FileAccess accessOf(int fd) {
  FileAccess access;
  if (!readAccess(fd, &access)) access.regular = false;
  return access;
}

// The journal as an open of it by name left it (fd, or the open's error), never through a link,
// created when missing if create is set; false with the reason when the player may not open it
// or a link stands there. *made when it was created now. A journal that is trusted but not the
// player's to open (one its owner has not yet brought to a new shape of the registry's) is no
// matter to report: the records are written directly meanwhile.
bool settleOpen(int opened, int error, bool create, const FileAccess& registry, int* fd, bool* made,
                std::string* refusal) {
  *made = false;
  *fd = opened;
  errno = error;
  if (*fd < 0 && errno == ENOENT && create) {
    // Private until it has the registry's shape, so that nobody opens it in between.
    *fd = createNewFile(kJournalName, 0600);
    *made = *fd >= 0;
    if (*fd < 0 && errno == EEXIST) *fd = openFile(kJournalName, O_RDWR | O_NOFOLLOW);
  }
  if (*fd >= 0) {
    struct stat status;
    regularStatus(*fd, kJournalName, &status);
    return true;
  }
  if (errno == ENOENT && !create) return false;
  if (errno == ELOOP) {
    *refusal = "it is a symbolic link";
    return false;
  }
  if (errno == EACCES || errno == EPERM) {
    int denied = errno;
    FileAccess journal;
    bool quiet = readAccessByName(kJournalName, &journal) && trusted(journal, registry);
    if (!quiet) *refusal = std::strerror(denied);
    return false;
  }
  failFile("open", kJournalName, errno);
}

// Takes the writers' lock on fd at once, or reports that someone holds it.
bool lockAtOnce(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &lock) == 0;
}

// Gives fd, a journal of the player's own that nobody else has open, the shape journalShape
// gives it; without ACLs, the shape's mode alone.
void giveShape(int fd, const FileAccess& registry) {
  struct stat status;
  if (fstat(fd, &status) != 0) return;
  if (status.st_gid != registry.group && fchown(fd, static_cast<uid_t>(-1), registry.group) == 0)
    status.st_gid = registry.group;
  FileAccess journal = accessOfMode(status);
  FileAccess shape = journalShape(registry, geteuid(), status.st_gid, factsFor(journal, registry));
  if (applyAccess(fd, shape) || shape.named.empty()) return;
  shape.named.clear();
  shape.mask = 7;
  (void)applyAccess(fd, shape);
}

}  // namespace

LockChoice chooseLock(int registryFd, int journalFd) {
  LockChoice choice;
  if (!readAccess(registryFd, &choice.registry)) choice.registry.regular = false;
  struct stat status;
  if (journalFd >= 0) {
    choice.journalThere = fstat(journalFd, &status) == 0;
    choice.journal = accessOf(journalFd);
  } else {
    choice.journalThere =
        lstat(kJournalName, &status) == 0 && readAccessByName(kJournalName, &choice.journal);
  }
  if (choice.journalThere) {
    choice.device = status.st_dev;
    choice.inode = status.st_ino;
    choice.onJournal =
        lockOnJournal(choice.journal, choice.registry, factsFor(choice.journal, choice.registry));
  }
  return choice;
}

namespace {

bool sameAccess(const FileAccess& a, const FileAccess& b) {
  auto key = [](const FileAccess& f) {
    return std::tie(f.regular, f.links, f.owner, f.group, f.ownerPerm, f.groupPerm, f.otherPerm,
                    f.mask);
  };
  if (key(a) != key(b) || a.named.size() != b.named.size()) return false;
  for (size_t i = 0; i < a.named.size(); ++i)
    if (a.named[i].group != b.named[i].group || a.named[i].id != b.named[i].id ||
        a.named[i].perm != b.named[i].perm)
      return false;
  return true;
}

}  // namespace

bool sameChoice(const LockChoice& before, const LockChoice& after) {
  if (before.onJournal != after.onJournal || before.journalThere != after.journalThere ||
      !sameAccess(before.registry, after.registry))
    return false;
  if (!after.journalThere) return true;
  // The journal locked must still be the one under the name.
  struct stat named;
  if (lstat(kJournalName, &named) != 0 || named.st_dev != after.device ||
      named.st_ino != after.inode)
    return false;
  return before.device == after.device && before.inode == after.inode &&
         sameAccess(before.journal, after.journal);
}

int openJournalToLock(bool update, int* error) {
  int fd = openFile(kJournalName, (update ? O_RDWR : O_RDONLY) | O_NOFOLLOW);
  *error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    struct stat status;
    regularStatus(fd, kJournalName, &status);
    return fd;
  }
  // None there, one the player may not open, or a link: the lock stays on the registry.
  if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == ELOOP) return fd;
  failFile("open", kJournalName, errno);
}

bool openJournal(const FileAccess& registry, int opened, int error, int* fd, bool* renew,
                 std::string* refusal) {
  *renew = false;
  bool made;
  if (!settleOpen(opened, error, true, registry, fd, &made, refusal)) return false;
  FileAccess journal = accessOf(*fd);
  if (made) {
    // Nobody else has it open yet: locked before anyone may open it, then shaped, so that the
    // lock moves to it while this program holds both.
    if (lockAtOnce(*fd)) giveShape(*fd, registry);
    return trusted(accessOf(*fd), registry);
  }
  if (journal.regular && journal.owner == geteuid() && journal.links == 1) {
    // The player's own, in a shape on which the writers cannot take turns: made anew once its
    // entry, if it may be trusted, is replayed. What others could write into it is dropped.
    *renew = true;
    if (trusted(journal, registry)) return true;
    discardJournal(*fd);
    return false;
  }
  if (trusted(journal, registry)) return true;
  *refusal = distrust(journal);
  close(*fd);
  *fd = -1;
  return false;
}

bool useLockedJournal(int fd, const FileAccess& registry) {
  return trusted(accessOf(fd), registry);
}

void renewJournal(const FileAccess& registry, int* fd) {
  // Anyone who opened the old one while others could keep its lock: a new file leaves them with
  // a file nobody uses. Where it cannot be removed, it is reshaped in place.
  if (unlink(kJournalName) == 0) {
    close(*fd);
    *fd = createNewFile(kJournalName, 0600);
    if (*fd < 0) return;
    // Zeros, as a cleared journal holds: its block is taken now, while the disk has room.
    const unsigned char zeros[kJournalEntrySize] = {};
    if (!writeFully(*fd, zeros, sizeof zeros, 0)) (void)ftruncate(*fd, 0);
    if (!lockAtOnce(*fd)) {
      // Another program made one in between, under the writers' lock of its own: not this one's.
      close(*fd);
      *fd = -1;
      return;
    }
  } else if (!lockAtOnce(*fd)) {
    return;
  }
  giveShape(*fd, registry);
  if (!trusted(accessOf(*fd), registry)) {
    close(*fd);
    *fd = -1;
  }
}

bool readJournal(int fd, JournalEntry* entry) {
  unsigned char bytes[kJournalEntrySize];
  size_t got = readFully(fd, kJournalName, bytes, sizeof bytes, 0);
  return decodeJournalEntry(bytes, got, entry);
}

bool journalPending(const FileAccess& registry, int opened, int error, std::string* refusal,
                    JournalEntry* entry) {
  int fd;
  bool made;
  if (!settleOpen(opened, error, false, registry, &fd, &made, refusal)) return false;
  FileAccess journal = accessOf(fd);
  bool pending = false;
  if (trusted(journal, registry)) {
    pending = lockedJournalPending(fd, entry);
  } else if (journal.owner != geteuid() || journal.links != 1) {
    // The player's own journal takes the registry's shape at the next update, and its entry,
    // which others could have written, is dropped: nothing to say about it.
    *refusal = distrust(journal);
  }
  closeJournal(fd);
  return pending;
}

bool lockedJournalPending(int fd, JournalEntry* entry) {
  JournalEntry ignored;
  return fileLength(fd, kJournalName) > 0 && readJournal(fd, entry != nullptr ? entry : &ignored);
}

void writeJournal(int fd, const JournalEntry& entry) {
  unsigned char bytes[kJournalEntrySize];
  encodeJournalEntry(entry, bytes);
  if (!writeFully(fd, bytes, sizeof bytes, 0) || !syncFile(fd)) {
    int error = errno;
    discardJournal(fd);
    failFile("write", kJournalName, error);
  }
}

void clearJournal(int fd) {
  // Zeros in place rather than a shorter file: the journal keeps its block, so that a full disk
  // still lets a record be overwritten.
  const unsigned char zeros[kJournalEntrySize] = {};
  if (!writeFully(fd, zeros, sizeof zeros, 0)) failFile("write", kJournalName, errno);
}

void discardJournal(int fd) {
  const unsigned char zeros[kJournalEntrySize] = {};
  if (!writeFully(fd, zeros, sizeof zeros, 0)) (void)ftruncate(fd, 0);
}

void closeJournal(int fd) {
  if (!closeFile(fd)) failFile("close", kJournalName, errno);
}
