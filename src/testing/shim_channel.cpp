/*
 * Connects a test with the library preloaded into the program, through two FIFOs. openShimChannel
 * comes first, then fileShimWords puts the library and the FIFO paths before the program in its
 * command line. During the run nextShimStop takes the program's lines and letShimGoOn answers
 * them, until closeShimChannel gives up the test's ends.
 */
#include "testing/shim_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "testing/program_pane.h"

bool openShimChannel(ShimChannel& channel, const std::string& dir) {
  channel.told = dir + "/shim.told";
  channel.go = dir + "/shim.go";
  // The umask cuts the mode given to mkfifo, 0666 to 0644 under 022, so chmod sets it again for
  // programs of other users.
  for (const std::string& fifo : {channel.told, channel.go})
    if (mkfifo(fifo.c_str(), 0666) != 0 || chmod(fifo.c_str(), 0666) != 0) return false;
  // Both ends held by the test, so that the program's opens never wait.
  channel.toldFd = open(channel.told.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // Close-on-exec keeps these ends out of programs the test starts, so none of them holds a FIFO
  // open after the test closes it.
  channel.goFd = open(channel.go.c_str(), O_RDWR | O_CLOEXEC);
  return channel.toldFd >= 0 && channel.goFd >= 0;
}

namespace {

// Its one instance is static, so the destructor removes the directory at normal exit.
struct SharedShim {
  std::string dir, path;
  ~SharedShim() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

}  // namespace

// path is set only after the copy and both mode changes succeed, so a path that is not empty can
// be loaded by any user.
const std::string& sharedFileShim() {
  static SharedShim shim;
  if (!shim.path.empty()) return shim.path;
  char pattern[] = "/tmp/klavo-shim-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return shim.path;
  shim.dir = pattern;
  std::string path = shim.dir + "/klavo_file_shim.so";
  std::error_code error;
  std::filesystem::copy_file(KLAVO_FILE_SHIM, path, error);
  // mkdtemp makes the directory for its owner alone; others need 0755 to enter it.
  if (!error && chmod(shim.dir.c_str(), 0755) == 0 && chmod(path.c_str(), 0755) == 0)
    shim.path = path;
  return shim.path;
}

// settings stays unquoted, so it may hold several NAME=value words.
std::string fileShimWords(const ShimChannel& channel, const std::string& settings) {
  // A sanitized build must accept a library preloaded before its runtime.
  return "env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + shellWord(sharedFileShim()) +
         " KLAVO_SHIM_TOLD=" + shellWord(channel.told) + " KLAVO_SHIM_GO=" + shellWord(channel.go) +
         " " + settings;
}

// Hands out one line a call and keeps the rest in pending: after reading two lines at once, the
// next call returns the second without polling.
std::string nextShimStop(ShimChannel& channel, double timeout) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  for (;;) {
    size_t end = channel.pending.find('\n');
    if (end != std::string::npos) {
      std::string line = channel.pending.substr(0, end);
      channel.pending.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::string();
    pollfd ready = {channel.toldFd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left decides.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char bytes[256];
    ssize_t got = read(channel.toldFd, bytes, sizeof bytes);
    if (got > 0) channel.pending.append(bytes, got);
  }
}

// The FIFO holds the byte until it is read.
void letShimGoOn(const ShimChannel& channel) {
  (void)!write(channel.goFd, "g", 1);
}

void closeShimChannel(ShimChannel& channel) {
  for (int* fd : {&channel.toldFd, &channel.goFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// "looked 1234" gives 1234. A line without a blank, such as the empty one after a timeout, gives
// 0, which kill would take for the test's own process group.
int shimStopPid(const std::string& line) {
  size_t blank = line.find(' ');
  return blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
}
