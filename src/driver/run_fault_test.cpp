// Whole runs through the fakes with one file call failing: every call of every kind a run makes,
// with each of the errors a disk gives, each run in this process on a disk of its own. The run must
// end with the error's "(ERR=nn)" report and a non-zero status, the terminal given back, and the
// files exactly as they were just before the failing call: what a run stopped dead at that call
// leaves. The registry's journal may hold an entry there; after a failure it holds none that would
// change the registry. The exceptions are the opens refused for want of permission of the files the
// run can do without: the journal, and the new ranking or list, for which the old one is
// overwritten in place.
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
#include "testing/fake_disk.h"
#include "testing/fake_terminal.h"
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

// A new file of a text file being replaced, which a stopped run leaves and a failed one must not.
bool isNewFile(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0;
}

// Every file of the directory by name, but the registry's journal and, unless withNewFiles, the
// new files.
std::map<std::string, std::string> directoryFiles(bool withNewFiles) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (!withNewFiles && isNewFile(name)) continue;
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
  int status = 0;        // as a wait status, as the program's would be
  std::string report;    // what the program wrote to standard error, and what the fakes saw
  bool stopped = false;  // the run came to the fault's stop
  std::map<std::string, std::string> filesAtStop;
};

// One run of the program: its command line, and whether its player may write the files but not
// the directory, so that the ranking and the list are copied in place over the old ones.
struct ProgramRun {
  std::vector<const char*> args;
  bool inPlace = false;
};

// The player of a run in place: nobody, whom root becomes for the run and back.
constexpr uid_t kPlayer = 65534;

// Runs the program on a disk with the fault set, from the given files.
Outcome runWithFault(const ProgramRun& run, const std::map<std::string, std::string>& start,
                     const DiskFault& fault) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    std::filesystem::remove(entry.path(), ignored);
  for (const auto& [name, bytes] : start) writeFileBytes(name, bytes);
  if (run.inPlace) {
    // The class's files, and a journal that the lock is held on, which everyone may write.
    writeFileBytes(kJournalName, std::string(kJournalEntrySize, '\0'));
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::permissions(entry.path(), std::filesystem::perms(0666), ignored);
    std::filesystem::permissions(".", std::filesystem::perms(0755), ignored);
  }
  const std::vector<const char*>& args = run.args;

  resetFakeConsole(36000.2);
  scriptKey(36070, "n");  // after the game: no further game
  fakeTerminal().keepFrames = true;
  FakeDisk disk;
  disk.setFault(fault);
  Screen screen;
  std::vector<char*> argv;
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  testing::internal::CaptureStderr();
  int code;
  {
    ActingAs player(run.inPlace ? kPlayer : geteuid());
    code = runProgram(
        screen, parseCommandTail(joinArguments(static_cast<int>(argv.size()), argv.data())), disk);
  }
  Outcome outcome;
  outcome.status = W_EXITCODE(code, 0);
  outcome.report = testing::internal::GetCapturedStderr();
  if (fakeTerminal().ended) outcome.report += "\nfake terminal ended\n";
  bool shown = false;
  for (const Screen& frame : fakeTerminal().frames)
    for (int row = 1; row <= kScreenRows; ++row)
      shown = shown || rowText(frame, row).find("Not using klavo.who.jnl") != std::string::npos;
  if (shown) outcome.report += "\njournal not used\n";
  outcome.stopped = disk.stopped;
  outcome.filesAtStop = disk.filesAtStop;
  return outcome;
}

// The files as directoryFiles(false) takes them, of those a stopped run left.
std::map<std::string, std::string> withoutNewFiles(std::map<std::string, std::string> files) {
  std::erase_if(
      files, [](const auto& file) { return file.first == kJournalName || isNewFile(file.first); });
  return files;
}

