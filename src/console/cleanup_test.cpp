/*
 * Checks the removal of a half-written file against a real one in a temporary directory. Each test
 * starts with that file on disk, remembers its path, takes one way out and then looks whether the
 * name still exists.
 */
#include "console/cleanup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/fatal.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "testing/fake_terminal.h"
#include "testing/temp_dir.h"

namespace {

class CleanupTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = enterTempDir();
    std::ofstream("klavo.rnk.host.1-0.new") << "half a ranking";
  }
  void TearDown() override {
    forgetTemporaryFile(file_);
    leaveTempDir(dir_);
  }
  TempDir dir_;
  TemporaryFile file_;
};
using CleanupDeathTest = CleanupTest;

bool leftOver() {
  return std::filesystem::exists("klavo.rnk.host.1-0.new");
}

TEST_F(CleanupTest, TheRememberedFileGoesOnceAndAForgottenOneStays) {
  rememberTemporaryFile(file_, "klavo.rnk.host.1-0.new");
  forgetTemporaryFile(file_);
  removeTemporaryFile();
  EXPECT_TRUE(leftOver());
  rememberTemporaryFile(file_, "klavo.rnk.host.1-0.new");
  removeTemporaryFile();
  EXPECT_FALSE(leftOver());
  // The removal above also cleared the record, so a second call finds nothing remembered and
  // leaves this newer file alone.
  std::ofstream("klavo.rnk.host.1-0.new") << "a file of the same name made since";
  removeTemporaryFile();
  EXPECT_TRUE(leftOver());
}

TEST_F(CleanupDeathTest, EveryWayOutThatRunsCodeRemovesIt) {
  EXPECT_EXIT(
      {
        rememberTemporaryFile(file_, "klavo.rnk.host.1-0.new");
        fatal("cannot write klavo.rnk");
      },
      testing::ExitedWithCode(1), "cannot write klavo.rnk");
  // The exit happened in a child process, so the parent's file_ was never set; only the directory
  // both share can show the removal.
  EXPECT_FALSE(leftOver());
  // Made again because the first exit removed it; otherwise the last check would pass without any
  // removal.
  std::ofstream("klavo.rnk.host.1-0.new") << "half a ranking";
  // Ctrl-C's way out.
  EXPECT_EXIT(
      {
        rememberTemporaryFile(file_, "klavo.rnk.host.1-0.new");
        resetFakeConsole();
        Screen screen;
        resetScreen(screen);
        breakProgram(screen);
      },
      testing::ExitedWithCode(130), "");
  EXPECT_FALSE(leftOver());
}

}  // namespace
