// A test that works with the program's files: a fresh temporary directory to work in and no
// file call set to fail.
#pragma once

#include <gtest/gtest.h>

#include "records/regfile.h"
#include "testing/fake_filefault.h"
#include "testing/temp_dir.h"

class RecordsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = enterTempDir();
    fileFault = FileFault();
  }
  void TearDown() override { leaveTempDir(dir_); }

  TempDir dir_;
};
