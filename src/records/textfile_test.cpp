#include "records/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/fake_disk.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

using TextFileTest = RecordsTest;

std::vector<std::string> linesOf(TextFileIn& file) {
  std::vector<std::string> lines;
  for (std::string line; readTextLine(file, line);) lines.push_back(line);
  return lines;
}

TEST_F(TextFileTest, ReadsBackThroughTheDescriptorWhateverTheNameHoldsByThen) {
  TextFileOut out;
  ASSERT_TRUE(createTextFile(records_, "klavo.rnk", nullptr, &out, &err_)) << err_;
  ASSERT_TRUE(addText(out, "first\r\nsecond\r\n", &err_)) << err_;
  TextFileIn written;
  ASSERT_TRUE(commitTextFile(out, &written, &err_)) << err_;
  writeFileBytes("other", "another program's ranking\r\n");
  ASSERT_EQ(rename("other", "klavo.rnk"), 0);
  EXPECT_EQ(linesOf(written), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(closeTextFile(written, &err_)) << err_;
}

TEST_F(TextFileTest, EveryLineReadIsBoundedAndTheRestOfItSkipped) {
  std::string huge(3 << 16, 'x');  // longer than a block of the reading
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nlast without its end", {"a", "last without its end"}},
      {huge + "\r\nafter\r\n", {huge.substr(0, kLongestTextLine), "after"}},
      {"y" + huge, {"y" + huge.substr(0, kLongestTextLine - 1)}},
      {std::string(kLongestTextLine, 'z') + "\r\n", {std::string(kLongestTextLine, 'z')}},
      {"\r\n\r\n", {"", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TextFileOut out;
    ASSERT_TRUE(createTextFile(records_, "klavo.rnk", nullptr, &out, &err_)) << err_;
    ASSERT_TRUE(addText(out, c.text, &err_)) << err_;
    TextFileIn written;
    ASSERT_TRUE(commitTextFile(out, &written, &err_)) << err_;
    EXPECT_EQ(linesOf(written), c.lines) << c.text.substr(0, 20);
    EXPECT_TRUE(closeTextFile(written, &err_)) << err_;
  }
}

TEST(TemporaryNameTest, OnlyThisHostsNewFilesBesideTheNameHaveAnOwner) {
  EXPECT_EQ(temporaryName("klavo.rnk", "pc98", 4321, "0af2"), "klavo.rnk.pc98.4321-0af2.new");
  struct Case {
    const char* file;
    long owner;
  } cases[] = {
      {"klavo.rnk.pc98.4321-2.new", 4321},
      {"klavo.rnk.pc98.7-0.new", 7},
      {"klavo.rnk.pc98.7-0123456789abcdef.new", 7},
      {"klavo.rnk.pc98.7-0123456789abcdef0.new", 0},  // longer than any word of ours
      {"klavo.rnk.pc98.7-00AB.new", 0},
      {"klavo.rnk.other.4321-2.new", 0},  // another host's
      {"klavo.lis.pc98.4321-2.new", 0},   // beside another name
      {"klavo.rnk.pc98.4321.new", 0},
      {"klavo.rnk.pc98.-2.new", 0},
      {"klavo.rnk.pc98.4321-.new", 0},
      {"klavo.rnk.pc98.43x1-2.new", 0},
      {"klavo.rnk.pc98.4321-2-3.new", 0},
      {"klavo.rnk.pc98.4321-2.old", 0},
      {"klavo.rnk", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(temporaryFileOwner(c.file, "klavo.rnk", "pc98"), c.owner) << c.file;
}

TEST_F(TextFileTest, NewFilesOfProgramsThatAreGoneAreRemovedBeforeTheNextIsWritten) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);  // a pid no process has now
  std::string host = fileHostName();
  std::string gone = temporaryName("klavo.rnk", host, child, "0");
  std::string running = temporaryName("klavo.rnk", host, getppid(), "0");
  std::string elsewhere = temporaryName("klavo.rnk", host + "x", child, "0");
  std::string otherName = temporaryName("klavo.lis", host, child, "0");
  for (const std::string& name : {gone, running, elsewhere, otherName})
    writeFileBytes(name, std::string(1000, 'r'));

  TextFileOut out;

  ASSERT_TRUE(createTextFile(records_, "klavo.rnk", nullptr, &out, &err_)) << err_;
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(elsewhere));
  EXPECT_TRUE(std::filesystem::exists(otherName));
  ASSERT_TRUE(commitTextFile(out, nullptr, &err_)) << err_;
}

// In a directory with the sticky bit, like the system's one for temporary files, only the owner
// of klavo.rnk may replace it: every other player who may write it overwrites it in place, and
// one who may not is told so. Either way no new file is left behind, and what was there is never
// mixed with what came.
using InPlaceDeathTest = TextFileTest;  // as another user, in this process

constexpr uid_t kOwner = 65534, kPlayer = 54321;  // nobody, and a player of no name

std::vector<std::string> leftovers() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().extension() == ".new") names.push_back(entry.path().filename());
  return names;
}

