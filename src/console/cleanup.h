// The new file of the program's that has a name but is not yet in place, removed on the ways
// out that run no destructor: a signal that ends the program, fatal(), a Ctrl-C. Its owner (the
// text file being written) keeps the record and removes the file itself on every other way.
#pragma once

#include <csignal>

// Signal-safe: a fixed buffer, and a flag set only once the path in it is whole.
struct TemporaryFile {
  TemporaryFile() = default;
  ~TemporaryFile();  // forgets it
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  char path[256] = {};
  volatile sig_atomic_t remembered = 0;
};

// Remembers path in file (relative to the current directory, as the program never changes it)
// until forgetTemporaryFile, in place of any other file remembered; a path too long to
// remember is not removed.
void rememberTemporaryFile(TemporaryFile& file, const char* path);
void forgetTemporaryFile(TemporaryFile& file);
// Removes the remembered file, if any, and forgets it. Safe in a signal handler: one unlink of a
// fixed buffer, no allocation.
void removeTemporaryFile();
