// The side journal klavo.who.jnl: the one record write in progress, on the disk before the record
// itself is written, so that whoever next opens the registry under its lock completes a write
// that a kill or a power cut cut short. klavo.who itself stays exactly as other programs write it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/access.h"
#include "records/disk.h"
#include "records/record.h"

extern const char kJournalName[];  // "klavo.who.jnl"

// "KJN1", the offset (8 bytes, little-endian), the old size, a zero, the old and the new record,
// and the CRC-32 of all that: 94 bytes at the start of the file. A cleared journal is zeros.
constexpr size_t kJournalEntrySize = 94;

struct JournalEntry {
  int64_t offset = 0;  // of the record in klavo.who, a whole number of records
  int oldSize = 0;     // the bytes the file held there before: 0 for a new record at the end
  unsigned char oldBytes[kRecordSize] = {};
  unsigned char newBytes[kRecordSize] = {};
};

void encodeJournalEntry(const JournalEntry& entry, unsigned char out[kJournalEntrySize]);
// False for anything but a whole entry: an empty or cleared journal, a torn one, other bytes.
bool decodeJournalEntry(const unsigned char* bytes, size_t size, JournalEntry* entry);
// True when the registry, length bytes long and holding current at the entry's offset (as many
// of the record's bytes as it has there), is what an interrupted write of the entry leaves:
// nothing cut away, and every byte the old or the new one. Not after another program changed it.
bool entryStillApplies(const JournalEntry& entry, off_t length, const unsigned char* current);

// Which file the registry's writers take turns on, as every program sees it now: the journal
// when lockOnJournal says so, else the registry itself.
struct LockChoice {
  FileAccess registry, journal;
  bool journalThere = false;  // a file stands under the journal's name
  dev_t device = 0;           // the journal's
  ino_t inode = 0;
  bool onJournal = false;
};
// The choice for the registry open as registryFd and the journal open as journalFd, or, with
// -1, the journal under its name. What cannot be looked at counts as no journal.
LockChoice chooseLock(Disk& disk, int registryFd, int journalFd);
// Whether nothing the choice rests on has changed, and the journal of after is still the one
// under the name.
bool sameChoice(Disk& disk, const LockChoice& before, const LockChoice& after);
// The journal under its name in *fd, for reading and writing with update, else for reading,
// never through a link; -1 when there is none, the player may not open it or a link stands
// there. Any other failure is reported. *error: the open's error, 0 when it opened.
bool openJournalToLock(Disk& disk, bool update, int* fd, int* error, std::string* err);

// Opens, or makes and shapes, the journal for an update that holds the lock on the registry
// itself, from what openJournalToLock gave (opened, error), into *fd. *use false, with the reason
// in *refusal where there is one to tell, when it is not to be used (doc/DESIGN.md, "The
// journal"); *renew when it is the player's own in another shape, for renewJournal.
bool openJournal(Disk& disk, const FileAccess& registry, int opened, int error, int* fd,
                 bool* renew, std::string* refusal, bool* use, std::string* err);
// Makes the player's own journal anew in its shape, locked, in place of the one open as *fd;
// *fd then holds the new one, or -1 when it is not to be used.
void renewJournal(Disk& disk, const FileAccess& registry, int* fd);
// Whether the journal open as fd, on which the lock is held, may be written.
bool useLockedJournal(Disk& disk, int fd, const FileAccess& registry);
// Whether the journal left by a program that died holds a whole entry that may be replayed, in
// *pending, for a reader that holds the lock on the registry itself; opened and error as for
// openJournal, the descriptor closed here. A journal that is not to be used says why in
// *refusal, and is not pending. The entry goes to *entry, when given, for a reader that
// completes it in what it reads alone.
bool journalPending(Disk& disk, const FileAccess& registry, int opened, int error,
                    std::string* refusal, JournalEntry* entry, bool* pending, std::string* err);
// The same for the journal open as fd, whose lock the reader holds.
bool lockedJournalPending(Disk& disk, int fd, JournalEntry* entry, bool* pending, std::string* err);
// *found when the journal holds a whole entry, which goes to *entry.
bool readJournal(Disk& disk, int fd, JournalEntry* entry, bool* found, std::string* err);
// The entry written and on the disk; on failure the journal is cleared first.
bool writeJournal(Disk& disk, int fd, const JournalEntry& entry, std::string* err);
bool clearJournal(Disk& disk, int fd, std::string* err);
// After a failure that is about to be reported: no entry is left for a later run to replay.
void discardJournal(Disk& disk, int fd);
bool closeJournal(Disk& disk, int fd, std::string* err);