TEST_F(InPlaceDeathTest, AFileThatMayNotBeReplacedIsOverwrittenWhereItMayBeWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be two users";
  const std::string earlier = "an earlier ranking, longer than the new one\r\n";
  struct Case {
    const char* what;
    mode_t mode;
    int kind;  // 0 the file, 1 a link of the owner's to it, 2 a second name of it
    DiskFault fault;
    const char* report;  // empty: written
    const char* after;   // what the file holds afterwards
  } cases[] = {
      {"another player's, which the player may write", 0666, 0, {}, "", "new\r\n"},
      {"another player's, which the player may only read",
       0644,
       0,
       {},
       "cannot open klavo.rnk: Permission denied \\(ERR=70\\)",
       nullptr},
      {"a link of another player's",
       0666,
       1,
       {},
       "cannot open klavo.rnk: it is a symbolic link of another user, not followed \\(ERR=70\\)",
       nullptr},
      {"a second name of another player's file",
       0666,
       2,
       {},
       "cannot open klavo.rnk: it has 2 hard links, one of which another user may have made "
       "\\(ERR=70\\)",
       nullptr},
      // The new file's one write, then the copy's, which stores a little and fails.
      {"a copy that fails in the middle",
       0666,
       0,
       {DiskCall::write, ENOSPC, 1, 2},
       "cannot write klavo.rnk: No space left on device \\(ERR=61\\)",
       ""},
  };
  ASSERT_EQ(chmod(".", 01777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* file = c.kind == 0 ? "klavo.rnk" : "original";
    writeFileBytes(file, earlier);
    ASSERT_EQ(chmod(file, c.mode), 0);
    ASSERT_EQ(chown(file, kOwner, kOwner), 0);
    if (c.kind == 1) {
      ASSERT_EQ(symlink("original", "klavo.rnk"), 0);
      ASSERT_EQ(lchown("klavo.rnk", kOwner, kOwner), 0);
    }
    if (c.kind == 2) {
      ASSERT_EQ(link("original", "klavo.rnk"), 0);
    }
    {
      ActingAs player(kPlayer, kPlayer);
      ASSERT_TRUE(player.ok);
      TextFileOut out;
      TextFileIn written;
      disk_.setFault({});
      bool ok = createTextFile(records_, "klavo.rnk", nullptr, &out, &err_) &&
                addText(out, "new\r\n", &err_);
      disk_.setFault(c.fault);
      ok = ok && commitTextFile(out, &written, &err_);
      if (*c.report == '\0') {
        EXPECT_TRUE(ok) << err_;
        EXPECT_EQ(linesOf(written), std::vector<std::string>{"new"});
      } else {
        EXPECT_TRUE(failedWith(ok, err_, c.report));
      }
    }
    EXPECT_EQ(readFileBytes(file), c.after ? c.after : earlier);
    struct stat status;
    ASSERT_EQ(stat(file, &status), 0);
    EXPECT_EQ(status.st_uid, kOwner);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
    std::filesystem::remove("klavo.rnk");
    std::filesystem::remove("original");
  }
}

// A copy in place stopped at any file call, as a kill there stops it: the file holds the old
// text, nothing, or the first part of the new, never the new followed by the rest of the old.
// In a sticky directory the new file has no name, and in a directory the player may not write it
// lies in memory: either way no new file is left behind.
TEST_F(InPlaceDeathTest, StoppedAnywhereInTheCopyTheFileNeverMixesTheOldAndTheNew) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be two users";
  std::string earlier, text;
  while (earlier.size() < (5u << 20) / 2) earlier += "an earlier ranking's line\r\n";
  for (int line = 0; text.size() < (7u << 20) / 2; ++line)
    text += "the new ranking's line " + std::to_string(line) + "\r\n";
  struct Stop {
    DiskCall call;
    int shortBytes;
  } stops[] = {
      {DiskCall::open, 0},       {DiskCall::lock, 0},           {DiskCall::stat, 0},
      {DiskCall::statName, 0},   {DiskCall::read, 0},           {DiskCall::write, 0},
      {DiskCall::write, 1000},   {DiskCall::truncate, 0},       {DiskCall::allocate, 0},
      {DiskCall::sync, 0},       {DiskCall::close, 0},          {DiskCall::duplicate, 0},
      {DiskCall::rename, 0},     {DiskCall::link, 0},           {DiskCall::unlink, 0},
      {DiskCall::changeMode, 0}, {DiskCall::mayWrite, 0},       {DiskCall::getAttribute, 0},
      {DiskCall::listNames, 0},  {DiskCall::createInMemory, 0}, {DiskCall::random, 0},
  };
  for (mode_t directory : {01777, 0755}) {
    SCOPED_TRACE(directory == 0755 ? "a directory the player may not write" : "a sticky one");
    ASSERT_EQ(chmod(".", directory), 0);
    int mixed = 0;
    bool sawPartOfTheNew = false;
    for (const Stop& stop : stops) {
      for (int skip = 0;; ++skip) {
        writeFileBytes("klavo.rnk", earlier);
        ASSERT_EQ(chown("klavo.rnk", kOwner, kOwner), 0);
        ASSERT_EQ(chmod("klavo.rnk", 0666), 0);
        bool written;
        {
          ActingAs player(kPlayer, kPlayer);
          ASSERT_TRUE(player.ok);
          TextFileOut out;
          disk_.setFault({});
          ASSERT_TRUE(createTextFile(records_, "klavo.rnk", nullptr, &out, &err_)) << err_;
          disk_.setFault({stop.call, 0, skip, stop.shortBytes, true});
          written = addText(out, text, &err_) && commitTextFile(out, nullptr, &err_);
        }
        std::string after = readFileBytes("klavo.rnk");
        if (!disk_.stopped) {
          ASSERT_TRUE(written) << err_;
          EXPECT_EQ(after, text);
          break;  // the copy made fewer calls of this kind
        }
        // Nothing after the stop reached the disk: the files are what a kill there leaves.
        ASSERT_EQ(directoryFiles(), disk_.filesAtStop);
        sawPartOfTheNew = sawPartOfTheNew || (!after.empty() && after.size() < text.size() &&
                                              text.compare(0, after.size(), after) == 0);
        if (after != earlier && text.compare(0, after.size(), after) != 0) {
          ++mixed;
          ADD_FAILURE() << "stopped at call " << skip + 1 << " of kind " << diskCallName(stop.call)
                        << ": " << after.size() << " bytes";
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>());
      }
    }
    EXPECT_TRUE(sawPartOfTheNew) << "no stop fell inside the copy";
    EXPECT_EQ(mixed, 0);
  }
  ASSERT_EQ(chmod(".", 0700), 0);
}

