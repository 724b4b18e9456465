// A test that works with the program's files: a fresh temporary directory to work in, and the
// records' state of a run of its own over a disk that fails no call until the test says so.
#pragma once

#include <gtest/gtest.h>
#include <regex.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "records/records.h"
#include "records/regfile.h"
#include "records/registry.h"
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

// The registry of a run on records in which name (its first 8 bytes) has signed in, before the
// lookup.
inline Registry signedIn(Records& records, std::string_view name) {
  Registry registry;
  registry.records = &records;
  char* stored = registry.current.name;
  std::memset(stored, ' ', sizeof registry.current.name);
  std::memcpy(stored, name.data(), std::min(name.size(), sizeof registry.current.name));
  return registry;
}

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

// The process acts as user, and as group where given, until the scope ends; root stays the saved
// user, so that it is had back then. ok false where the process may not (it is not root).
struct ActingAs {
  explicit ActingAs(uid_t user, gid_t group = static_cast<gid_t>(-1))
      : previousUser(geteuid()), previousGroup(getegid()) {
    const uid_t same = static_cast<uid_t>(-1);
    ok = (group == static_cast<gid_t>(-1) || setresgid(same, group, same) == 0) &&
         setresuid(same, user, same) == 0;
  }
  ~ActingAs() {
    const uid_t same = static_cast<uid_t>(-1);
    if (setresuid(same, previousUser, same) != 0 || setresgid(same, previousGroup, same) != 0)
      std::abort();  // the rest of the tests would run as another user
  }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;

  uid_t previousUser;
  gid_t previousGroup;
  bool ok = false;
};
