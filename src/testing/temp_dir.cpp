/*
 * Moves the whole process into a new directory and back, so each enterTempDir needs its
 * leaveTempDir, and relative file names in between refer to that directory.
 */
#include "testing/temp_dir.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

TempDir enterTempDir(bool inMemory) {
  TempDir dir;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) dir.previous = cwd;
  std::filesystem::path root = std::filesystem::temp_directory_path();
  if (inMemory && access("/dev/shm", W_OK | X_OK) == 0) root = "/dev/shm";
  std::string pattern = (root / "klavo-test-XXXXXX").string();
  // Aborts here and below, because a test that went on would work on files in whatever directory
  // it was started from.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  dir.path = pattern;
  if (chdir(dir.path.c_str()) != 0) std::abort();
  return dir;
}

void leaveTempDir(TempDir& dir) {
  // Changes back first, so that the process does not stay in a directory that no longer exists.
  if (!dir.previous.empty() && chdir(dir.previous.c_str()) != 0) std::abort();
  std::error_code ignored;
  std::filesystem::remove_all(dir.path, ignored);
}

std::string readFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& name, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the function returns; earlier content is replaced.
  std::ofstream(name, std::ios::binary) << bytes;
}