// A disk without room for the new text beside the old keeps the old whole: the room is asked for
// before the file is emptied.
TEST_F(InPlaceDeathTest, ADiskWithoutRoomForTheNewTextKeepsTheOldOneWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be two users and to mount";
  ASSERT_EQ(mkdir("disk", 0755), 0);
  if (mount("tmpfs", "disk", "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  struct Unmount {
    ~Unmount() {
      if (chdir(dir.c_str()) == 0) umount("disk");
    }
    std::string dir;
  } unmount{std::filesystem::current_path().string()};
  ASSERT_EQ(chdir("disk"), 0);
  ASSERT_EQ(chmod(".", 01777), 0);
  const std::string earlier(300 << 10, 'o'), text(600 << 10, 'n');
  writeFileBytes("klavo.rnk", earlier);
  ASSERT_EQ(chown("klavo.rnk", kOwner, kOwner), 0);
  ASSERT_EQ(chmod("klavo.rnk", 0666), 0);
  {
    ActingAs player(kPlayer, kPlayer);
    ASSERT_TRUE(player.ok);
    TextFileOut out;
    bool written = createTextFile(records_, "klavo.rnk", nullptr, &out, &err_) &&
                   addText(out, text, &err_) && commitTextFile(out, nullptr, &err_);
    EXPECT_TRUE(
        failedWith(written, err_, "cannot write klavo.rnk: No space left on device \\(ERR=61\\)"));
  }
  EXPECT_EQ(readFileBytes("klavo.rnk"), earlier);
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// A file put in place is the registry's shape, so that the next player may write it in place.
TEST_F(TextFileTest, AReplacedFileTakesTheRegistrysGroupAndMode) {
  writeFileBytes("klavo.who", "");
  ASSERT_EQ(chmod("klavo.who", 0664), 0);
  struct stat registry;
  ASSERT_EQ(stat("klavo.who", &registry), 0);
  mode_t before = umask(077);
  TextFileOut out;
  ASSERT_TRUE(createTextFile(records_, "klavo.rnk", &registry, &out, &err_)) << err_;
  struct stat status;
  ASSERT_EQ(fstat(out.fd, &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u) << "open to others while it is written";
  ASSERT_TRUE(addText(out, "new\r\n", &err_)) << err_;
  ASSERT_TRUE(commitTextFile(out, nullptr, &err_)) << err_;
  umask(before);
  ASSERT_EQ(stat("klavo.rnk", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0664u);
  EXPECT_EQ(status.st_gid, registry.st_gid);
}

}  // namespace
