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

off_t recordOffset(long number) {
  return static_cast<off_t>(number - 1) * kRecordSize;
}

Disk& diskOf(const RegistryFile& file) {
  return *file.records->disk;
}

// Reads size bytes at offset; what lies past the end of the file reads as zero.
bool readAt(Disk& disk, int fd, unsigned char* out, size_t size, off_t offset, std::string* err) {
  size_t got;
  if (!readFully(disk, fd, kRegistryName, out, size, offset, &got, err)) return false;
  std::memset(out + got, 0, size - got);
  return true;
}

// *applies when the registry open as fd holds what an interrupted write of entry leaves, so that
// the write is to be completed: not after another program changed it.
bool entryAppliesTo(Disk& disk, int fd, const JournalEntry& entry, bool* applies,
                    std::string* err) {
  off_t length;
  if (!fileLength(disk, fd, kRegistryName, &length, err)) return false;
  unsigned char current[kRecordSize] = {};
  if (entry.offset <= length && !readAt(disk, fd, current, kRecordSize, entry.offset, err))
    return false;
  *applies = entryStillApplies(entry, length, current);
  return true;
}

// Completes the write the journal holds, unless the registry has changed since in a way that no
// interrupted write of it leaves; then clears the journal.
bool replayJournal(const RegistryFile& file, std::string* err) {
  Disk& disk = diskOf(file);
  JournalEntry entry;
  bool found, applies;
  if (!readJournal(disk, file.journal, &entry, &found, err)) return false;
  if (!found) return true;
  if (!entryAppliesTo(disk, file.fd, entry, &applies, err)) return false;
  if (applies &&
      !(writeFully(disk, file.fd, entry.newBytes, kRecordSize, entry.offset) && disk.sync(file.fd)))
    return failFile("write", kRegistryName, errno, err);
  return clearJournal(disk, file.journal, err);
}

// Where the wait for a lock is shown, and as long as it would be: the player learns that a
// crash now may tear a record, and why.
void showJournalNotice(Records& records, const std::string& refusal) {
  if (records.screen == nullptr || refusal.empty() || records.journalNoticeShown) return;
  records.journalNoticeShown = true;
  pauseShowing(*records.screen, kNoticeSeconds,
               std::string("Not using ") + kJournalName + ": " + refusal);
}

// Whether the player may write the registry open as fd, or with fd -1 the file under its name. A
// system that cannot say leaves the reader taking its lock, as every program once did.
bool mayWrite(Disk& disk, int fd) {
  if (disk.mayWrite(fd, kRegistryName)) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS;
}

// Gives back every descriptor of file, for another try or on the way to a report.
void releaseRegistry(RegistryFile& file) {
  Disk& disk = diskOf(file);
  if (file.fd >= 0) disk.release(file.fd);
  if (file.journal >= 0) disk.release(file.journal);
  if (file.lock >= 0 && file.lock != file.journal) disk.release(file.lock);
  file.fd = file.journal = file.lock = -1;
}

// Starts file afresh for an open: nothing of an earlier try stays.
void startOpen(Records& records, RegistryFile* file) {
  if (file->records != nullptr) releaseRegistry(*file);
  file->records = &records;
  file->screen = nullptr;
  file->status = {};
  file->notice.clear();
  file->completing = false;
  file->completed = JournalEntry();
}

// The journal to lock, in *journal, and where the lock goes: *onJournal, or the registry itself.
bool chooseAndLock(Disk& disk, const RegistryFile& file, bool update, Screen* screen, int* journal,
                   int* error, LockChoice* choice, bool* onJournal, bool* unchanged,
                   std::string* err) {
  if (!openJournalToLock(disk, update, journal, error, err)) return false;
  *choice = chooseLock(disk, file.fd, *journal);
  *onJournal = choice->onJournal && *journal >= 0;
  if (!lockFile(disk, *onJournal ? *journal : file.fd, kRegistryName, update, screen, err)) {
    if (*journal >= 0) disk.release(*journal);
    *journal = -1;
    return false;
  }
  *unchanged = sameChoice(disk, *choice, chooseLock(disk, file.fd, *journal));
  if (*unchanged) return true;
  // The lock moved while this program waited: the closes give back the one taken, and wake
  // the programs that wait for it.
  if (*journal >= 0) disk.release(*journal);
  *journal = -1;
  return true;
}

}  // namespace

RegistryFile::~RegistryFile() {
  if (records != nullptr) releaseRegistry(*this);
}

