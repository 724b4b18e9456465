// Soaks of the registry through its real operations in child processes. Killed at random moments,
// at every file call and in the middle of every write, a run leaves only files the operations
// passed through, once the next program has opened the registry: whole records, and every record
// that was complete before the operation unchanged. Eight programs sharing one klavo.who lose and
// duplicate no record and count every game. KLAVO_SOAK=long runs them longer. They work in memory
// where the machine has it, since every record written goes to the disk twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "records/playerlist.h"
#include "records/ranking.h"
#include "records/regfile.h"
#include "records/registry.h"
#include "testing/fake_disk.h"
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/temp_dir.h"

namespace {

int soakScale() {
  const char* soak = std::getenv("KLAVO_SOAK");
  return soak != nullptr && std::string(soak) == "long" ? 25 : 1;
}

class RegistrySoakTest : public RecordsTest {
 protected:
  void SetUp() override { dir_ = enterTempDir(true); }
};

std::string player(const std::string& name, int16_t games, int32_t hits, int32_t misses) {
  return recordBytes({.name = name,
                      .gamesPlayed = games,
                      .totalHits = hits,
                      .totalMisses = misses,
                      .recentAverage = static_cast<float>(hits - misses) / (games ? games : 1)});
}

bool signIn(Records& records, const std::string& name, Registry* registry, std::string* err) {
  *registry = signedIn(records, name);
  return lookupPlayer(*registry, err);
}

std::string nameOf(const std::string& file, size_t record) {
  std::string name = file.substr(record * kRecordSize, 8);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// --- The crash soak ---------------------------------------------------------------------------

// 120 players, so that records 108 and 216 lie across the 4096-byte pages of the file.
std::string crashSoakRegistry() {
  std::string file;
  for (int i = 0; i < 120; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "P%03d", i);
    file += player(name, static_cast<int16_t>(i % 7), 40 * i, i % 13);
  }
  return file;
}

// One sign-in of the script and what follows it: games, or the player list, or the ranking.
struct Session {
  std::string name;
  int games;
  bool list;
  bool ranking;
};

std::vector<Session> crashSoakScript() {
  std::vector<Session> script;
  std::mt19937 random(1996);
  for (int i = 0; i < 24; ++i) {
    int pick = static_cast<int>(random() % 6);
    std::string name = pick == 0   ? "NEW" + std::to_string(i)
                       : pick == 1 ? "P107"  // across a page boundary, as are the new ones
                                   : "P" + std::to_string(100 + random() % 20);
    script.push_back({name, 1 + static_cast<int>(random() % 3), i % 7 == 3, i % 5 == 4});
  }
  return script;
}

// What the directory holds: the three files, each empty when missing; leftover new files of a
// killed text-file replacement are no part of it.
struct Files {
  std::string registry, list, ranking;
  bool operator<(const Files& other) const {
    return std::tie(registry, list, ranking) < std::tie(other.registry, other.list, other.ranking);
  }
};

Files currentFiles() {
  return {readFileBytes("klavo.who"), readFileBytes("klavo.lis"), readFileBytes("klavo.rnk")};
}

// The files as the next program finds them: it opens the registry, as any operation does first,
// and completes what the journal holds.
Files filesFoundNext(Records& records) {
  RegistryFile file;
  std::string err;
  EXPECT_TRUE(openRegistry(records, false, &file, &err) && closeRegistry(file, &err)) << err;
  return currentFiles();
}

void startFrom(const std::string& registry) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    std::filesystem::remove(entry.path(), ignored);
  writeFileBytes("klavo.who", registry);
}

// Runs the script on records, up to its first failure; with states given, adds what the files
// hold after every operation.
bool runCrashSoakScript(Records& records, const std::vector<Session>& script,
                        std::set<Files>* states, std::string* err) {
  auto note = [&] {
    if (states != nullptr) states->insert(currentFiles());
  };
  note();
  for (const Session& session : script) {
    if (session.list && !exportPlayerList(records, err)) return false;
    note();
    Registry registry;
    if (!signIn(records, session.name, &registry, err)) return false;
    for (int game = 0; game < session.games; ++game) {
      if (!startGameRecord(registry, "1996-07-31", err)) return false;
      note();
      int hits = 50 + game * 7;
      if (!recordGameResult(registry, hits, game, hits - game, err)) return false;
      note();
    }
    Ranking ranking;
    if (session.ranking && !writeRankingFile(registry, "1996-07-31", "10:00:00", &ranking, err))
      return false;
    note();
  }
  return true;
}

