#include "driver/stdfds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

bool isDevNull(int fd) {
  struct stat status, null;
  return fstat(fd, &status) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(status.st_mode) &&
         status.st_rdev == null.st_rdev;
}

// In a child: descriptors closed as a shell's 2>&- and the like leave them, then the program's
// start. Exits 0 when every standard descriptor is open, the closed ones on /dev/null, the open
// ones untouched, and a file opened afterwards is none of them.
void startWithClosed(const std::vector<int>& closed) {
  int kept = open("/dev/zero", O_RDONLY);
  for (int fd : {0, 1, 2}) dup2(kept, fd);
  for (int fd : closed) close(fd);
  openStandardDescriptors();
  for (int fd : {0, 1, 2}) {
    bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    if (wasClosed ? !isDevNull(fd) : isDevNull(fd)) std::_Exit(10 + fd);
  }
  int file = open("/dev/zero", O_RDONLY);
  std::_Exit(file > 2 ? 0 : 20);
}

TEST(StandardDescriptorsDeathTest, ClosedOnesAreOpenedOntoDevNullBeforeAnyFile) {
  std::vector<std::vector<int>> cases = {{2}, {1}, {0}, {0, 2}, {0, 1, 2}, {}};
  for (const auto& closed : cases)
    EXPECT_EXIT(startWithClosed(closed), testing::ExitedWithCode(0), "") << closed.size();
}

}  // namespace
