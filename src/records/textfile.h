// klavo.rnk and klavo.lis: a text file written as a new file without a name beside its final one
// and put in place whole, or copied into the file under its name where that may not be replaced,
// and read back line by line through the descriptor that wrote it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "console/cleanup.h"
#include "records/disk.h"
#include "records/records.h"

// The longest line read; the program writes none longer, and what stands beyond is skipped.
constexpr size_t kLongestTextLine = 256;

// A text file being written. Its owner discards one not committed when it goes: the new file's
// descriptor released, its name, where it has one, removed.
struct TextFileOut {
  TextFileOut() = default;
  ~TextFileOut();
  TextFileOut(const TextFileOut&) = delete;
  TextFileOut& operator=(const TextFileOut&) = delete;

  Records* records = nullptr;  // the disk, and where a wait for a lock shows
  std::string name;
  std::string tempName;     // the new file's name; empty while it has none
  TemporaryFile temporary;  // tempName, for the ways out that run no destructor
  int fd = -1;
  std::string buffer;
  bool inPlace = false;  // to be copied over the file under the name, which may not be replaced
  bool likeRegistry = false;
  struct stat registry {};  // whose group and mode the file takes, with likeRegistry
};

// A text file read back line by line; its owner releases the descriptor when it goes. A read
// that fails ends the reading with the failure in error.
struct TextFileIn {
  TextFileIn() = default;
  ~TextFileIn();
  TextFileIn(TextFileIn&& other) noexcept;
  TextFileIn& operator=(TextFileIn&& other) noexcept;

  Disk* disk = nullptr;
  std::string name;
  int fd = -1;
  std::string buffer;
  size_t position = 0;
  bool drained = false;
  std::string error;
};

// Starts the new file in *file, which holds nothing yet, the player's alone while it is written,
// beside a name that holds a regular file, a link or nothing; removes what programs of this host
// that are gone left beside it. With registry given, the file put in place takes the registry's
// group and mode. How and where it is made: doc/DESIGN.md, "klavo.rnk and klavo.lis".
bool createTextFile(Records& records, const std::string& name, const struct stat* registry,
                    TextFileOut* file, std::string* err);
bool addText(TextFileOut& file, std::string_view text, std::string* err);
// Writes the rest and puts the file in place of whatever stood under its name, which is replaced,
// never followed, or overwritten in place (writeInPlace) where it may not be replaced. With
// written given, the file stays open there for reading from its start: what is read is what was
// written, whatever the name holds by then.
bool commitTextFile(TextFileOut& file, TextFileIn* written, std::string* err);

// The next line without its CR LF, cut to kLongestTextLine bytes; false at the end of the file,
// or after a failure, with file.error set.
bool readTextLine(TextFileIn& file, std::string& line);
// Goes on reading at offset bytes from the file's start.
bool seekTextFile(TextFileIn& file, off_t offset, std::string* err);
bool closeTextFile(TextFileIn& file, std::string* err);

// The name of a new file of this program beside name: "klavo.rnk.HOST.PID-WORD.new", the word
// one that nobody can guess (unguessableWord).
std::string temporaryName(const std::string& name, const std::string& host, long pid,
                          const std::string& word);
// This host's name as it stands in the names of new files.
std::string fileHostName();
// The pid in a new file's name, when the name is one of host's beside name; else 0.
long temporaryFileOwner(const std::string& fileName, const std::string& name,
                        const std::string& host);
