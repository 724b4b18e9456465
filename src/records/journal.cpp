#include "records/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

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

// The access of fd, open as the journal; one the system cannot tell is no regular file's, and
// so never trusted.
FileAccess accessOf(Disk& disk, int fd) {
  FileAccess access;
  if (!readAccess(disk, fd, &access)) access.regular = false;
  return access;
}

// The journal as an open of it by name left it (fd, or the open's error), never through a link,
// created when missing if create is set; *opened false with the reason when the player may not
// open it or a link stands there. *made when it was created now. A journal that is trusted but
// not the player's to open (one its owner has not yet brought to a new shape of the registry's)
// is no matter to report: the records are written directly meanwhile.
bool settleOpen(Disk& disk, int opened, int error, bool create, const FileAccess& registry, int* fd,
                bool* made, std::string* refusal, bool* settled, std::string* err) {
  *made = false;
  *settled = false;
  *fd = opened;
  errno = error;
  if (*fd < 0 && errno == ENOENT && create) {
    // Private until it has the registry's shape, so that nobody opens it in between.
    *fd = createNewFile(disk, kJournalName, 0600);
    *made = *fd >= 0;
    if (*fd < 0 && errno == EEXIST) *fd = openFile(disk, kJournalName, O_RDWR | O_NOFOLLOW);
  }
  if (*fd >= 0) {
    struct stat status;
    if (!regularStatus(disk, *fd, kJournalName, &status, err)) {
      *fd = -1;
      return false;
    }
    *settled = true;
    return true;
  }
  if (errno == ENOENT && !create) return true;
  if (errno == ELOOP) {
    *refusal = "it is a symbolic link";
    return true;
  }
  if (errno == EACCES || errno == EPERM) {
    int denied = errno;
    FileAccess journal;
    bool quiet = readAccessByName(disk, kJournalName, &journal) && trusted(journal, registry);
    if (!quiet) *refusal = std::strerror(denied);
    return true;
  }
  return failFile("open", kJournalName, errno, err);
}

// What a cleared journal holds, over any entry at the start of fd; false with errno set.
bool writeZeros(Disk& disk, int fd) {
  const unsigned char zeros[kJournalEntrySize] = {};
  return writeFully(disk, fd, zeros, sizeof zeros, 0);
}

// Takes the writers' lock on fd at once: false when someone holds it, or when the system cannot
// lock it, which leaves the lock where it is, on the registry.
bool lockAtOnce(Disk& disk, int fd) {
  return disk.lock(fd, true, false);
}

// Gives fd, a journal of the player's own that nobody else has open, the shape journalShape
// gives it; without ACLs, the shape's mode alone. A shape that cannot be given leaves the
// journal as it is: the rules then say whether it may be used.
void giveShape(Disk& disk, int fd, const FileAccess& registry) {
  struct stat status;
  if (!disk.stat(fd, &status)) return;
  if (status.st_gid != registry.group && disk.changeGroup(fd, registry.group))
    status.st_gid = registry.group;
  FileAccess journal = accessOfMode(status);
  FileAccess shape = journalShape(registry, geteuid(), status.st_gid, factsFor(journal, registry));
  if (applyAccess(disk, fd, shape) || shape.named.empty()) return;
  shape.named.clear();
  shape.mask = 7;
  (void)applyAccess(disk, fd, shape);
}

}  // namespace

LockChoice chooseLock(Disk& disk, int registryFd, int journalFd) {
  LockChoice choice;
  if (!readAccess(disk, registryFd, &choice.registry)) choice.registry.regular = false;
  struct stat status;
  if (journalFd >= 0) {
    choice.journalThere = disk.stat(journalFd, &status);
    choice.journal = accessOf(disk, journalFd);
  } else {
    choice.journalThere = disk.statName(kJournalName, false, &status) &&
                          readAccessByName(disk, kJournalName, &choice.journal);
  }
  if (choice.journalThere) {
    choice.device = status.st_dev;
    choice.inode = status.st_ino;
    choice.onJournal =
        lockOnJournal(choice.journal, choice.registry, factsFor(choice.journal, choice.registry));
  }
  return choice;
}

bool sameChoice(Disk& disk, const LockChoice& before, const LockChoice& after) {
  if (before.onJournal != after.onJournal || before.journalThere != after.journalThere ||
      before.registry != after.registry)
    return false;
  if (!after.journalThere) return true;
  // The journal locked must still be the one under the name; one that cannot be looked at is
  // looked at again with the lock taken anew.
  struct stat named;
  if (!disk.statName(kJournalName, false, &named) || named.st_dev != after.device ||
      named.st_ino != after.inode)
    return false;
  return before.device == after.device && before.inode == after.inode &&
         before.journal == after.journal;
}

bool openJournalToLock(Disk& disk, bool update, int* fd, int* error, std::string* err) {
  *fd = openFile(disk, kJournalName, (update ? O_RDWR : O_RDONLY) | O_NOFOLLOW);
  *error = *fd < 0 ? errno : 0;
  if (*fd >= 0) {
    struct stat status;
    if (regularStatus(disk, *fd, kJournalName, &status, err)) return true;
    *fd = -1;
    return false;
  }
  // None there, one the player may not open, or a link: the lock stays on the registry.
  if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == ELOOP) return true;
  return failFile("open", kJournalName, errno, err);
}

