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

// Whether the journal open as fd, of status, may be used by this player.
bool trusted(const struct stat& status, const struct stat& registry) {
  uid_t player = geteuid();
  uid_t owner = status.st_uid;
  // The group lists are asked only when the owner is someone the rule cannot place otherwise.
  bool ownerInGroup = owner != player && owner != registry.st_uid && owner != 0 &&
                      userInGroup(owner, registry.st_gid);
  return journalTrusted(status, registry, player, ownerInGroup);
}

const char* distrust(const struct stat& status) {
  return status.st_nlink != 1 ? "it has other hard links" : "another user can write it";
}

// The journal by name, never through a link; false with the reason when the player may not
// open it or a link stands there. *made when this open created it.
bool openByName(int access, bool create, int* fd, bool* made, std::string* refusal) {
  *made = false;
  *fd = openFile(kJournalName, access | O_NOFOLLOW);
  if (*fd < 0 && errno == ENOENT && create) {
    // Private until it has the registry's shape, so that nobody opens it in between.
    *fd = createNewFile(kJournalName, 0600);
    *made = *fd >= 0;
    if (*fd < 0 && errno == EEXIST) *fd = openFile(kJournalName, access | O_NOFOLLOW);
  }
  if (*fd >= 0) return true;
  if (errno == ENOENT && !create) return false;
  if (errno == ELOOP) {
    *refusal = "it is a symbolic link";
    return false;
  }
  if (errno == EACCES || errno == EPERM) {
    *refusal = std::strerror(errno);
    return false;
  }
  failFile("open", kJournalName, errno);
}

}  // namespace

bool openJournal(const struct stat& registry, int* fd, std::string* refusal) {
  bool made;
  if (!openByName(O_RDWR, true, fd, &made, refusal)) return false;
  struct stat status;
  regularStatus(*fd, kJournalName, &status);
  bool wasTrusted = trusted(status, registry);
  if (status.st_uid == geteuid() && status.st_nlink == 1) {
    // The player's own: made now, or by an earlier program, perhaps with another group.
    shapeLikeRegistry(*fd, registry);
    regularStatus(*fd, kJournalName, &status);
    // What others could write into it before is not replayed.
    if (!made && !wasTrusted && trusted(status, registry)) discardJournal(*fd);
  }
  if (trusted(status, registry)) return true;
  *refusal = distrust(status);
  close(*fd);
  *fd = -1;
  return false;
}

bool readJournal(int fd, JournalEntry* entry) {
  unsigned char bytes[kJournalEntrySize];
  size_t got = readFully(fd, kJournalName, bytes, sizeof bytes, 0);
  return decodeJournalEntry(bytes, got, entry);
}

bool journalPending(const struct stat& registry, std::string* refusal) {
  JournalEntry entry;
  return pendingJournalEntry(registry, &entry, refusal);
}

bool pendingJournalEntry(const struct stat& registry, JournalEntry* entry, std::string* refusal) {
  int fd;
  bool made;
  if (!openByName(O_RDONLY, false, &fd, &made, refusal)) return false;
  struct stat status;
  regularStatus(fd, kJournalName, &status);
  bool pending = false;
  if (trusted(status, registry)) {
    pending = status.st_size > 0 && readJournal(fd, entry);
  } else if (status.st_uid != geteuid() || status.st_nlink != 1) {
    // The player's own journal takes the registry's shape at the next update, and its entry,
    // which others could have written, is dropped: nothing to say about it.
    *refusal = distrust(status);
  }
  closeJournal(fd);
  return pending;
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
