#include "driver/stdfds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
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
  if (!openStandardDescriptors()) std::_Exit(30);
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

// In a child: standard error closed under a limit that leaves no descriptor to open it with.
// Exits 0 when the start says it could not, and leaves descriptor 2 closed rather than another
// file on it.
void startWithoutRoomForDevNull() {
  close(2);
  rlimit limit = {2, 2};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(30);
  if (openStandardDescriptors()) std::_Exit(31);
  std::_Exit(fcntl(2, F_GETFD) == -1 && errno == EBADF ? 0 : 32);
}

TEST(StandardDescriptorsDeathTest, OneThatCannotBeOpenedIsReportedNotPassedOver) {
  EXPECT_EXIT(startWithoutRoomForDevNull(), testing::ExitedWithCode(0), "");
}

// In a child, as a limit lowered for good cannot be raised again: the start's check under the
// limit soft:hard. Exits 0 when it answers room, leaving the soft limit at softAfter, or no room
// with a message that names the limit and the need, leaving the limit alone.
void checkRoomUnder(rlim_t soft, rlim_t hard, bool room, rlim_t softAfter) {
  rlimit limit = {soft, hard};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(30);
  std::string err;
  if (makeRoomForDescriptors(&err) != room) std::_Exit(31);
  std::string need = "the game needs " + std::to_string(kDescriptorsNeeded) + ":";
  std::string limitText = "only " + std::to_string(soft) + " files may be open at once";
  if (!room && (err.find(limitText) == std::string::npos || err.find(need) == std::string::npos ||
                err.find("ulimit -n 64") == std::string::npos))
    std::_Exit(32);
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur != softAfter ||
      limit.rlim_max != hard)
    std::_Exit(33);
  std::_Exit(0);
}

TEST(DescriptorRoomDeathTest, ASoftLimitIsRaisedWhereTheHardOneAllowsElseTheLimitIsNamed) {
  const rlim_t need = kDescriptorsNeeded;
  struct Case {
    rlim_t soft, hard;
    bool room;
    rlim_t softAfter;
  } cases[] = {
      {4, 4, false, 4},  // ulimit -n 4 sets both
      {need - 1, need - 1, false, need - 1},
      {need, need, true, need},
      {4, need, true, need},
      {4, 64, true, need},  // only as far as needed
      {64, 64, true, 64},
      {0, 0, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(checkRoomUnder(c.soft, c.hard, c.room, c.softAfter), testing::ExitedWithCode(0), "")
        << c.soft << ":" << c.hard;
}

}  // namespace
