// klavo.who as a file: opened safely in a shared directory, under a record lock that waits with a
// message, read in large blocks that watch for Ctrl-C, and written one whole record at a time
// through the side journal where it can be trusted. A failure the system reports is returned.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "records/breakwatch.h"
#include "records/filecall.h"
#include "records/journal.h"
#include "records/record.h"
#include "records/records.h"

struct Screen;

extern const char kRegistryName[];  // "klavo.who"

// An open registry. Its owner gives back what is still open when it goes, silently: closeRegistry
// is the close that reports.
struct RegistryFile {
  RegistryFile() = default;
  ~RegistryFile();
  RegistryFile(const RegistryFile&) = delete;
  RegistryFile& operator=(const RegistryFile&) = delete;

  Records* records = nullptr;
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

// Opens klavo.who into *file, creating it when missing, under the writers' lock (exclusive for an
// update, else shared) until closeRegistry, a write that a program which died left half done
// completed first; the wait and the journal's notice show on the records' screen (doc/DESIGN.md,
// "klavo.who" and "The journal").
bool openRegistry(Records& records, bool update, RegistryFile* file, std::string* err);
// Opens klavo.who to read it and nothing more, under the shared lock, waiting silently: nothing
// is created, completed or written. *found false when there is no klavo.who. A write that a
// program which died left half done shows complete in the records read.
bool openRegistryToRead(Records& records, RegistryFile* file, bool* found, std::string* err);
// Closes everything, reporting a close that failed, then shows the journal's notice, if any.
bool closeRegistry(RegistryFile& file, std::string* err);
// The writers' lock alone, for work that the registry's writers do in turn besides their records
// (a ranking copied in place), held until closeRegistry: *locked false, holding nothing, for a
// player who may not write klavo.who, whose work then waits for nobody and holds nobody up.
bool lockWriters(Records& records, RegistryFile* file, bool* locked, std::string* err);

// Records in the file now; a trailing piece shorter than a record counts as one.
bool registryRecordCount(const RegistryFile& file, long* count, std::string* err);
// Reads count records from record first (1-based) into out, count * kRecordSize bytes; bytes
// past the end of the file read as zero.
bool readRecords(const RegistryFile& file, long first, long count, unsigned char* out,
                 std::string* err);
bool readRecord(const RegistryFile& file, long number, PlayerRecord* record, std::string* err);

// Walks the records in file order, a large block at a time; a Ctrl-C typed meanwhile ends the
// program within a tenth of a second or so. A read that fails ends the walk with the failure in
// error.
struct RecordScan {
  const RegistryFile* file = nullptr;
  long count = 0;
  long next = 1;
  long blockFirst = 1;
  long blockRecords = 0;
  std::vector<unsigned char> block;
  BreakWatch watch;
  std::string error;
};
// From record first on (1-based).
bool startScan(const RegistryFile& file, long first, RecordScan* scan, std::string* err);
// Exactly the first count records, however many the file holds now: those past its end read as
// zero.
RecordScan scanFirstRecords(const RegistryFile& file, long count);
// Reads the block that holds record scan.next; false with scan.error set.
bool readNextBlock(RecordScan& scan);
// The rest of the block that holds the next record, *count records from number *first on, or
// nullptr after the last record or a failure; the next call goes on after them.
const unsigned char* nextRecords(RecordScan& scan, long* first, long* count);
// The bytes of the next record and its number, or nullptr after the last record or a failure.
// Inline: a scan of millions of records makes this call for each.
inline const unsigned char* nextRecord(RecordScan& scan, long* number) {
  if (scan.next > scan.count) return nullptr;
  if (scan.next >= scan.blockFirst + scan.blockRecords && !readNextBlock(scan)) return nullptr;
  *number = scan.next++;
  return scan.block.data() + (*number - scan.blockFirst) * kRecordSize;
}
// After the walk: false with its failure, if it had one.
bool scanSucceeded(const RecordScan& scan, std::string* err);
// Writes the whole record at its place, journaled where the journal is used: if the system stores
// only part of it, the old bytes are put back before the failure is returned; if the program dies
// in the middle, the next one to open the registry completes the write.
bool writeRecord(const RegistryFile& file, long number, const PlayerRecord& record,
                 std::string* err);
// Writes the record after the last record the file holds at this moment, numbered *number.
bool appendRecord(const RegistryFile& file, const PlayerRecord& record, long* number,
                  std::string* err);
