// klavo.who as a file: opened safely in a shared directory, under a record lock that waits with a
// message, read in large blocks that watch for Ctrl-C, and written one whole record at a time
// through the side journal where it can be trusted. A failure the system reports ends the
// program with its message.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "records/breakwatch.h"
#include "records/filecall.h"
#include "records/journal.h"
#include "records/record.h"

struct Screen;

extern const char kRegistryName[];  // "klavo.who"

struct RegistryFile {
  int fd = -1;
  int journal = -1;       // open for an update whose journal can be trusted only
  int lock = -1;          // the journal, when the writers' lock is held on it
  struct stat status {};  // of the file opened
  Screen* screen = nullptr;
  std::string notice;  // why the journal is not used, shown once the file is closed
  // For a reader that writes nothing: the write that a program which died left half done, which
  // the records read hold complete, the file not.
  bool completing = false;
  JournalEntry completed;
};

// Opens klavo.who, creating it when missing, and holds the writers' lock (exclusive for an
// update, else shared) until closeRegistry, so that programs sharing the directory take turns.
// The lock is held on the journal where lockOnJournal says so, which nobody who may not write
// the registry can open, else on klavo.who itself; the choice is made again once the lock is
// taken, and the lock taken again when another program changed it meanwhile. A reader who may
// not write klavo.who takes no lock at all. A write that a program which died left half done is
// completed first. While another program holds the lock, the wait is shown on screen after a
// second, and Ctrl-C ends it; without a screen it is silent. A journal that cannot be trusted
// is neither replayed nor written: the records are then written directly, and the first time in
// a run the screen says so for a moment, at the cursor.
RegistryFile openRegistry(bool update, Screen* screen);
// Opens klavo.who to read it and nothing more, under the shared lock, waiting silently: nothing
// is created, completed or written. False when there is no klavo.who. A write that a program
// which died left half done shows complete in the records read, as the next update will make it.
bool openRegistryToRead(RegistryFile* file);
void closeRegistry(RegistryFile& file);
// The writers' lock alone, for work that the registry's writers do in turn besides their records
// (a ranking copied in place), held until closeRegistry: false, holding nothing, for a player
// who may not write klavo.who, whose work then waits for nobody and holds nobody up.
bool lockWriters(Screen* screen, RegistryFile* file);
// Forgets that the journal's notice was shown; for tests, which run many programs in one process.
void forgetJournalNotice();

// Records in the file now; a trailing piece shorter than a record counts as one.
long registryRecordCount(const RegistryFile& file);
// Reads count records from record first (1-based) into out, count * kRecordSize bytes; bytes
// past the end of the file read as zero.
void readRecords(const RegistryFile& file, long first, long count, unsigned char* out);
PlayerRecord readRecord(const RegistryFile& file, long number);

// Walks the records in file order, a large block at a time; a Ctrl-C typed meanwhile ends the
// program within a tenth of a second or so.
struct RecordScan {
  const RegistryFile* file = nullptr;
  long count = 0;
  long next = 1;
  long blockFirst = 1;
  long blockRecords = 0;
  std::vector<unsigned char> block;
  BreakWatch watch;
};
// From record first on (1-based), when given.
RecordScan startScan(const RegistryFile& file, long first = 1);
// Exactly the first count records, however many the file holds now: those past its end read as
// zero.
RecordScan scanFirstRecords(const RegistryFile& file, long count);
// Reads the block that holds record scan.next.
void readNextBlock(RecordScan& scan);
// The rest of the block that holds the next record, *count records from number *first on, or
// nullptr after the last record; the next call goes on after them.
const unsigned char* nextRecords(RecordScan& scan, long* first, long* count);
// The bytes of the next record and its number, or nullptr after the last record. Inline: a scan
// of millions of records makes this call for each.
inline const unsigned char* nextRecord(RecordScan& scan, long* number) {
  if (scan.next > scan.count) return nullptr;
  if (scan.next >= scan.blockFirst + scan.blockRecords) readNextBlock(scan);
  *number = scan.next++;
  return scan.block.data() + (*number - scan.blockFirst) * kRecordSize;
}
// Writes the whole record at its place, journaled where the journal is used: if the system stores
// only part of it, the old bytes are put back before the program ends; if the program dies in the
// middle, the next one to open the registry completes the write.
void writeRecord(const RegistryFile& file, long number, const PlayerRecord& record);
// Writes the record after the last record the file holds at this moment; returns its number.
long appendRecord(const RegistryFile& file, const PlayerRecord& record);
