// The registry's lock as a class meets it, with the real program: a lock is taken within a few
// milliseconds of its release, so forty programs ending their games at once all write within a
// tenth of a second; and only those who may write klavo.who can make a player wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/pty_program.h"
#include "testing/record_builder.h"
#include "testing/temp_dir.h"

namespace {

double steadySeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Takes what the program wrote so far without waiting, so that its terminal never fills.
void drainPty(PtyProgram& program) {
  pollfd in{program.master, POLLIN, 0};
  char bytes[65536];
  while (poll(&in, 1, 0) > 0 && (in.revents & POLLIN)) {
    ssize_t count = read(program.master, bytes, sizeof bytes);
    if (count <= 0) return;
    program.output.append(bytes, static_cast<size_t>(count));
  }
}

class ClassLockTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = enterTempDir(); }
  void TearDown() override {
    for (PtyProgram& program : programs_) endPtyProgram(program);
    leaveTempDir(dir_);
  }

  TempDir dir_;
  std::vector<PtyProgram> programs_;
};

// Forty players of a 100,000-record registry end their games within a few milliseconds of each
// other: each record is written, one program after the other, as soon as the one before gives
// the lock back, where programs that tried the lock again every 20 ms took it one per try.
TEST_F(ClassLockTest, FortyProgramsEndingAtOnceWriteOneAfterTheOtherWithoutWaiting) {
  constexpr int kPlayers = 40;
  constexpr long kRecords = 100000;
  constexpr long kSpacing = kRecords / kPlayers;
  std::string registry;
  registry.reserve(kRecords * kRecordSize);
  std::vector<std::string> names;
  for (long i = 0; i < kRecords; ++i) {
    char name[9];
    bool player = i % kSpacing == kSpacing - 1;
    std::snprintf(name, sizeof name, player ? "P%ld" : "F%ld", player ? i / kSpacing : i);
    if (player) names.push_back(name);
    registry += recordBytes({.name = name, .gamesPlayed = 5, .totalHits = 500});
  }
  writeFileBytes("klavo.who", registry);

  programs_.resize(kPlayers);
  for (int i = 0; i < kPlayers; ++i)
    ASSERT_TRUE(startPtyProgram(&programs_[i], dir_.path, {names[i]}));
  // Every game under way: the first second of the typing shows its rate.
  for (double deadline = steadySeconds() + 90;;) {
    bool typing = true;
    for (PtyProgram& program : programs_) {
      drainPty(program);
      typing = typing && program.output.find("/min") != std::string::npos;
    }
    if (typing) break;
    ASSERT_LT(steadySeconds(), deadline) << "not every game began";
    timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
  }

  int fd = open("klavo.who", O_RDONLY);
  ASSERT_GE(fd, 0);
  auto gamesOf = [&](int i) {
    unsigned char bytes[2] = {};
    off_t at = static_cast<off_t>((i + 1) * kSpacing - 1) * kRecordSize + 18;
    if (pread(fd, bytes, 2, at) != 2) return -1;
    return bytes[0] | bytes[1] << 8;
  };
  std::vector<double> ended(kPlayers), written(kPlayers, -1);
  for (int i = 0; i < kPlayers; ++i) {
    typeIntoPty(programs_[i], "\x1b");
    ended[i] = steadySeconds();
  }
  double deadline = steadySeconds() + 30;
  for (int left = kPlayers; left > 0 && steadySeconds() < deadline;) {
    for (int i = 0; i < kPlayers; ++i) {
      if (written[i] < 0 && gamesOf(i) == 6) {
        written[i] = steadySeconds();
        --left;
      }
    }
    for (PtyProgram& program : programs_) drainPty(program);
    timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
  }
  close(fd);
  for (int i = 0; i < kPlayers; ++i) ASSERT_GE(written[i], 0) << names[i] << " was not written";

  double first = *std::min_element(written.begin(), written.end());
  double last = *std::max_element(written.begin(), written.end());
  double slowest = 0;
  for (int i = 0; i < kPlayers; ++i) slowest = std::max(slowest, written[i] - ended[i]);
  std::printf(
      "40 programs ending at once: the last wrote %.0f ms after the first; the slowest "
      "end-to-write %.0f ms\n",
      (last - first) * 1000, slowest * 1000);
  RecordProperty("write_spread_ms", static_cast<int>((last - first) * 1000));
  RecordProperty("slowest_end_to_write_ms", static_cast<int>(slowest * 1000));
  // On a quiet machine the last writes some 35 ms after the first, the figure `make bench` sets
  // against its target of a tenth of a second. The bound here tells only a wake at the release
  // from tries in 20 ms steps, which took 0.75 s and more, whatever else the machine runs.
  EXPECT_LT(last - first, 0.5);
  // A key typed before the question comes is flushed with the rest, so each answer waits for
  // its question; on a busy machine it may come a while after the record is written.
  for (PtyProgram& program : programs_) {
    EXPECT_TRUE(readPtyUntil(program, "Try again? (Y/N)", 60));
    typeIntoPty(program, "n");
  }
  for (PtyProgram& program : programs_) EXPECT_TRUE(waitForPtyExit(program, 60));
}