bool openRegistry(Records& records, bool update, RegistryFile* file, std::string* err) {
  Disk& disk = *records.disk;
  for (;;) {
    startOpen(records, file);
    file->screen = records.screen;
    if (!openRegular(disk, kRegistryName, update ? O_RDWR : O_RDONLY, true, &file->fd,
                     &file->status, err))
      return false;
    // Nobody waits for one who may only read: no lock of such a reader can stop a writer.
    if (!update && !mayWrite(disk, file->fd)) return true;
    int journal, error;
    LockChoice choice;
    bool onJournal, unchanged;
    if (!chooseAndLock(disk, *file, update, records.screen, &journal, &error, &choice, &onJournal,
                       &unchanged, err))
      return false;
    if (!unchanged) continue;
    if (onJournal) file->lock = journal;
    if (update) {
      bool renew = false, use;
      if (onJournal) {
        use = useLockedJournal(disk, journal, choice.registry);
        if (use) file->journal = journal;
      } else if (!openJournal(disk, choice.registry, journal, error, &file->journal, &renew,
                              &file->notice, &use, err)) {
        return false;
      }
      if (use && !replayJournal(*file, err)) return false;
      if (renew) renewJournal(disk, choice.registry, &file->journal);
      return true;
    }
    bool pending;
    if (onJournal) {
      if (!lockedJournalPending(disk, journal, nullptr, &pending, err)) return false;
    } else if (!journalPending(disk, choice.registry, journal, error, &file->notice, nullptr,
                               &pending, err)) {
      return false;
    }
    if (!pending) return true;
    // Under the shared lock no program is writing: the entry is one that a program which died
    // left behind, and this reader completes it, under the lock of an update.
    if (!closeRegistry(*file, err)) return false;
    return openRegistry(records, true, file, err);
  }
}

bool openRegistryToRead(Records& records, RegistryFile* file, bool* found, std::string* err) {
  Disk& disk = *records.disk;
  for (;;) {
    startOpen(records, file);
    if (!openRegular(disk, kRegistryName, O_RDONLY, false, &file->fd, &file->status, err))
      return false;
    *found = file->fd >= 0;
    // One who may only read takes no lock, and cannot open the journal the writers keep.
    if (!*found || !mayWrite(disk, file->fd)) return true;
    // The writers' lock, shared, where the writers take it.
    int journal, error;
    LockChoice choice;
    bool onJournal, unchanged;
    if (!chooseAndLock(disk, *file, false, nullptr, &journal, &error, &choice, &onJournal,
                       &unchanged, err))
      return false;
    if (!unchanged) continue;
    // A write that a program which died left half done shows complete in what is read. The
    // journal is read through the descriptor that holds the lock: closing another of its
    // descriptors would give the lock back.
    JournalEntry entry;
    std::string refusal;  // a reader without a screen has nobody to tell
    bool pending, applies = false;
    if (onJournal) {
      file->lock = journal;
      if (!lockedJournalPending(disk, journal, &entry, &pending, err)) return false;
    } else if (!journalPending(disk, choice.registry, journal, error, &refusal, &entry, &pending,
                               err)) {
      return false;
    }
    if (pending && !entryAppliesTo(disk, file->fd, entry, &applies, err)) return false;
    if (applies) {
      file->completing = true;
      file->completed = entry;
    }
    return true;
  }
}

bool closeRegistry(RegistryFile& file, std::string* err) {
  Disk& disk = diskOf(file);
  int fd = file.fd, journal = file.journal, lock = file.lock;
  file.fd = file.journal = file.lock = -1;
  bool closed = disk.close(fd) || failFile("close", kRegistryName, errno, err);
  std::string journalError;  // reported when the registry itself closed
  if (journal >= 0 && !closeJournal(disk, journal, &journalError) && closed)
    closed = fail(journalError, err);
  // A lock on a journal only read: its close can report nothing of the records.
  if (lock >= 0 && lock != journal) disk.release(lock);
  if (!closed) return false;
  // After the lock is given back: others need not wait for the player to read it.
  showJournalNotice(*file.records, file.notice);
  file.notice.clear();
  return true;
}

bool lockWriters(Records& records, RegistryFile* file, bool* locked, std::string* err) {
  *locked = false;
  if (!mayWrite(*records.disk, -1)) return true;
  *locked = true;
  return openRegistry(records, true, file, err);
}

bool registryRecordCount(const RegistryFile& file, long* count, std::string* err) {
  off_t length;
  if (!fileLength(diskOf(file), file.fd, kRegistryName, &length, err)) return false;
  if (file.completing) length = std::max<off_t>(length, file.completed.offset + kRecordSize);
  *count = static_cast<long>((length + kRecordSize - 1) / kRecordSize);
  return true;
}

