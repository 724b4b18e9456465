// A test that works with the program's files: a fresh temporary directory to work in, and the
// records' state of a run of its own over a disk that fails no call until the test says so.
#pragma once

#include <gtest/gtest.h>
#include <regex.h>

#include <string>

#include "records/records.h"
#include "records/regfile.h"
#include "testing/fake_disk.h"
#include "testing/temp_dir.h"

class RecordsTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = enterTempDir(); }
  void TearDown() override { leaveTempDir(dir_); }

  TempDir dir_;
  FakeDisk disk_;
  Records records_{&disk_};
  std::string err_;  // the failure a call returned
};

// Success when a records call failed, with a report in which pattern matches (as the program's
// standard error would show it).
inline testing::AssertionResult failedWith(bool succeeded, const std::string& err,
                                           const std::string& pattern) {
  if (succeeded) return testing::AssertionFailure() << "the call reported success";
  regex_t compiled;  // as a death test matches what the program wrote
  if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
    return testing::AssertionFailure() << "no pattern: " << pattern;
  bool matched = regexec(&compiled, err.c_str(), 0, nullptr, 0) == 0;
  regfree(&compiled);
  if (matched) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the report \"" << err << "\" does not match " << pattern;
}
