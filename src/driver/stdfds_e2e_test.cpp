// The real program under a low limit on open files (prlimit --nofile), in a real terminal: below
// what it needs it names the limit and ends before it takes the terminal or opens a file; at
// exactly what it needs a classmate's whole run goes through, the lookup that trusts the class's
// journal included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/stdfds.h"
#include "testing/class_users.h"
#include "testing/program_pane.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string noFileLimit(rlim_t limit) {
  return "prlimit --nofile=" + std::to_string(limit);
}

class DescriptorLimitTest : public ProgramPaneTest {
 protected:
  void TearDown() override {
    ProgramPaneTest::TearDown();  // no program of the users' runs any more
    removeClassUsers(users_);
    if (!root_.empty()) fs::remove_all(root_);
  }

  ClassUsers users_;
  std::string root_;  // where the users play, removed afterwards
};

TEST_F(DescriptorLimitTest, TooFewAreNamedBeforeTheTerminalOrAFileIsTouched) {
  for (rlim_t limit : {rlim_t{4}, kDescriptorsNeeded - 1}) {
    SCOPED_TRACE(limit);
    PaneSetup setup;
    setup.prefix = noFileLimit(limit);
    setup.before = "stty -a >" + shellWord(path("stty.before"));
    setup.workDir = "room";
    fs::create_directory(path("room"));
    start("taro", setup);
    ASSERT_EQ(exitStatus(), 1) << capturePane(tmux_);
    EXPECT_EQ(fileText("stderr"), "klavo: only " + std::to_string(limit) +
                                      " files may be open at once (ulimit -n); the game needs " +
                                      std::to_string(kDescriptorsNeeded) +
                                      ": raise it with ulimit -n 64, from a new shell if this "
                                      "one refuses.\n");
    EXPECT_EQ(fileText("stty.after"), fileText("stty.before"));
    EXPECT_TRUE(fs::is_empty(path("room")));
    fs::remove_all(path("room"));
  }
}

// A class's directory as the teacher made it, the registry the class's; the first student's run
// makes the journal. The second signs in as ALLLIST under a limit of exactly what the program
// needs: the user lookup that trusts the first one's journal, the list, the game and the ranking
// all fit, and the journal is used without a notice.
TEST_F(DescriptorLimitTest, AtExactlyTheNeedAClassmatesWholeRunGoesThrough) {
  std::string why;
  if (!canMakeUsers(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(makeClassUsers(users_, {"alice", "bob"}, {}, &why)) << why;
  char pattern[] = "/tmp/klavo-limit-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  std::string room = root_ + "/room", program = root_ + "/klavo";
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(room.c_str(), 0755), 0);
  ASSERT_EQ(chown(room.c_str(), 0, groupId(users_.group)), 0);
  ASSERT_EQ(chmod(room.c_str(), 02770), 0);
  writeFileBytes(room + "/klavo.who", "");
  ASSERT_EQ(chown((room + "/klavo.who").c_str(), 0, groupId(users_.group)), 0);
  ASSERT_EQ(chmod((room + "/klavo.who").c_str(), 0664), 0);
  fs::copy_file(KLAVO_BINARY, program);

  auto playAs = [&](const std::string& tag, const std::string& name, const std::string& limit) {
    stopTmux(tmux_);
    for (const char* file : {"exit.status", "stderr", "output.raw", ".recording"})
      fs::remove(path(file));
    PaneSetup setup;
    setup.prefix = limit + " " + asUser(userNamed(users_, tag));
    setup.before = "umask 022";
    setup.workDir = room;
    setup.program = program;
    setup.recordOutput = true;
    start(name, setup);
    waitForTyping();
    endGameAndDecline();
    return exitStatus();
  };
  EXPECT_EQ(playAs("alice", "alice", ""), 0) << fileText("stderr");
  EXPECT_EQ(playAs("bob", "alllist", noFileLimit(kDescriptorsNeeded)), 0) << fileText("stderr");
  EXPECT_EQ(printedText(output()).find("klavo.who.jnl"), std::string::npos)
      << printedText(output());
  EXPECT_NE(readFileBytes(room + "/klavo.lis").find("ALICE"), std::string::npos);
  EXPECT_NE(readFileBytes(room + "/klavo.rnk").find("ALLLIST"), std::string::npos);
}

}  // namespace
