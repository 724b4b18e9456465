#include "records/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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
  TextFileOut out = createTextFile("klavo.rnk");
  addText(out, "first\r\nsecond\r\n");
  TextFileIn written;
  commitTextFile(out, &written);
  writeFileBytes("other", "another program's ranking\r\n");
  ASSERT_EQ(rename("other", "klavo.rnk"), 0);
  EXPECT_EQ(linesOf(written), (std::vector<std::string>{"first", "second"}));
  closeTextFile(written);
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
    TextFileOut out = createTextFile("klavo.rnk");
    addText(out, c.text);
    TextFileIn written;
    commitTextFile(out, &written);
    EXPECT_EQ(linesOf(written), c.lines) << c.text.substr(0, 20);
    closeTextFile(written);
  }
}

TEST(TemporaryNameTest, OnlyThisHostsNewFilesBesideTheNameHaveAnOwner) {
  EXPECT_EQ(temporaryName("klavo.rnk", "pc98", 4321, 2), "klavo.rnk.pc98.4321-2.new");
  struct Case {
    const char* file;
    long owner;
  } cases[] = {
      {"klavo.rnk.pc98.4321-2.new", 4321},
      {"klavo.rnk.pc98.7-0.new", 7},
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
  // This host's name as the program puts it in the new files' names.
  TextFileOut first = createTextFile("klavo.rnk");
  std::string prefix = "klavo.rnk.", pid = "." + std::to_string(getpid()) + "-0.new";
  ASSERT_EQ(first.tempName.substr(first.tempName.size() - pid.size()), pid);
  std::string host =
      first.tempName.substr(prefix.size(), first.tempName.size() - prefix.size() - pid.size());
  commitTextFile(first, nullptr);
  std::string gone = temporaryName("klavo.rnk", host, child, 0);
  std::string running = temporaryName("klavo.rnk", host, getppid(), 0);
  std::string elsewhere = temporaryName("klavo.rnk", host + "x", child, 0);
  std::string otherName = temporaryName("klavo.lis", host, child, 0);
  for (const std::string& name : {gone, running, elsewhere, otherName})
    writeFileBytes(name, std::string(1000, 'r'));

  TextFileOut out = createTextFile("klavo.rnk");
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(elsewhere));
  EXPECT_TRUE(std::filesystem::exists(otherName));
  commitTextFile(out, nullptr);
}

}  // namespace
