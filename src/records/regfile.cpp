#include "records/regfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/signalhold.h"
#include "records/filelock.h"
#include "records/journal.h"

const char kRegistryName[] = "klavo.who";

namespace {

// Records per read while scanning: large blocks keep a pass over a big registry quick.
constexpr long kScanRecords = 16384;
// How long the journal's notice stands.
constexpr double kNoticeSeconds = 2.0;

bool journalNoticeShown = false;

off_t recordOffset(long number) {
  return static_cast<off_t>(number - 1) * kRecordSize;
}

// Reads size bytes at offset; what lies past the end of the file reads as zero.
void readAt(int fd, unsigned char* out, size_t size, off_t offset) {
  size_t got = readFully(fd, kRegistryName, out, size, offset);
  std::memset(out + got, 0, size - got);
}

// Whether the registry open as fd holds what an interrupted write of entry leaves, so that the
// write is to be completed: not after another program changed it.
bool entryAppliesTo(int fd, const JournalEntry& entry) {
  off_t length = fileLength(fd, kRegistryName);
  unsigned char current[kRecordSize] = {};
  if (entry.offset <= length) readAt(fd, current, kRecordSize, entry.offset);
  return entryStillApplies(entry, length, current);
}

// Completes the write the journal holds, unless the registry has changed since in a way that no
// interrupted write of it leaves; then clears the journal.
void replayJournal(const RegistryFile& file) {
  JournalEntry entry;
  if (!readJournal(file.journal, &entry)) return;
  if (entryAppliesTo(file.fd, entry)) {
    if (!writeFully(file.fd, entry.newBytes, kRecordSize, entry.offset) || !syncFile(file.fd))
      failFile("write", kRegistryName, errno);
  }
  clearJournal(file.journal);
}

// Where the wait for a lock is shown, and as long as it would be: the player learns that a
// crash now may tear a record, and why.
void showJournalNotice(Screen* screen, const std::string& refusal) {
  if (screen == nullptr || refusal.empty() || journalNoticeShown) return;
  journalNoticeShown = true;
  pauseShowing(*screen, kNoticeSeconds, std::string("Not using ") + kJournalName + ": " + refusal);
}

}  // namespace

namespace {

// Whether the player may write the registry open as fd. A system that cannot say leaves the
// reader taking its lock, as every program once did.
bool mayWrite(int fd) {
  if (faccessat(fd, "", W_OK, AT_EMPTY_PATH | AT_EACCESS) == 0) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS;
}

}  // namespace

RegistryFile openRegistry(bool update, Screen* screen) {
  for (;;) {
    RegistryFile file;
    file.screen = screen;
    openRegular(kRegistryName, update ? O_RDWR : O_RDONLY, true, &file.fd, &file.status);
    // Nobody waits for one who may only read: no lock of such a reader can stop a writer.
    if (!update && !mayWrite(file.fd)) return file;
    int error;
    int journal = openJournalToLock(update, &error);
    LockChoice choice = chooseLock(file.fd, journal);
    bool onJournal = choice.onJournal && journal >= 0;
    lockFile(onJournal ? journal : file.fd, kRegistryName, update, screen);
    if (!sameChoice(choice, chooseLock(file.fd, journal))) {
      // The lock moved while this program waited: the closes give back the one taken, and wake
      // the programs that wait for it.
      if (journal >= 0) close(journal);
      close(file.fd);
      continue;
    }
    if (onJournal) file.lock = journal;
    if (update) {
      bool renew = false, use;
      if (onJournal) {
        use = useLockedJournal(journal, choice.registry);
        if (use) file.journal = journal;
      } else {
        use = openJournal(choice.registry, journal, error, &file.journal, &renew, &file.notice);
      }
      if (use) replayJournal(file);
      if (renew) renewJournal(choice.registry, &file.journal);
    } else if (onJournal ? lockedJournalPending(journal)
                         : journalPending(choice.registry, journal, error, &file.notice)) {
      // Under the shared lock no program is writing: the entry is one that a program which died
      // left behind, and this reader completes it, under the lock of an update.
      closeRegistry(file);
      return openRegistry(true, screen);
    }
    return file;
  }
}

bool openRegistryToRead(RegistryFile* file) {
  for (;;) {
    *file = RegistryFile();
    if (!openRegular(kRegistryName, O_RDONLY, false, &file->fd, &file->status)) return false;
    // The writers' lock, shared, where the writers take it; one who may only read takes none.
    if (!mayWrite(file->fd)) break;
    int error;
    int journal = openJournalToLock(false, &error);
    LockChoice choice = chooseLock(file->fd, journal);
    bool onJournal = choice.onJournal && journal >= 0;
    lockFile(onJournal ? journal : file->fd, kRegistryName, false, nullptr);
    if (sameChoice(choice, chooseLock(file->fd, journal))) {
      // A write that a program which died left half done shows complete in what is read. The
      // journal is read through the descriptor that holds the lock: closing another of its
      // descriptors would give the lock back.
      JournalEntry entry;
      std::string refusal;  // a reader without a screen has nobody to tell
      bool pending = onJournal ? lockedJournalPending(journal, &entry)
                               : journalPending(choice.registry, journal, error, &refusal, &entry);
      if (onJournal) file->lock = journal;
      if (pending && entryAppliesTo(file->fd, entry)) {
        file->completing = true;
        file->completed = entry;
      }
      return true;
    }
    if (journal >= 0) close(journal);
    close(file->fd);
  }
  // One who may only read takes no lock, and cannot open the journal the writers keep.
  return true;
}

