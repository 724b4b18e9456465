// Every file operation of the records: klavo.who under a record lock, read in large blocks and
// written one whole record at a time, and text files read in blocks or replaced atomically. A
// failure the system reports ends the program through fatalFileError.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

extern const char kRegistryName[];  // "klavo.who"

// The test seam: the chosen kind of call fails once with errnoValue, after skip calls of that
// kind have succeeded. A failing write may first store shortBytes of its data, as a full disk does.
// With stop set the process ends at once at that call instead, with status kFaultStopStatus and
// nothing cleaned up, as if killed: the files then show what they held just before the call.
enum class FileCall { none, open, lock, stat, read, write, rename, close };
struct FileFault {
  FileCall call = FileCall::none;
  int errnoValue = 0;
  int skip = 0;
  int shortBytes = 0;
  bool stop = false;
};
constexpr int kFaultStopStatus = 86;
extern FileFault fileFault;

struct RegistryFile {
  int fd = -1;
};

// Opens klavo.who, creating it when missing, and holds a shared lock on it (an exclusive one for
// an update) until closeRegistry, so that programs sharing the directory take turns.
RegistryFile openRegistry(bool update);
void closeRegistry(RegistryFile& file);

// Records in the file now; a trailing piece shorter than a record counts as one.
long registryRecordCount(const RegistryFile& file);
// Reads count records from record first (1-based) into out, count * kRecordSize bytes; bytes
// past the end of the file read as zero.
void readRecords(const RegistryFile& file, long first, long count, unsigned char* out);
PlayerRecord readRecord(const RegistryFile& file, long number);

// Walks the records in file order, a large block at a time.
struct RecordScan {
  const RegistryFile* file = nullptr;
  long count = 0;
  long next = 1;
  long blockFirst = 1;
  long blockRecords = 0;
  std::vector<unsigned char> block;
};
RecordScan startScan(const RegistryFile& file);
// The bytes of the next record and its number, or nullptr after the last record.
const unsigned char* nextRecord(RecordScan& scan, long* number);
// Writes the whole record at its place with one positioned write. If the system stores only
// part of it, the old bytes are put back before the program ends.
void writeRecord(const RegistryFile& file, long number, const PlayerRecord& record);
// Writes the record after the last record the file holds at this moment; returns its number.
long appendRecord(const RegistryFile& file, const PlayerRecord& record);

// A text file being written under a new name beside its final one, in one buffer.
struct TextFileOut {
  std::string name;
  std::string tempName;
  int fd = -1;
  std::string buffer;
};
TextFileOut createTextFile(const std::string& name);
void addText(TextFileOut& file, std::string_view text);
// Writes the rest, closes, and puts the file in place of whatever stood under its name: a file
// or a symbolic link is replaced, never followed.
void commitTextFile(TextFileOut& file);

struct TextFileIn {
  std::string name;
  int fd = -1;
  std::string buffer;
  size_t position = 0;
  bool drained = false;
};
TextFileIn openTextFile(const std::string& name);
// The next line without its CR LF; false at the end of the file.
bool readTextLine(TextFileIn& file, std::string& line);
void closeTextFile(TextFileIn& file);
