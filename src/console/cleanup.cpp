#include "console/cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

char temporaryPath[256];
// Set only once the path is whole, so that a signal arriving while it is copied removes nothing.
volatile sig_atomic_t remembered = 0;

}  // namespace

void rememberTemporaryFile(const char* path) {
  static bool removedAtExit = false;
  if (!removedAtExit) {
    removedAtExit = true;
    std::atexit(removeTemporaryFile);
  }
  remembered = 0;
  size_t length = std::strlen(path);
  if (length >= sizeof temporaryPath) return;
  std::memcpy(temporaryPath, path, length + 1);
  remembered = 1;
}

void forgetTemporaryFile() {
  remembered = 0;
}

void removeTemporaryFile() {
  if (!remembered) return;
  remembered = 0;
  unlink(temporaryPath);
}