void closeRegistry(RegistryFile& file) {
  int fd = file.fd, journal = file.journal, lock = file.lock;
  file.fd = file.journal = file.lock = -1;
  if (!closeFile(fd)) failFile("close", kRegistryName, errno);
  if (journal >= 0) closeJournal(journal);
  if (lock >= 0 && lock != journal) close(lock);
  // After the lock is given back: others need not wait for the player to read it.
  showJournalNotice(file.screen, file.notice);
  file.notice.clear();
}

bool lockWriters(Screen* screen, RegistryFile* file) {
  if (faccessat(AT_FDCWD, kRegistryName, W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS))
    return false;
  *file = openRegistry(true, screen);
  return true;
}

void forgetJournalNotice() {
  journalNoticeShown = false;
}

long registryRecordCount(const RegistryFile& file) {
  off_t length = fileLength(file.fd, kRegistryName);
  if (file.completing) length = std::max<off_t>(length, file.completed.offset + kRecordSize);
  return static_cast<long>((length + kRecordSize - 1) / kRecordSize);
}

void readRecords(const RegistryFile& file, long first, long count, unsigned char* out) {
  readAt(file.fd, out, static_cast<size_t>(count) * kRecordSize, recordOffset(first));
  if (!file.completing) return;
  long completed = static_cast<long>(file.completed.offset / kRecordSize) + 1;
  if (completed >= first && completed < first + count)
    std::memcpy(out + (completed - first) * kRecordSize, file.completed.newBytes, kRecordSize);
}

PlayerRecord readRecord(const RegistryFile& file, long number) {
  unsigned char bytes[kRecordSize];
  readRecords(file, number, 1, bytes);
  return decodeRecord(bytes, kRecordSize);
}

RecordScan startScan(const RegistryFile& file, long first) {
  RecordScan scan = scanFirstRecords(file, registryRecordCount(file));
  scan.next = scan.blockFirst = std::max(first, 1L);
  scan.block.resize(std::clamp(scan.count - scan.next + 1, 0L, kScanRecords) * kRecordSize);
  return scan;
}

RecordScan scanFirstRecords(const RegistryFile& file, long count) {
  RecordScan scan;
  scan.file = &file;
  scan.count = count;
  scan.block.resize(std::min(scan.count, kScanRecords) * kRecordSize);
  scan.watch = startBreakWatch(file.screen, 1);  // a block at a time
  return scan;
}

const unsigned char* nextRecords(RecordScan& scan, long* first, long* count) {
  if (scan.next > scan.count) return nullptr;
  if (scan.next >= scan.blockFirst + scan.blockRecords) readNextBlock(scan);
  *first = scan.next;
  *count = scan.blockFirst + scan.blockRecords - scan.next;
  scan.next += *count;
  return scan.block.data() + (*first - scan.blockFirst) * kRecordSize;
}

void readNextBlock(RecordScan& scan) {
  endOnBreak(scan.watch);
  scan.blockFirst = scan.next;
  scan.blockRecords = std::min(kScanRecords, scan.count - scan.next + 1);
  readRecords(*scan.file, scan.blockFirst, scan.blockRecords, scan.block.data());
}

namespace {

// Read without the file layer's reports: this is asked on the way to a report already.
bool holdsOldBytes(int fd, const JournalEntry& entry, off_t length) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || status.st_size != length) return false;
  unsigned char now[kRecordSize];
  if (entry.oldSize == 0) return true;
  return pread(fd, now, entry.oldSize, entry.offset) == entry.oldSize &&
         std::memcmp(now, entry.oldBytes, entry.oldSize) == 0;
}

}  // namespace

void writeRecord(const RegistryFile& file, long number, const PlayerRecord& record) {
  HeldSignals held = holdSignals();
  JournalEntry entry;
  entry.offset = recordOffset(number);
  off_t length = fileLength(file.fd, kRegistryName);
  entry.oldSize = static_cast<int>(std::clamp<off_t>(length - entry.offset, 0, kRecordSize));
  readAt(file.fd, entry.oldBytes, entry.oldSize, entry.offset);
  encodeRecord(record, entry.newBytes);
  bool journaled = file.journal >= 0;
  if (journaled) writeJournal(file.journal, entry);

  if (!writeFully(file.fd, entry.newBytes, kRecordSize, entry.offset)) {
    int error = errno;
    // Whatever part the system did store goes back to what it was, so the file keeps its last
    // good state; the report names the first failure. A write refused whole (past `ulimit -f`)
    // stored nothing, and its putting back may fail the same way. When the file does not hold
    // the old bytes again, the journal stays and the next program completes the write instead.
    if (entry.offset + kRecordSize > length) (void)ftruncate(file.fd, length);
    if (entry.oldSize > 0) (void)writeFully(file.fd, entry.oldBytes, entry.oldSize, entry.offset);
    if (journaled && holdsOldBytes(file.fd, entry, length)) discardJournal(file.journal);
    failFile("write", kRegistryName, error);
  }
  // On failure the journal stays: it holds what the file now holds.
  if (!syncFile(file.fd)) failFile("write", kRegistryName, errno);
  if (journaled) clearJournal(file.journal);
  releaseSignals(held);
}

long appendRecord(const RegistryFile& file, const PlayerRecord& record) {
  long number = registryRecordCount(file) + 1;
  writeRecord(file, number, record);
  return number;
}