// The damage the journal is there for: the system copies a write a page at a time and a kill ends
// it between two pages, so a record that lies across a 4096-byte page edge may be left new up to
// the edge and old after it. True when that is all that differs from a state the run passed
// through, the other files included.
bool tornAtAPageEdge(const Files& files, const std::set<Files>& states) {
  constexpr size_t kPage = 4096;
  const std::string& torn = files.registry;
  for (const Files& before : states) {
    if (before.list != files.list || before.ranking != files.ranking ||
        before.registry.size() != torn.size())
      continue;
    size_t first =
        std::mismatch(torn.begin(), torn.end(), before.registry.begin()).first - torn.begin();
    size_t start = first / kRecordSize * kRecordSize, edge = (start / kPage + 1) * kPage;
    if (first == torn.size() || edge >= start + kRecordSize) continue;
    // From the edge on the file is as before; before it the record is as some state has it.
    if (torn.compare(edge, std::string::npos, before.registry, edge) != 0) continue;
    for (const Files& after : states)
      if (after.registry.size() == torn.size() &&
          torn.compare(start, edge - start, after.registry, start, edge - start) == 0)
        return true;
  }
  return false;
}

// Runs the script once noting every state the files pass through, then once more as a child
// would, without the noting, and returns that run's length in microseconds: the span over which
// the kills are spread.
long surveyCrashSoakRun(Records& records, const std::string& initial,
                        const std::vector<Session>& script, std::set<Files>* states) {
  std::string err;
  startFrom(initial);
  EXPECT_TRUE(runCrashSoakScript(records, script, states, &err)) << err;
  startFrom(initial);
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(runCrashSoakScript(records, script, nullptr, &err)) << err;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               started)
      .count();
}

