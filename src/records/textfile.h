// klavo.rnk and klavo.lis: a text file written as a new file without a name beside its final one
// and put in place whole, or copied into the file under its name where that may not be replaced,
// and read back line by line through the descriptor that wrote it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

struct Screen;

// The longest line read; the program writes none longer, and what stands beyond is skipped.
constexpr size_t kLongestTextLine = 256;

struct TextFileOut {
  std::string name;
  std::string tempName;  // the new file's name; empty while it has none
  int fd = -1;
  std::string buffer;
  bool inPlace = false;  // to be copied over the file under the name, which may not be replaced
  bool likeRegistry = false;
  struct stat registry {};   // whose group and mode the file takes, with likeRegistry
  Screen* screen = nullptr;  // where a wait for a lock shows and Ctrl-C is watched for
};

struct TextFileIn {
  std::string name;
  int fd = -1;
  std::string buffer;
  size_t position = 0;
  bool drained = false;
};

// Refuses a name that holds anything but a regular file or a link; removes the new files that
// programs of this host which are gone left beside it; starts the new file, the player's alone
// while it is written. The new file has no name (O_TMPFILE), or, where the file system has no
// such files, a name nobody can guess, which is removed again on every way out until it is
// committed. Where the name may not be replaced (a directory with the sticky bit, another
// user's file), and in a directory the player may not write, the new file is made without a
// name or in memory and copied in place over the file under the name. With registry given, the
// file put in place gets the registry's group and mode (shapeLikeRegistry), so that the next
// player who may write the registry may replace it in place too.
TextFileOut createTextFile(const std::string& name, const struct stat* registry, Screen* screen);
void addText(TextFileOut& file, std::string_view text);
// Writes the rest and puts the file in place of whatever stood under its name: a file or a
// symbolic link is replaced, never followed; an unnamed file gets a name nobody can guess just
// before. Where the name may not be replaced, the file under the name is overwritten in place
// instead (writeInPlace) from the new file's descriptor, its name, where it has one, removed
// first. With written given, the file stays open there for reading from its start, so that what
// is read is what was written, whatever the name holds by then.
void commitTextFile(TextFileOut& file, TextFileIn* written);

// The next line without its CR LF, cut to kLongestTextLine bytes; false at the end of the file.
bool readTextLine(TextFileIn& file, std::string& line);
// Goes on reading at offset bytes from the file's start.
void seekTextFile(TextFileIn& file, off_t offset);
void closeTextFile(TextFileIn& file);

// The name of a new file of this program beside name: "klavo.rnk.HOST.PID-WORD.new", the word
// one that nobody can guess (unguessableWord).
std::string temporaryName(const std::string& name, const std::string& host, long pid,
                          const std::string& word);
// This host's name as it stands in the names of new files.
std::string fileHostName();
// The pid in a new file's name, when the name is one of host's beside name; else 0.
long temporaryFileOwner(const std::string& fileName, const std::string& name,
                        const std::string& host);
