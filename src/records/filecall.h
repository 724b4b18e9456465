// Every system call the records make on their files, each through the file-fault seam, the one
// way they open a file that others may have put in a shared directory, and the new files nobody
// can guess.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "records/filefault.h"

// "cannot <doing> <name>: <reason> (ERR=nn)", with advice on a line of its own when given, and
// the end of the program.
[[noreturn]] void failFile(const char* doing, const std::string& name, int errnoValue,
                           const std::string& advice = std::string());

// failFile, and where the system's permissions refused access (O_RDONLY or O_RDWR) to name, a
// file of the current directory, or its making there, a line on who may mend it and how.
[[noreturn]] void refuseFile(const char* doing, const char* name, int access, int errnoValue);

// Opens name, a file of the current directory, as a regular file with access (O_RDONLY or
// O_RDWR), creating it when missing if create is set, shaped as the directory shares
// (newRegistryShape). The open never waits on what the name holds, and anything but a regular
// file ends the program. The name is looked at once: what is judged is what is opened. A symbolic
// link is followed only when it belongs to the player or to root: in a directory that others may
// write, anyone else's link, the directory owner's too, may have been put there to make the
// player write into a file of the player's own. The link is judged on a descriptor of its own and
// followed by the text it holds, so that an entry renamed in meanwhile changes nothing. Nothing
// is ever created through a link, and any other link ends the program with (ERR=70), as does a
// file under more than one name where others could have made one (hardLinksTrusted). A refusal
// of the system's permissions says on a second line who may mend it, and how. False, with no
// descriptor, when the name does not exist and create is not set.
bool openRegular(const char* name, int access, bool create, int* fd, struct stat* status);

// The status of fd, open as name; anything but a regular file closes it and ends the program.
void regularStatus(int fd, const char* name, struct stat* status);
// open(2) through the seam, never waiting on what the name holds; -1 with errno set.
int openFile(const char* name, int flags);
// A new file that did not exist under name, for reading and writing, with mode as umask leaves
// it; -1 with errno set. Never made through a link.
int createNewFile(const char* name, mode_t mode);
// A new file without a name in the current directory, for reading and writing, made with mode
// as the umask or the directory's default ACL leave it: nobody can guess, pre-empt or find it
// half-written. -1 with errno set, EOPNOTSUPP where the file system has no such files or
// nameFile could not name it.
int createUnnamedFile(mode_t mode);
// Gives fd, made by createUnnamedFile, the name; false with errno set: EEXIST when the name is
// taken, EOPNOTSUPP when the system lets no unnamed file be named here.
bool nameFile(int fd, const char* name);
// A word nobody can guess, for the name of a new file: 16 hexadecimal digits.
std::string unguessableWord();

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
