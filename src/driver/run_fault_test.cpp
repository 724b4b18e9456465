// Whole runs through the fakes with one file call failing: every call of every kind a run makes,
// with each of the errors a disk gives. The run must end with the error's "(ERR=nn)" report and
// a non-zero status, the terminal given back, and the files exactly as they were just before the
// failing call: what a run stopped dead at that call leaves. The registry's journal may hold an
// entry there; after a failure it holds none that would change the registry. The exceptions are
// the opens refused for want of permission of the files the run can do without: the journal, and
// the new ranking or list, for which the old one is overwritten in place.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/screen.h"
#include "driver/commandtail.h"
#include "driver/run.h"
#include "records/journal.h"
#include "records/record.h"
#include "records/regfile.h"
#include "testing/fake_filefault.h"
#include "testing/fake_terminal.h"
#include "testing/record_builder.h"
#include "testing/temp_dir.h"

namespace {

// Every file of the directory by name, but the new files of a text file being replaced, which
// a stopped run leaves and a failed one must not, and the registry's journal.
std::map<std::string, std::string> directoryFiles(bool withNewFiles) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (!withNewFiles && name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) continue;
    if (name == kJournalName) continue;
    files[name] = readFileBytes(name);
  }
  return files;
}

// The journal holds no entry, or one whose replay leaves klavo.who as it is.
bool journalAgreesWithRegistry() {
  std::string journal = readFileBytes(kJournalName), registry = readFileBytes("klavo.who");
  JournalEntry entry;
  if (!decodeJournalEntry(reinterpret_cast<const unsigned char*>(journal.data()), journal.size(),
                          &entry))
    return true;
  std::string current = entry.offset < static_cast<off_t>(registry.size())
                            ? registry.substr(entry.offset, kRecordSize)
                            : std::string();
  current.resize(kRecordSize, '\0');
  if (!entryStillApplies(entry, static_cast<off_t>(registry.size()),
                         reinterpret_cast<const unsigned char*>(current.data())))
    return true;
  return registry.compare(entry.offset, kRecordSize, reinterpret_cast<const char*>(entry.newBytes),
                          kRecordSize) == 0;
}

struct Outcome {
  int status = 0;
  std::string report;  // what the program wrote to standard error
};

// Runs the program in a child with fileFault set, from the given files.
Outcome runWithFault(const std::vector<const char*>& args,
                     const std::map<std::string, std::string>& start, const FileFault& fault) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    std::filesystem::remove(entry.path(), ignored);
  for (const auto& [name, bytes] : start) writeFileBytes(name, bytes);

  int report[2];
  if (pipe(report) != 0) return {-1, "no pipe"};
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    dup2(report[1], STDERR_FILENO);
    resetFakeConsole(36000.2);
    scriptKey(36070, "n");  // after the game: no further game
    fakeTerminal().keepFrames = true;
    std::atexit([] {
      if (fakeTerminal().ended) std::fputs("\nfake terminal ended\n", stderr);
      for (const Screen& frame : fakeTerminal().frames)
        for (int row = 1; row <= kScreenRows; ++row)
          if (rowText(frame, row).find("Not using klavo.who.jnl") != std::string::npos) {
            std::fputs("\njournal not used\n", stderr);
            return;
          }
    });
    fileFault = fault;
    static Screen screen;
    std::vector<char*> argv;
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    std::exit(runProgram(
        screen, parseCommandTail(joinArguments(static_cast<int>(argv.size()), argv.data()))));
  }
  close(report[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
    outcome.report.append(buffer, got);
  close(report[0]);
  waitpid(child, &outcome.status, 0);
  return outcome;
}

class RunFaultTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = enterTempDir(); }
  void TearDown() override { leaveTempDir(dir_); }

  TempDir dir_;
};

