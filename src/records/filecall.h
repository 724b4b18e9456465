// The records' file calls over their disk: the one way they open a file that others may have put
// in a shared directory, the new files nobody can guess, whole reads and writes, and the form of
// a failure's report.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "records/disk.h"

// False, with "cannot <doing> <name>: <reason> (ERR=nn)" in *err, and advice on a line of its own
// when given.
bool failFile(const char* doing, const std::string& name, int errnoValue, std::string* err);
bool failFile(const char* doing, const std::string& name, int errnoValue, const std::string& advice,
              std::string* err);
// False, with message in *err.
bool fail(const std::string& message, std::string* err);

// The process's own directory, a name for messages alone ("." where it has none): not a file
// call.
std::string currentDirectory();

// failFile, and where the system's permissions refused access (O_RDONLY or O_RDWR) to name, a
// file of the current directory, or its making there, a line on who may mend it and how.
bool refuseFile(Disk& disk, const char* doing, const char* name, int access, int errnoValue,
                std::string* err);

// Opens name, a file of the current directory, as a regular file with access (O_RDONLY or
// O_RDWR), creating it when missing if create is set, shaped as the directory shares
// (newRegistryShape); *fd is -1, and no failure, when it is missing and create is not set. The
// name is looked at once and never waited on; a symbolic link is followed only when it is the
// player's or root's, and judged on a descriptor of its own (doc/DESIGN.md, "Files").
bool openRegular(Disk& disk, const char* name, int access, bool create, int* fd,
                 struct stat* status, std::string* err);

// The status of fd, open as name; anything but a regular file is a failure, and fd released.
bool regularStatus(Disk& disk, int fd, const char* name, struct stat* status, std::string* err);
// open(2) on the disk, never waiting on what the name holds; -1 with errno set.
int openFile(Disk& disk, const char* name, int flags, mode_t mode = 0666);
// A new file that did not exist under name, for reading and writing, with mode as umask leaves
// it; -1 with errno set. Never made through a link.
int createNewFile(Disk& disk, const char* name, mode_t mode);
// A new file without a name in the current directory, for reading and writing, made with mode
// as the umask or the directory's default ACL leave it: nobody can guess, pre-empt or find it
// half-written. -1 with errno set, EOPNOTSUPP where the file system has no such files or
// nameFile could not name it.
int createUnnamedFile(Disk& disk, mode_t mode);
// Gives fd, made by createUnnamedFile, the name; false with errno set: EEXIST when the name is
// taken, EOPNOTSUPP when the system lets no unnamed file be named here.
bool nameFile(Disk& disk, int fd, const char* name);
// A word nobody can guess, for the name of a new file: 16 hexadecimal digits.
bool unguessableWord(Disk& disk, std::string* word, std::string* err);

// Reads until size bytes are in or the file ends; *got says how many came. offset < 0 reads at
// the file position.
bool readFully(Disk& disk, int fd, const std::string& name, unsigned char* out, size_t size,
               off_t offset, size_t* got, std::string* err);
// All of data at offset (or at the file position when offset < 0); false with errno set when the
// system stores less.
bool writeFully(Disk& disk, int fd, const unsigned char* data, size_t size, off_t offset);
bool fileLength(Disk& disk, int fd, const std::string& name, off_t* length, std::string* err);
