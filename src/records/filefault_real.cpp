/*
 * Answers false to every query and leaves errno untouched, so lockFile goes on to fcntl.
 */
#include "records/filefault.h"

bool faultHits(FileCall) {
  return false;
}

bool writeFaultHits(int, const unsigned char*, std::size_t, off_t) {
  return false;
}