bool openJournal(Disk& disk, const FileAccess& registry, int opened, int error, int* fd,
                 bool* renew, std::string* refusal, bool* use, std::string* err) {
  *renew = false;
  bool made;
  if (!settleOpen(disk, opened, error, true, registry, fd, &made, refusal, use, err)) return false;
  if (!*use) return true;
  FileAccess journal = accessOf(disk, *fd);
  if (made) {
    // Nobody else has it open yet: locked before anyone may open it, then shaped, so that the
    // lock moves to it while this program holds both.
    if (lockAtOnce(disk, *fd)) giveShape(disk, *fd, registry);
    *use = trusted(accessOf(disk, *fd), registry);
    return true;
  }
  if (journal.regular && journal.owner == geteuid() && journal.links == 1) {
    // The player's own, in a shape on which the writers cannot take turns: made anew once its
    // entry, if it may be trusted, is replayed. What others could write into it is dropped.
    *renew = true;
    *use = trusted(journal, registry);
    if (!*use) discardJournal(disk, *fd);
    return true;
  }
  *use = trusted(journal, registry);
  if (*use) return true;
  *refusal = distrust(journal);
  disk.release(*fd);
  *fd = -1;
  return true;
}

bool useLockedJournal(Disk& disk, int fd, const FileAccess& registry) {
  return trusted(accessOf(disk, fd), registry);
}

void renewJournal(Disk& disk, const FileAccess& registry, int* fd) {
  // Anyone who opened the old one while others could keep its lock: a new file leaves them with
  // a file nobody uses. Where it cannot be removed, it is reshaped in place.
  if (disk.unlink(kJournalName)) {
    disk.release(*fd);
    *fd = createNewFile(disk, kJournalName, 0600);
    if (*fd < 0) return;
    // Zeros, as a cleared journal holds: its block is taken now, while the disk has room. Where
    // the disk has none, what part of them it stored is cut away again; a part that stays is
    // zeros too, and holds no entry.
    if (!writeZeros(disk, *fd)) (void)disk.truncate(*fd, 0);
    if (!lockAtOnce(disk, *fd)) {
      // Another program made one in between, under the writers' lock of its own: not this one's.
      disk.release(*fd);
      *fd = -1;
      return;
    }
  } else if (!lockAtOnce(disk, *fd)) {
    return;
  }
  giveShape(disk, *fd, registry);
  if (!trusted(accessOf(disk, *fd), registry)) {
    disk.release(*fd);
    *fd = -1;
  }
}

bool readJournal(Disk& disk, int fd, JournalEntry* entry, bool* found, std::string* err) {
  unsigned char bytes[kJournalEntrySize];
  size_t got;
  if (!readFully(disk, fd, kJournalName, bytes, sizeof bytes, 0, &got, err)) return false;
  *found = decodeJournalEntry(bytes, got, entry);
  return true;
}

bool journalPending(Disk& disk, const FileAccess& registry, int opened, int error,
                    std::string* refusal, JournalEntry* entry, bool* pending, std::string* err) {
  int fd;
  bool made, settled;
  *pending = false;
  if (!settleOpen(disk, opened, error, false, registry, &fd, &made, refusal, &settled, err))
    return false;
  if (!settled) return true;
  FileAccess journal = accessOf(disk, fd);
  if (trusted(journal, registry)) {
    if (!lockedJournalPending(disk, fd, entry, pending, err)) {
      disk.release(fd);
      return false;
    }
  } else if (journal.owner != geteuid() || journal.links != 1) {
    // The player's own journal takes the registry's shape at the next update, and its entry,
    // which others could have written, is dropped: nothing to say about it.
    *refusal = distrust(journal);
  }
  return closeJournal(disk, fd, err);
}

bool lockedJournalPending(Disk& disk, int fd, JournalEntry* entry, bool* pending,
                          std::string* err) {
  JournalEntry ignored;
  off_t length;
  *pending = false;
  if (!fileLength(disk, fd, kJournalName, &length, err)) return false;
  if (length == 0) return true;
  return readJournal(disk, fd, entry != nullptr ? entry : &ignored, pending, err);
}

bool writeJournal(Disk& disk, int fd, const JournalEntry& entry, std::string* err) {
  unsigned char bytes[kJournalEntrySize];
  encodeJournalEntry(entry, bytes);
  if (writeFully(disk, fd, bytes, sizeof bytes, 0) && disk.sync(fd)) return true;
  int error = errno;
  discardJournal(disk, fd);
  return failFile("write", kJournalName, error, err);
}

bool clearJournal(Disk& disk, int fd, std::string* err) {
  // Zeros in place rather than a shorter file: the journal keeps its block, so that a full disk
  // still lets a record be overwritten.
  return writeZeros(disk, fd) || failFile("write", kJournalName, errno, err);
}

void discardJournal(Disk& disk, int fd) {
  // On the way to a report already: where neither the zeros nor the cut can be stored, the
  // entry stays, and the next program checks it against the registry before replaying it.
  if (!writeZeros(disk, fd)) (void)disk.truncate(fd, 0);
}

bool closeJournal(Disk& disk, int fd, std::string* err) {
  return disk.close(fd) || failFile("close", kJournalName, errno, err);
}
