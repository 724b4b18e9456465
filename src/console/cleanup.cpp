#include "console/cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// The one a signal handler can reach: a handler takes no arguments.
std::atomic<TemporaryFile*> current{nullptr};
static_assert(std::atomic<TemporaryFile*>::is_always_lock_free, "read in a signal handler");

}  // namespace

TemporaryFile::~TemporaryFile() {
  forgetTemporaryFile(*this);
}

void rememberTemporaryFile(TemporaryFile& file, const char* path) {
  file.remembered = 0;
  current = &file;
  size_t length = std::strlen(path);
  if (length >= sizeof file.path) return;
  std::memcpy(file.path, path, length + 1);
  file.remembered = 1;
}

void forgetTemporaryFile(TemporaryFile& file) {
  file.remembered = 0;
  TemporaryFile* expected = &file;
  current.compare_exchange_strong(expected, nullptr);
}

void removeTemporaryFile() {
  TemporaryFile* file = current.exchange(nullptr);
  if (file == nullptr || !file->remembered) return;
  file->remembered = 0;
  // On the way out: a file that cannot be removed stays for a later run to remove (textfile.h).
  (void)unlink(file->path);
}