// The moment a race needs, forced (see wait_shim.cpp): the holder gives the lock back after the
// program's last try and before its wait. The wait watched already, so the lock is taken at once
// rather than at the next try, a quarter of a second later.
TEST_F(ClassLockTest, AReleaseBetweenTheLastTryAndTheWaitIsNotMissed) {
  writeFileBytes("klavo.who", recordBytes({.name = "TARO", .gamesPlayed = 2, .totalHits = 20}));
  std::string fifo = dir_.path + "/pause";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  programs_.resize(1);
  PtyProgram& program = programs_[0];
  ASSERT_TRUE(startPtyProgram(
      &program, dir_.path, {"taro"},
      {"ASAN_OPTIONS=verify_asan_link_order=0", std::string("LD_PRELOAD=") + KLAVO_WAIT_SHIM,
       "KLAVO_SHIM_LOCK_FIFO=" + fifo}));
  ASSERT_TRUE(readPtyUntil(program, "/min", 30)) << program.output;
  // The writers' lock, on the journal the game's start made, as another program holds it.
  int holder = open("klavo.who.jnl", O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_SETLK, &lock), 0);
  typeIntoPty(program, "\x1b");

  int said = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(said, 0);
  std::string paused;
  for (double deadline = steadySeconds() + 10;
       paused.find("paused") == std::string::npos && steadySeconds() < deadline;) {
    char bytes[16];
    ssize_t count = read(said, bytes, sizeof bytes);
    if (count > 0) paused.append(bytes, static_cast<size_t>(count));
    readPtyUntil(program, "\x01no such text", 0.005);
  }
  close(said);
  ASSERT_NE(paused.find("paused"), std::string::npos) << "the program never tried in vain";
  close(holder);
  double released = steadySeconds();
  int resume = -1;
  for (int tries = 0; resume < 0 && tries < 2000; ++tries) {
    resume = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (resume < 0) usleep(1000);
  }
  ASSERT_GE(resume, 0);
  close(resume);

  double written = -1;
  for (double deadline = released + 5; written < 0 && steadySeconds() < deadline;) {
    if (recordAt(readFileBytes("klavo.who"), 1).gamesPlayed == 3) written = steadySeconds();
    usleep(200);
  }
  ASSERT_GE(written, 0) << "the game was not recorded";
  std::printf("lock released between the last try and the wait: taken %.1f ms later\n",
              (written - released) * 1000);
  EXPECT_LT(written - released, 0.1);
  // The answer waits for its question: a key typed before it is flushed with the rest.
  EXPECT_TRUE(readPtyUntil(program, "Try again? (Y/N)", 30)) << program.output;
  typeIntoPty(program, "n");
  EXPECT_TRUE(waitForPtyExit(program, 30));
  EXPECT_EQ(program.status, 0);
}

}  // namespace