// Forks a child that runs the script on records, sent signalNumber after delay microseconds.
// Returns the child's wait status.
int runChild(Records& records, const std::vector<Session>& script, long delay,
             int signalNumber = SIGKILL) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (write(ready[1], "r", 1) != 1) _exit(2);
    std::string err;
    _exit(runCrashSoakScript(records, script, nullptr, &err) ? 0 : 1);
  }
  close(ready[1]);
  char byte;
  if (read(ready[0], &byte, 1) == 1 && delay >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(child, signalNumber);
  }
  close(ready[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST_F(RegistrySoakTest, KilledAtAnyMomentTheFilesHoldOnlyStatesTheRunPassedThrough) {
  const std::string initial = crashSoakRegistry();
  const std::vector<Session> script = crashSoakScript();
  std::set<Files> states;
  long duration = surveyCrashSoakRun(records_, initial, script, &states);
  ASSERT_GT(states.size(), 50u);

  std::mt19937 random(7);
  int rounds = 600 * soakScale(), kills = 0, damaged = 0, torn = 0;
  for (int round = 0; round < rounds; ++round) {
    startFrom(initial);
    int status = runChild(records_, script, static_cast<long>(random() % (duration + 1)));
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++kills;
    Files files = filesFoundNext(records_);
    if (states.count(files) == 0) {
      ++damaged;
      bool tornRecord = tornAtAPageEdge(files, states);
      torn += tornRecord;
      ADD_FAILURE() << "round " << round
                    << (tornRecord ? ": a record is torn at a page edge"
                                   : ": the files hold a state the run never passed through");
    }
    if (damaged > 3) break;
  }
  EXPECT_EQ(damaged, 0);
  // Most kills must land inside the run, or the soak proves nothing.
  EXPECT_GT(kills, rounds / 2) << "the run of " << duration << " us ended before most kills";
  RecordProperty("kills", kills);
  RecordProperty("torn", torn);
  std::printf("crash soak: %d kills, %d with damaged files, %d with a record torn at a page edge\n",
              kills, damaged, torn);
}

// A signal that ends the program, unlike SIGKILL, waits until a record write is through: the
// files then hold a state of the run as they stand, with nothing in the journal to complete.
TEST_F(RegistrySoakTest, TerminatedByASignalAWriteFinishesFirst) {
  const std::string initial = crashSoakRegistry();
  const std::vector<Session> script = crashSoakScript();
  std::set<Files> states;
  long duration = surveyCrashSoakRun(records_, initial, script, &states);

  std::mt19937 random(11);
  int rounds = 200 * soakScale(), ended = 0, pending = 0;
  for (int round = 0; round < rounds; ++round) {
    startFrom(initial);
    int status = runChild(records_, script, static_cast<long>(random() % (duration + 1)), SIGTERM);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ++ended;
    std::string journal = readFileBytes("klavo.who.jnl");
    if (journal.find_first_not_of('\0') != std::string::npos) ++pending;
    EXPECT_EQ(states.count(currentFiles()), 1u) << "round " << round;
  }
  EXPECT_EQ(pending, 0) << "journal entries left by a signal";
  EXPECT_GT(ended, rounds / 2) << "the run of " << duration << " us ended before most signals";
}

TEST_F(RegistrySoakTest, StoppedAtEveryFileCallTheFilesHoldOnlyStatesTheRunPassedThrough) {
  const std::string initial = crashSoakRegistry();
  const std::vector<Session> script = crashSoakScript();
  std::set<Files> states;
  startFrom(initial);
  ASSERT_TRUE(runCrashSoakScript(records_, script, &states, &err_)) << err_;

  // Every call of every kind, and every write once more after 20 of its bytes, where a kill can
  // end it when it crosses a page edge.
  std::vector<std::pair<DiskCall, int>> stopsAt = {{DiskCall::write, 20}};
  for (int call = static_cast<int>(DiskCall::open); call <= static_cast<int>(DiskCall::random);
       ++call)
    stopsAt.push_back({static_cast<DiskCall>(call), 0});
  int stops = 0, damaged = 0;
  for (const auto& [call, shortBytes] : stopsAt) {
    for (int skip = 0;; ++skip) {
      startFrom(initial);
      FakeDisk disk;
      disk.setFault({call, 0, skip, shortBytes, true});
      Records records{&disk};
      bool ran = runCrashSoakScript(records, script, nullptr, &err_);
      if (!disk.stopped) {
        ASSERT_TRUE(ran) << err_;
        break;  // the run made fewer calls of this kind
      }
      ++stops;
      // Nothing after the stop reached the disk: the files are what a kill there leaves.
      ASSERT_EQ(directoryFiles(), disk.filesAtStop) << diskCallName(call) << " " << skip + 1;
      if (states.count(filesFoundNext(records_)) == 0) {
        ++damaged;
        ADD_FAILURE() << "stopped at call " << skip + 1 << " of kind " << diskCallName(call)
                      << " after " << shortBytes << " bytes";
      }
    }
  }
  std::printf("crash soak: stopped at each of %d file calls, %d with damaged files\n", stops,
              damaged);
}

// The race the concurrency soak found, step by step: two programs look up the same new name
// before either has played, and both games must land in one record.
TEST_F(RegistrySoakTest, SameNewNameSignedInTwiceBeforeAGameGetsOneRecord) {
  writeFileBytes("klavo.who", player("TARO", 3, 300, 30));
  Registry first, second;
  ASSERT_TRUE(signIn(records_, "ALICE", &first, &err_) && signIn(records_, "ALICE", &second, &err_))
      << err_;
  ASSERT_FALSE(first.registered || second.registered);
  ASSERT_TRUE(startGameRecord(first, "1996-07-31", &err_)) << err_;
  ASSERT_TRUE(recordGameResult(first, 50, 10, 40, &err_)) << err_;
  ASSERT_TRUE(startGameRecord(second, "1996-08-01", &err_)) << err_;
  EXPECT_TRUE(second.registered);
  EXPECT_EQ(second.recordNumber, 2);
  EXPECT_EQ(second.recordCount, 2);
  EXPECT_EQ(second.heldLastScore, 40);
  ASSERT_TRUE(recordGameResult(second, 70, 5, 65, &err_)) << err_;
  std::string file = readFileBytes("klavo.who");
  ASSERT_EQ(file.size(), 2u * kRecordSize);
  PlayerRecord alice = recordAt(file, 2);
  EXPECT_EQ(std::string(alice.entryDate, 10), "1996-07-31");
  EXPECT_EQ(alice.gamesPlayed, 2);
  EXPECT_EQ(alice.totalHits, 120);
}

// --- The concurrency soak ---------------------------------------------------------------------

constexpr int kPrograms = 8;
constexpr int kSharedPlayers = 8;

struct Tally {
  long games = 0, hits = 0, misses = 0;
};

// One program: 200 games of players already there, of new players of its own, and of new players
// whose names the other programs choose at about the same time. Writes what it played, a line a
// game, to its tally file.
void playConcurrently(Records& records, int program, int games) {
  std::mt19937 random(program * 7919 + 1);
  std::string tally;
  for (int played = 0; played < games;) {
    unsigned pick = random() % 4;
    std::string name = pick < 2   ? "S" + std::to_string(random() % kSharedPlayers)
                       : pick < 3 ? "N" + std::to_string(program) + "-" + std::to_string(played)
                                  : "C" + std::to_string(played / 4);
    Registry registry;
    std::string err;
    if (!signIn(records, name, &registry, &err)) _exit(3);
    for (int game = 1 + random() % 3; game > 0 && played < games; --game, ++played) {
      int hits = static_cast<int>(random() % 300), misses = static_cast<int>(random() % 30);
      if (!startGameRecord(registry, "1996-07-31", &err) ||
          !recordGameResult(registry, hits, misses, hits - misses, &err))
        _exit(4);
      tally += std::string(registry.current.name, 8) + " " + std::to_string(hits) + " " +
               std::to_string(misses) + "\n";
    }
  }
  writeFileBytes("tally-" + std::to_string(program), tally);
}

TEST_F(RegistrySoakTest, EightProgramsSharingTheRegistryLoseAndDuplicateNoRecord) {
  const int games = 200 * soakScale();
  std::string initial;
  for (int i = 0; i < kSharedPlayers; ++i)
    initial += player("S" + std::to_string(i), 10, 1000, 100);
  writeFileBytes("klavo.who", initial);

  std::vector<pid_t> children;
  for (int program = 0; program < kPrograms; ++program) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      playConcurrently(records_, program, games);
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::map<std::string, Tally> played;
  for (int i = 0; i < kSharedPlayers; ++i) played["S" + std::to_string(i)] = {10, 1000, 100};
  long total = 0;
  for (int program = 0; program < kPrograms; ++program) {
    std::string tally = readFileBytes("tally-" + std::to_string(program));
    for (size_t at = 0; at < tally.size(); at = tally.find('\n', at) + 1) {
      std::string name = tally.substr(at, 8);
      name.erase(name.find_last_not_of(' ') + 1);
      long hits = 0, misses = 0;
      std::sscanf(tally.c_str() + at + 9, "%ld %ld", &hits, &misses);
      Tally& t = played[name];
      ++t.games;
      t.hits += hits;
      t.misses += misses;
      ++total;
    }
  }
  EXPECT_EQ(total, long{kPrograms} * games);

  std::string file = readFileBytes("klavo.who");
  ASSERT_EQ(file.size() % kRecordSize, 0u);
  std::map<std::string, int> copies;
  int lost = 0, duplicated = 0, miscounted = 0;
  for (size_t i = 0; i < file.size() / kRecordSize; ++i) {
    std::string name = nameOf(file, i);
    if (++copies[name] > 1) {
      ++duplicated;
      ADD_FAILURE() << name << " is in the registry more than once";
    }
    PlayerRecord record = recordAt(file, static_cast<long>(i) + 1);
    const Tally& t = played[name];
    if (record.gamesPlayed != t.games || record.totalHits != t.hits ||
        record.totalMisses != t.misses) {
      ++miscounted;
      ADD_FAILURE() << name << ": " << record.gamesPlayed << " games, " << record.totalHits
                    << " hits, " << record.totalMisses << " misses; played " << t.games << ", "
                    << t.hits << ", " << t.misses;
    }
  }
  for (const auto& [name, t] : played)
    if (copies.count(name) == 0) {
      ++lost;
      ADD_FAILURE() << name << " played " << t.games << " games and has no record";
    }
  EXPECT_EQ(lost + duplicated + miscounted, 0);
  RecordProperty("games", static_cast<int>(total));
  std::printf(
      "concurrency soak: %ld games by %d programs, %d records lost, %d duplicated, "
      "%d miscounted\n",
      total, kPrograms, lost, duplicated, miscounted);
}

}  // namespace
