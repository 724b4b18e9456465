// The seam where tests make the records' file calls fail, chosen at link time: the program links
// filefault_real.cpp, in which no call ever fails; the tests link testing/fake_filefault.cpp,
// which fails a chosen call as a full disk, a read-only medium, an I/O error or a kill would.
#pragma once

#include <sys/types.h>

#include <cstddef>

enum class FileCall { none, open, lock, stat, read, write, rename, close, sync, link };

// True when this call is to fail; errno is then set as the system would.
bool faultHits(FileCall call);
// True when this write of size bytes at offset (the file position when below 0) is to fail;
// whatever part of it a failing disk stores first is then stored, and errno set.
bool writeFaultHits(int fd, const unsigned char* data, std::size_t size, off_t offset);