// The kinds of call whose every failure the run reports, or, for an open refused for want of
// permission, does without; and the kinds where some failures leave the run doing without the
// call's work: the shape of a new file, a look at who may write the journal, the removal of
// what earlier runs left, a lock on a new journal.
const DiskCall kReportedCalls[] = {
    DiskCall::open,      DiskCall::read,           DiskCall::write, DiskCall::truncate,
    DiskCall::allocate,  DiskCall::sync,           DiskCall::close, DiskCall::seek,
    DiskCall::duplicate, DiskCall::rename,         DiskCall::link,  DiskCall::readLink,
    DiskCall::random,    DiskCall::createInMemory,
};
const DiskCall kToleratedCalls[] = {
    DiskCall::stat,         DiskCall::statName,
    DiskCall::lock,         DiskCall::unlink,
    DiskCall::changeGroup,  DiskCall::changeMode,
    DiskCall::mayWrite,     DiskCall::getAttribute,
    DiskCall::setAttribute, DiskCall::removeAttribute,
    DiskCall::watchCloses,  DiskCall::listNames,
};

// Earlier files of all three kinds, so that a failed replacement has something to keep.
const std::map<std::string, std::string> kStart = {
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

struct DiskError {
  int errnoValue;
  const char* report;
} const kDisks[] = {
    {ENOSPC, "(ERR=61)"}, {EROFS, "(ERR=70)"}, {EACCES, "(ERR=70)"}, {EIO, "(ERR=72)"}};

// A player found in the registry, and ALLLIST: a new player who also writes the list; and ALLLIST
// again as a player who may not write the directory, where root can become one.
std::vector<ProgramRun> runs() {
  std::vector<ProgramRun> made = {{{"klavo", "taro"}}, {{"klavo", "alllist"}}};
  if (geteuid() == 0) made.push_back({{"klavo", "alllist"}, true});
  return made;
}

std::string nameOf(const ProgramRun& run) {
  return std::string(run.args[1]) + (run.inPlace ? " in place" : "");
}

struct FailedCall {
  const ProgramRun& run;
  DiskCall call;
  const DiskError& disk;
  int shortBytes;
  std::string trace;
  std::map<std::string, std::string> before;  // the files just before the call
};

// Runs each of runs() with every call of every kind in calls failing in turn, with each error
// of kDisks, and hands each run's outcome to check.
template <typename Check>
void failEveryCall(const DiskCall* calls, size_t count, Check check) {
  for (const ProgramRun& run : runs()) {
    for (const DiskCall* call = calls; call != calls + count; ++call) {
      for (int skip = 0;; ++skip) {
        Outcome stopped = runWithFault(run, kStart, {*call, 0, skip, 0, true});
        ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.report;
        if (!stopped.stopped) {
          ASSERT_EQ(WEXITSTATUS(stopped.status), 0) << stopped.report;
          break;  // the run made fewer calls of this kind
        }
        // Nothing after the stop reached the disk: the files are what a kill there leaves.
        ASSERT_EQ(::directoryFiles(), stopped.filesAtStop) << diskCallName(*call) << " " << skip;
        for (const DiskError& disk : kDisks) {
          for (int shortBytes : {0, 20}) {
            if (shortBytes != 0 && *call != DiskCall::write) continue;
            FailedCall failing{run,
                               *call,
                               disk,
                               shortBytes,
                               nameOf(run) + ", call " + std::to_string(skip + 1) + " of kind " +
                                   diskCallName(*call) + " fails with " +
                                   std::strerror(disk.errnoValue) +
                                   (shortBytes ? " after 20 bytes" : ""),
                               withoutNewFiles(stopped.filesAtStop)};
            check(failing, runWithFault(run, kStart, {*call, disk.errnoValue, skip, shortBytes}));
          }
        }
      }
    }
  }
}

// A run that ended on its failure: with the error's report, the terminal given back, and the
// files as they were just before the call; false, with the failures added, where a stored byte
// changed.
bool expectReported(const FailedCall& failing, const Outcome& failed) {
  const std::string& trace = failing.trace;
  EXPECT_TRUE(WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 1)
      << trace << ": status " << failed.status;
  EXPECT_NE(failed.report.find(failing.disk.report), std::string::npos)
      << trace << ": " << failed.report;
  EXPECT_NE(failed.report.find("fake terminal ended"), std::string::npos) << trace;
  bool unchanged = true;
  if (directoryFiles(true) != failing.before) {
    unchanged = false;
    ADD_FAILURE() << trace << ": the files differ from those just before the call";
  }
  if (!journalAgreesWithRegistry()) {
    unchanged = false;
    ADD_FAILURE() << trace << ": the journal would change the registry";
  }
  return unchanged;
}

class RunFaultTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = enterTempDir(); }
  void TearDown() override { leaveTempDir(dir_); }

  TempDir dir_;
};