bool readRecords(const RegistryFile& file, long first, long count, unsigned char* out,
                 std::string* err) {
  if (!readAt(diskOf(file), file.fd, out, static_cast<size_t>(count) * kRecordSize,
              recordOffset(first), err))
    return false;
  if (!file.completing) return true;
  long completed = static_cast<long>(file.completed.offset / kRecordSize) + 1;
  if (completed >= first && completed < first + count)
    std::memcpy(out + (completed - first) * kRecordSize, file.completed.newBytes, kRecordSize);
  return true;
}

bool readRecord(const RegistryFile& file, long number, PlayerRecord* record, std::string* err) {
  unsigned char bytes[kRecordSize];
  if (!readRecords(file, number, 1, bytes, err)) return false;
  *record = decodeRecord(bytes, kRecordSize);
  return true;
}

bool startScan(const RegistryFile& file, long first, RecordScan* scan, std::string* err) {
  long count;
  if (!registryRecordCount(file, &count, err)) return false;
  *scan = scanFirstRecords(file, count);
  scan->next = scan->blockFirst = std::max(first, 1L);
  scan->block.resize(std::clamp(scan->count - scan->next + 1, 0L, kScanRecords) * kRecordSize);
  return true;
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
  if (scan.next >= scan.blockFirst + scan.blockRecords && !readNextBlock(scan)) return nullptr;
  *first = scan.next;
  *count = scan.blockFirst + scan.blockRecords - scan.next;
  scan.next += *count;
  return scan.block.data() + (*first - scan.blockFirst) * kRecordSize;
}

bool readNextBlock(RecordScan& scan) {
  endOnBreak(scan.watch);
  scan.blockFirst = scan.next;
  scan.blockRecords = std::min(kScanRecords, scan.count - scan.next + 1);
  if (readRecords(*scan.file, scan.blockFirst, scan.blockRecords, scan.block.data(), &scan.error))
    return true;
  scan.next = scan.count + 1;  // the walk ends here
  return false;
}

bool scanSucceeded(const RecordScan& scan, std::string* err) {
  return scan.error.empty() || fail(scan.error, err);
}

namespace {

// Read without the file layer's reports: this is asked on the way to a report already.
bool holdsOldBytes(Disk& disk, int fd, const JournalEntry& entry, off_t length) {
  struct stat status {};
  if (!disk.stat(fd, &status) || status.st_size != length) return false;
  unsigned char now[kRecordSize];
  if (entry.oldSize == 0) return true;
  return disk.read(fd, now, entry.oldSize, entry.offset) == entry.oldSize &&
         std::memcmp(now, entry.oldBytes, entry.oldSize) == 0;
}

// Whatever part of the record the system did store goes back to what it was, so the file keeps
// its last good state. A write refused whole (past `ulimit -f`) stored nothing, and its putting
// back may fail the same way: what cannot be put back is left to the journal. When the file
// does not hold the old bytes again, the journal stays and the next program completes the write
// instead.
void undoRecordWrite(const RegistryFile& file, const JournalEntry& entry, off_t length,
                     bool journaled) {
  Disk& disk = diskOf(file);
  if (entry.offset + kRecordSize > length) (void)disk.truncate(file.fd, length);
  if (entry.oldSize > 0)
    (void)writeFully(disk, file.fd, entry.oldBytes, entry.oldSize, entry.offset);
  if (journaled && holdsOldBytes(disk, file.fd, entry, length)) discardJournal(disk, file.journal);
}

}  // namespace

bool writeRecord(const RegistryFile& file, long number, const PlayerRecord& record,
                 std::string* err) {
  Disk& disk = diskOf(file);
  SignalHold held;
  JournalEntry entry;
  entry.offset = recordOffset(number);
  off_t length;
  if (!fileLength(disk, file.fd, kRegistryName, &length, err)) return false;
  entry.oldSize = static_cast<int>(std::clamp<off_t>(length - entry.offset, 0, kRecordSize));
  if (!readAt(disk, file.fd, entry.oldBytes, entry.oldSize, entry.offset, err)) return false;
  encodeRecord(record, entry.newBytes);
  bool journaled = file.journal >= 0;
  if (journaled && !writeJournal(disk, file.journal, entry, err)) return false;

  if (!writeFully(disk, file.fd, entry.newBytes, kRecordSize, entry.offset)) {
    int error = errno;  // the report names the first failure
    undoRecordWrite(file, entry, length, journaled);
    return failFile("write", kRegistryName, error, err);
  }
  // On failure the journal stays: it holds what the file now holds.
  if (!disk.sync(file.fd)) return failFile("write", kRegistryName, errno, err);
  return !journaled || clearJournal(disk, file.journal, err);
}

bool appendRecord(const RegistryFile& file, const PlayerRecord& record, long* number,
                  std::string* err) {
  long count;
  if (!registryRecordCount(file, &count, err)) return false;
  *number = count + 1;
  return writeRecord(file, *number, record, err);
}