TEST_F(RunFaultTest, EveryFailingFileCallEndsTheRunWithItsReportAndChangesNoStoredByte) {
  // Earlier files of all three kinds, so that a failed replacement has something to keep.
  const std::map<std::string, std::string> start = {
      {"klavo.who", recordBytes({.name = "TARO",
                                 .gamesPlayed = 3,
                                 .totalHits = 300,
                                 .totalMisses = 30,
                                 .recentAverage = 90}) +
                        recordBytes({.name = "HANAKO",
                                     .gamesPlayed = 5,
                                     .totalHits = 500,
                                     .totalMisses = 20,
                                     .recentAverage = 96})},
      {"klavo.rnk", "an earlier ranking\r\n"},
      {"klavo.lis", "an earlier list\r\n"},
  };
  struct Disk {
    int errnoValue;
    const char* report;
  } disks[] = {{ENOSPC, "(ERR=61)"}, {EROFS, "(ERR=70)"}, {EACCES, "(ERR=70)"}, {EIO, "(ERR=72)"}};
  // A player found in the registry, and ALLLIST: a new player who also writes the list.
  std::vector<std::vector<const char*>> runs = {{"klavo", "taro"}, {"klavo", "alllist"}};

  int cases = 0, changed = 0, withoutJournal = 0, inPlace = 0;
  for (const auto& args : runs) {
    for (FileCall call :
         {FileCall::open, FileCall::lock, FileCall::stat, FileCall::read, FileCall::write,
          FileCall::sync, FileCall::rename, FileCall::link, FileCall::close}) {
      for (int skip = 0;; ++skip) {
        Outcome stopped = runWithFault(args, start, {call, 0, skip, 0, true});
        ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.report;
        if (WEXITSTATUS(stopped.status) == 0) break;  // the run made fewer calls of this kind
        ASSERT_EQ(WEXITSTATUS(stopped.status), kFaultStopStatus) << stopped.report;
        std::map<std::string, std::string> before = directoryFiles(false);

        for (const Disk& disk : disks) {
          for (int shortBytes : {0, 20}) {
            if (shortBytes != 0 && call != FileCall::write) continue;
            std::string trace = std::string(args[1]) + ", call " + std::to_string(skip + 1) +
                                " of kind " + std::to_string(static_cast<int>(call)) +
                                " fails with " + std::strerror(disk.errnoValue) +
                                (shortBytes ? " after 20 bytes" : "");
            Outcome failed = runWithFault(args, start, {call, disk.errnoValue, skip, shortBytes});
            ++cases;
            // A file the program may not make, where it can do without: the journal (records
            // are then written directly), or the new ranking or list of a directory the player
            // may not write (the old one is then overwritten in place).
            bool wentOn = WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 0;
            if (wentOn || failed.report.find("journal not used") != std::string::npos) {
              EXPECT_TRUE(call == FileCall::open && disk.errnoValue == EACCES) << trace;
              EXPECT_TRUE(wentOn) << trace << ": " << failed.report;
              std::string ranking = directoryFiles(false).at("klavo.rnk");
              EXPECT_EQ(ranking.rfind("**** KLAVOR-STADIA 1.40", 0), 0u) << trace << ": " << ranking;
              if (failed.report.find("journal not used") != std::string::npos)
                ++withoutJournal;
              else
                ++inPlace;
              continue;
            }
            EXPECT_TRUE(WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 1)
                << trace << ": status " << failed.status;
            EXPECT_NE(failed.report.find(disk.report), std::string::npos)
                << trace << ": " << failed.report;
            EXPECT_NE(failed.report.find("fake terminal ended"), std::string::npos) << trace;
            if (directoryFiles(true) != before) {
              ++changed;
              ADD_FAILURE() << trace << ": the files differ from those just before the call";
            }
            if (!journalAgreesWithRegistry()) {
              ++changed;
              ADD_FAILURE() << trace << ": the journal would change the registry";
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(changed, 0);
  RecordProperty("cases", cases);
  std::printf(
      "fault injection: %d failing calls, %d with a stored byte changed, %d runs went on "
      "without the journal, %d wrote a file in place\n",
      cases, changed, withoutJournal, inPlace);
}

}  // namespace
