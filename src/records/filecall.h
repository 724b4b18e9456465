// Every system call the records make on their files, each through the file-fault seam, and the
// one way they open a file that others may have put in a shared directory.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "records/filefault.h"

// "cannot <doing> <name>: <reason> (ERR=nn)", and the end of the program.
[[noreturn]] void failFile(const char* doing, const std::string& name, int errnoValue);

// Opens name, a file of the current directory, as a regular file with access (O_RDONLY or
// O_RDWR), creating it when missing if create is set. The open never waits on what the name
// holds, and anything but a regular file ends the program. A symbolic link is followed only when
// it belongs to the player or to root: in a directory that others may write, anyone else's link,
// the directory owner's too, may have been put there to make the player write into a file of
// the player's own. Nothing is ever created through a link, and any other link ends the program
// with (ERR=70), as does a file under more than one name where others could have made one
// (hardLinksTrusted). False, with no descriptor, when the name does not exist and create is not
// set.
bool openRegular(const char* name, int access, bool create, int* fd, struct stat* status);

// The status of fd, open as name; anything but a regular file closes it and ends the program.
void regularStatus(int fd, const char* name, struct stat* status);
// open(2) through the seam, never waiting on what the name holds; -1 with errno set.
int openFile(const char* name, int flags);
// A new file that did not exist under name, for reading and writing, with mode as umask leaves
// it; -1 with errno set. Never made through a link.
int createNewFile(const char* name, mode_t mode);

// Reads until size bytes are in or the file ends; returns how many came. offset < 0 reads at the
// file position.
size_t readFully(int fd, const std::string& name, unsigned char* out, size_t size, off_t offset);
// All of data at offset (or at the file position when offset < 0); false with errno set when the
// system stores less.
bool writeFully(int fd, const unsigned char* data, size_t size, off_t offset);
// The file's data on the disk; false with errno set.
bool syncFile(int fd);
// False with errno set; the descriptor is released either way.
bool closeFile(int fd);
off_t fileLength(int fd, const std::string& name);