TEST_F(RunFaultTest, EveryFailingFileCallEndsTheRunWithItsReportAndChangesNoStoredByte) {
  int cases = 0, changed = 0, withoutJournal = 0, inPlace = 0;
  failEveryCall(
      kReportedCalls, std::size(kReportedCalls),
      [&](const FailedCall& failing, const Outcome& failed) {
        const std::string& trace = failing.trace;
        ++cases;
        // A file the program may not make, where it can do without: the journal (records are then
        // written directly), or the new ranking or list of a directory the player may not write
        // (the old one is then overwritten in place).
        bool wentOn = WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 0;
        if (wentOn || failed.report.find("journal not used") != std::string::npos) {
          EXPECT_TRUE(failing.call == DiskCall::open && failing.disk.errnoValue == EACCES) << trace;
          EXPECT_TRUE(wentOn) << trace << ": " << failed.report;
          std::string ranking = directoryFiles(false).at("klavo.rnk");
          EXPECT_EQ(ranking.rfind("**** KLAVOR-STADIA 1.40", 0), 0u) << trace << ": " << ranking;
          if (failed.report.find("journal not used") != std::string::npos)
            ++withoutJournal;
          else
            ++inPlace;
          return;
        }
        if (!expectReported(failing, failed)) ++changed;
      });
  EXPECT_EQ(changed, 0);
  RecordProperty("cases", cases);
  std::printf(
      "fault injection: %d failing calls, %d with a stored byte changed, %d runs went on "
      "without the journal, %d wrote a file in place\n",
      cases, changed, withoutJournal, inPlace);
}

// Where a failure leaves the run doing without a call's work, the run ends as a run with no
// failure does: the same records and list, a ranking written, no new file left behind.
// Otherwise it ends on its report, as above.
TEST_F(RunFaultTest, AFailureTheRunCanDoWithoutLeavesTheRecordsAsARunWithoutIt) {
  std::map<std::string, std::map<std::string, std::string>> clean;
  for (const ProgramRun& run : runs()) {
    Outcome ran = runWithFault(run, kStart, {});
    ASSERT_EQ(WEXITSTATUS(ran.status), 0) << ran.report;
    clean[nameOf(run)] = directoryFiles(true);
  }
  int cases = 0, changed = 0, wentOn = 0;
  failEveryCall(kToleratedCalls, std::size(kToleratedCalls),
                [&](const FailedCall& failing, const Outcome& failed) {
                  const std::string& trace = failing.trace;
                  ++cases;
                  if (!(WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 0)) {
                    if (!expectReported(failing, failed)) ++changed;
                    return;
                  }
                  ++wentOn;
                  std::map<std::string, std::string> after = directoryFiles(true);
                  const std::map<std::string, std::string>& expected = clean[nameOf(failing.run)];
                  EXPECT_EQ(after.at("klavo.who"), expected.at("klavo.who")) << trace;
                  EXPECT_EQ(after.at("klavo.lis"), expected.at("klavo.lis")) << trace;
                  EXPECT_EQ(after.at("klavo.rnk").rfind("**** KLAVOR-STADIA 1.40", 0), 0u) << trace;
                  std::map<std::string, std::string> kept = directoryFiles(false);
                  EXPECT_EQ(kept.size(), after.size()) << trace << ": a new file was left behind";
                  EXPECT_TRUE(journalAgreesWithRegistry()) << trace;
                });
  EXPECT_EQ(changed, 0);
  std::printf(
      "fault injection: %d failing calls the run may do without, %d went on, %d with a "
      "stored byte changed\n",
      cases, wentOn, changed);
}

}  // namespace
