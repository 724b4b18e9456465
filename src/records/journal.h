// The side journal klavo.who.jnl: the one record write in progress, on the disk before the record
// itself is written, so that whoever next opens the registry under its lock completes a write
// that a kill or a power cut cut short. klavo.who itself stays exactly as other programs write it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

// Opens the journal for an update holding the registry's lock. A new journal, and one of the
// player's own, gets the registry's group and mode (shapeLikeRegistry), so that every player who
// may write the one may write the other. False, with no descriptor and the reason in *refusal,
// when the journal is not to be used: it is never opened through a symbolic link, and it is
// neither read nor written when the player may not open it or when journalTrusted says no.
bool openJournal(const struct stat& registry, int* fd, std::string* refusal);
// Whether the journal left by a program that died holds a whole entry that may be replayed; for
// a reader, by name. A journal that is not to be used says why in *refusal, and is not pending.
bool journalPending(const struct stat& registry, std::string* refusal);
// The same, with the entry, for a reader that completes it in what it reads alone.
bool pendingJournalEntry(const struct stat& registry, JournalEntry* entry, std::string* refusal);
bool readJournal(int fd, JournalEntry* entry);
// The entry written and on the disk, or the journal cleared and the program ended.
void writeJournal(int fd, const JournalEntry& entry);
void clearJournal(int fd);
// After a failure that is about to be reported: no entry is left for a later run to replay.
void discardJournal(int fd);
void closeJournal(int fd);
