// klavo.rnk and klavo.lis: a text file written under a new name beside its final one and put in
// place whole, and read back line by line through the descriptor that wrote it.
#pragma once

#include <string>
#include <string_view>

// The longest line read; the program writes none longer, and what stands beyond is skipped.
constexpr size_t kLongestTextLine = 256;

struct TextFileOut {
  std::string name;
  std::string tempName;
  int fd = -1;
  std::string buffer;
};

struct TextFileIn {
  std::string name;
  int fd = -1;
  std::string buffer;
  size_t position = 0;
  bool drained = false;
};

// Refuses a name that holds anything but a regular file or a link; removes the new files that
// programs of this host which are gone left beside it; starts the new file, which is removed
// again on every way out until it is committed.
TextFileOut createTextFile(const std::string& name);
void addText(TextFileOut& file, std::string_view text);
// Writes the rest and puts the file in place of whatever stood under its name: a file or a
// symbolic link is replaced, never followed. With written given, the file stays open there for
// reading from its start, so that what is read is what was written, whatever the name holds by
// then.
void commitTextFile(TextFileOut& file, TextFileIn* written);

// The next line without its CR LF, cut to kLongestTextLine bytes; false at the end of the file.
bool readTextLine(TextFileIn& file, std::string& line);
void closeTextFile(TextFileIn& file);

// The name of a new file of this program beside name: "klavo.rnk.HOST.PID-N.new".
std::string temporaryName(const std::string& name, const std::string& host, long pid, int n);
// The pid in a new file's name, when the name is one of host's beside name; else 0.
long temporaryFileOwner(const std::string& fileName, const std::string& name,
                        const std::string& host);
