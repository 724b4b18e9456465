#include "records/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "records/filecall.h"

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
  if (offset < 0 || offset % kRecordSize != 0 || oldSize > kRecordSize) return false;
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

int openJournal(const struct stat& registry) {
  int fd;
  struct stat status;
  openRegular(kJournalName, O_RDWR, true, &fd, &status);
  // An empty journal of the player's is one just made.
  if (status.st_size == 0 && status.st_uid == geteuid())
    (void)fchmod(fd, registry.st_mode & 0666);  // without it the player alone can use it
  return fd;
}

bool readJournal(int fd, JournalEntry* entry) {
  unsigned char bytes[kJournalEntrySize];
  size_t got = readFully(fd, kJournalName, bytes, sizeof bytes, 0);
  return decodeJournalEntry(bytes, got, entry);
}

bool journalPending() {
  int fd;
  struct stat status;
  if (!openRegular(kJournalName, O_RDONLY, false, &fd, &status)) return false;
  JournalEntry entry;
  bool pending = status.st_size > 0 && readJournal(fd, &entry);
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
