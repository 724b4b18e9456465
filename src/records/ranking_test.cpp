/*
 * Builds small registries in klavo.who, ranks them into klavo.rnk, and checks the file's text, the
 * counts and positions in Ranking, and the screen drawn from them. Most tests go the same way:
 * Player values become record bytes, writeRegistry stores them, rank signs a player in and writes
 * the ranking, and playerLines or showRanking reads it back. The Ranking that rank returns must
 * live until showRanking, since it holds the open descriptor the display reads through. Expected
 * orders come either from tables written by hand or from a plain exchange sort run beside the real
 * one. Display tests start from a screen with older text on it, so they also show which rows are
 * cleared and which stay.
 */
#include "records/ranking.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/numtext.h"
#include "console/screen.h"
#include "records/journal.h"
#include "records/regfile.h"
#include "records/registry.h"
#include "testing/fake_disk.h"
#include "testing/record_builder.h"
#include "testing/records_fixture.h"
#include "testing/screen_text.h"
#include "testing/temp_dir.h"

namespace {

// One registry record as the tests describe it. Fields left out stay 0, which stands for a player
// without a finished game.
struct Player {
  std::string name;
  // The ranking order depends on this value alone. It is stored as given and not derived from the
  // totals, so a test can set it apart from the Average column: HANAKO has 52.50 here but (400 -
  // 50) / 5 = 70.00 there.
  float recentAverage;
  int16_t games = 0;
  int32_t hits = 0, misses = 0;
  int16_t best = 0;
};

std::string bytesOf(const Player& player) {
  return recordBytes({.name = player.name,
                      .entryDate = "1996-07-31",
                      .gamesPlayed = player.games,
                      .totalHits = player.hits,
                      .totalMisses = player.misses,
                      .bestScore = player.best,
                      .recentAverage = player.recentAverage});
}

// Records go in back to back in the order given. That order is the file order which decides
// between equal averages.
void writeRegistry(const std::vector<Player>& players) {
  std::string bytes;
  for (const Player& player : players) bytes += bytesOf(player);
  writeFileBytes("klavo.who", bytes);
}

Ranking rank(Records& records, const std::string& signedInName) {
  Ranking ranking;
  std::string err;
  // The registry is a temporary that lives until this whole expression ends, long enough for the
  // ranking to be written from it. A failure is recorded but does not stop the test, so the caller
  // may get a Ranking with nothing in it.
  EXPECT_TRUE(
      writeRankingFile(signedIn(records, signedInName), "1996-07-31", "14:05:09", &ranking, &err))
      << err;
  return ranking;
}

// The player lines of klavo.rnk, without their line ends.
std::vector<std::string> playerLines() {
  std::string text = readFileBytes("klavo.rnk");
  std::vector<std::string> lines;
  size_t at = 0;
  // Once no further line end is found, the step is not run, so at stays on the first byte after
  // the last line end. For a file that ends in CR LF that is its size, which the check below
  // relies on.
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "text after the last line end";
  // The first four lines are the title, a blank, the headings and a blank. A file without all of
  // them gives no player lines instead of an iterator past the end.
  if (lines.size() < 4) return {};
  return std::vector<std::string>(lines.begin() + 4, lines.end());
}

using RankingTest = RecordsTest;
using RankingDeathTest = RankingTest;

// TARO and HANAKO tie at 52.5 with TARO first in the file, and JIRO, the best, stands last. The
// ranking therefore has to both move a record and keep a tie in place.
const std::vector<Player> kExample = {
    {"TARO", 52.5f, 2, 120, 15, 65},
    {"GUEST", 30.0f, 1, 40, 10, 30},
    {"HANAKO", 52.5f, 5, 400, 50, 90},
    {"JIRO", 61.666668f, 3, 210, 25, 70},
};

// The Average column is (hits - misses) / games, for JIRO (210 - 25) / 3 = 61.67. Miss Rate is
// misses / (hits + misses), 25 / 235 = 10.64%. The tie shares rank 2 and the next rank is 4,
// because a rank counts every player above it.
const char kExampleFile[] =
    "**** KLAVOR-STADIA 1.40  / RANKING: 1996-07-31 14:05:09 ****\r\n"
    "\r\n"
    "Rank  Name       Recent     Average    BestScore   Miss Rate\r\n"
    "\r\n"
    "  1   JIRO        61.67       61.67        70        10.64%\r\n"
    "  2   TARO        52.50       52.50        65        11.11%\r\n"
    "  2   HANAKO      52.50       70.00        90        11.11%\r\n"
    "  4   GUEST       30.00       30.00        30        20.00%\r\n";

TEST_F(RankingTest, WorkedExampleByteForByte) {
  writeRegistry(kExample);
  // Far longer than the new text, so bytes left over from the old file would show in the
  // comparison below.
  writeFileBytes("klavo.rnk", std::string(10000, 'x'));  // an older, longer ranking
  Ranking ranking = rank(records_, "HANAKO");
  EXPECT_EQ(readFileBytes("klavo.rnk"), kExampleFile);
  EXPECT_EQ(ranking.count, 4);
  EXPECT_EQ(ranking.ownPosition, 3);
  EXPECT_EQ(ranking.guestPosition, 4);
  EXPECT_EQ(readFileBytes("klavo.who").size(), 4u * 38);  // only read
}

// Each case writes its own registry and ranking over the last one's. A field is a fixed width only
// while its value fits: %NaN takes 4 characters where 7 are reserved, so the pieces after it move
// 3 to the left, and %12345.50 takes 9 and moves them 2 to the right. A player with no games and
// no hits or misses gets 0.00 and 0.00%, although both divisors are 0.
TEST_F(RankingTest, EdgeCasesOfRanksAndNumberPieces) {
  struct Case {
    const char* what;
    std::vector<Player> players;
    std::string signedIn;
    std::vector<std::string> lines;
    long own, guest;
  } cases[] = {
      {"one player",
       {{"SOLO", 12.0f, 1, 20, 8, 12}},
       "SOLO",
       {"  1   SOLO        12.00       12.00        12        28.57%"},
       1,
       0},
      {"all equal",
       {{"A", 5.0f, 1, 5, 0, 5}, {"B", 5.0f, 1, 5, 0, 5}, {"C", 5.0f, 1, 5, 0, 5}},
       "B",
       {"  1   A            5.00        5.00         5         0.00%",
        "  1   B            5.00        5.00         5         0.00%",
        "  1   C            5.00        5.00         5         0.00%"},
       2,
       0},
      {"a record without a finished game, and a negative average",
       {{"NEWBIE", 0.0f}, {"SLOW", -5.5f, 2, 4, 15, 0}},
       "SLOW",
       {"  1   NEWBIE       0.00        0.00         0         0.00%",
        "  2   SLOW        -5.50       -5.50         0        78.95%"},
       2,
       0},
      {"a signed-in GUEST",
       {{"GUEST", 1.0f, 1, 1, 0, 1}, {"TARO", 2.0f, 1, 2, 0, 2}},
       "GUEST",
       {"  1   TARO         2.00        2.00         2         0.00%",
        "  2   GUEST        1.00        1.00         1         0.00%"},
       2,
       2},
      // Only a damaged record holds NaN; it ranks last instead of upsetting the order.
      {"a damaged average",
       {{"BAD", std::numeric_limits<float>::quiet_NaN()}, {"OK", -100.0f, 1, 0, 100, 0}},
       "OK",
       {"  1   OK        -100.00     -100.00         0       100.00%",
        "  2   BAD       %NaN        0.00         0         0.00%"},
       1,
       0},
      {"-0 is 0 and every NaN is alike: each pair shares its rank in file order",
       {{"NANA", -std::numeric_limits<float>::quiet_NaN()},
        {"NEG", -0.0f},
        {"POS", 0.0f},
        {"NANB", std::numeric_limits<float>::quiet_NaN()}},
       "POS",
       {"  1   NEG          0.00        0.00         0         0.00%",
        "  1   POS          0.00        0.00         0         0.00%",
        "  3   NANA      %NaN        0.00         0         0.00%",
        "  3   NANB      %NaN        0.00         0         0.00%"},
       2,
       0},
      {"a value too wide for its field moves the pieces after it",
       {{"FAST", 12345.5f, 1, 50, 0, 50}},
       "FAST",
       {"  1   FAST      %12345.50       50.00        50         0.00%"},
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeRegistry(c.players);
    Ranking ranking = rank(records_, c.signedIn);
    EXPECT_EQ(playerLines(), c.lines);
    EXPECT_EQ(ranking.count, static_cast<long>(c.players.size()));
    EXPECT_EQ(ranking.ownPosition, c.own);
    EXPECT_EQ(ranking.guestPosition, c.guest);
  }
}

// The lines of klavo.rnk for players begin with the ranks and names of the exchange sort the game
// always used: descending, ties in file order, ranks shared by ties and counting everyone above;
// a NaN, which only a damaged record holds, taken as below every number.
void expectExchangeSortOrder(const std::vector<Player>& players) {
  // A strict order in which NaN is below every number and not below another NaN. Two NaNs, or -0
  // and 0, are below each other in neither direction, so they count as ties.
  auto below = [](float a, float b) { return !std::isnan(b) && (std::isnan(a) || a < b); };
  std::vector<Player> expected = players;
  // Each pass carries the best remaining player up to place i - 1. Only a strictly lower neighbour
  // is swapped, which keeps ties in file order. The index j is unsigned but cannot wrap, since i
  // is at least 1 and the loop ends when j reaches i - 1.
  for (size_t i = 1; i < expected.size(); ++i)
    for (size_t j = expected.size() - 1; j >= i; --j)
      if (below(expected[j - 1].recentAverage, expected[j].recentAverage))
        std::swap(expected[j - 1], expected[j]);
  std::vector<std::string> lines = playerLines();
  ASSERT_EQ(lines.size(), expected.size());
  long rankNow = 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    // The rank changes only where the average drops, and then jumps to the line number. Averages
    // 9, 5, 5, 1 get ranks 1, 2, 2, 4.
    if (i > 0 && below(expected[i].recentAverage, expected[i - 1].recentAverage)) rankNow = i + 1;
    // Ranks above 999 do not fit the three places, so the pattern widens the start of the line.
    // Comparing by the length of start allows for that.
    std::string start = formatPattern("###   ", {static_cast<double>(rankNow)}) + expected[i].name;
    ASSERT_EQ(lines[i].substr(0, start.size()), start) << i;
  }
}

TEST_F(RankingTest, ManyTiesKeepFileOrderAndShareRanks) {
  // A fixed seed gives the same players on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<Player> players;
  for (int i = 0; i < 300; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "P%03d", i);
    // Twelve possible averages from -10.0 to 17.5 for 300 players, so large groups tie. Multiples
    // of 2.5 are exact in a float, which makes the ties exact too.
    players.push_back({name, static_cast<float>(random() % 12) * 2.5f - 10.0f});
  }
  writeRegistry(players);
  rank(records_, "P000");
  expectExchangeSortOrder(players);
}

// Averages of every magnitude and sign, so that each counting pass of the sort has work, with
// ties, infinities, zeros of both signs and NaNs among them.
TEST_F(RankingTest, AveragesOfEveryMagnitudeRankInTheExchangeSortsOrder) {
  std::mt19937 random(11);
  std::vector<Player> players;
  for (int i = 0; i < 3000; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "P%04d", i);
    // Random bits taken as a float spread over all exponents and both signs, where random numbers
    // from a range would crowd into a few magnitudes.
    uint32_t bits = static_cast<uint32_t>(random());
    float average;
    std::memcpy(&average, &bits, sizeof average);
    // The first tie is made at i = 6, when players already holds six entries, so the remainder is
    // never taken by 0. The lines below may overwrite the tie, and the last one that applies wins:
    // at i = 0 all three do and the average ends as 0.0.
    if (i % 7 == 6) average = players[random() % players.size()].recentAverage;  // a tie
    if (i % 101 == 0) average = std::numeric_limits<float>::quiet_NaN();
    // Odd multiples of 103 give minus infinity and even ones plus infinity, so 103 is the lowest
    // number there is and 206 the highest.
    if (i % 103 == 0) average = (i % 2 ? -1 : 1) * std::numeric_limits<float>::infinity();
    if (i % 107 == 0) average = i % 2 ? -0.0f : 0.0f;
    players.push_back({name, average});
  }
  writeRegistry(players);
  rank(records_, "P0000");
  expectExchangeSortOrder(players);
}

TEST_F(RankingTest, PlayersAddedBySharingProgramsAreRankedToo) {
  writeRegistry(kExample);
  Registry hanako = signedIn(records_, "HANAKO");
  // Fixes the registry's own count at 4 before the file grows. The ranking must go by what the
  // file holds when it is written, not by this count.
  ASSERT_TRUE(lookupPlayer(hanako, &err_)) << err_;
  EXPECT_EQ(hanako.recordCount, 4);
  // One whole record and then 5 bytes of another. The bytes missing from the piece read as zeros,
  // which gives it an average of 0.00 and a name filled up with question marks.
  std::string more = bytesOf({"LATE", 99.0f, 1, 99, 0, 99}) + "PIECE";
  writeFileBytes("klavo.who", readFileBytes("klavo.who") + more);
  Ranking ranking;
  ASSERT_TRUE(writeRankingFile(hanako, "1996-07-31", "14:05:09", &ranking, &err_)) << err_;
  EXPECT_EQ(ranking.count, 6);  // the damaged piece reads as one more record
  std::vector<std::string> lines = playerLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].substr(0, 14), "  1   LATE    ");
  EXPECT_EQ(lines[5], "  6   PIECE???     0.00        0.00         0         0.00%");  // no NULs
  EXPECT_EQ(ranking.ownPosition, 4);
}

// The teacher's view reads the registry and writes nothing: no registry is made where there is
// none, and a write that a program which died left half done shows complete in what is read, as
// the next game will make it, while the files stay as they are.
TEST_F(RankingTest, ARankingReadWithoutWritingSeesAWriteLeftHalfDoneComplete) {
  RegistryFile file;
  // Starts as true so that the false expected below can only have been set by the call. A missing
  // registry is a success with found false, not an error.
  bool found = true;
  ASSERT_TRUE(openRegistryToRead(records_, &file, &found, &err_)) << err_;
  EXPECT_FALSE(found);
  EXPECT_FALSE(std::filesystem::exists("klavo.who"));

  std::string before = bytesOf(kExample[0]) + bytesOf(kExample[1]) + bytesOf(kExample[2]);
  std::string jiro = bytesOf({"JIRO", 61.666668f, 3, 210, 25, 70});
  std::string taroAgain = bytesOf({"TARO", 99.0f, 3, 200, 15, 90});
  // Encodes a journal entry for one record write: where it goes, what stood there and what
  // replaces it. An empty oldBytes means the record is appended. newBytes must hold at least
  // kRecordSize bytes, because that many are copied whatever its length.
  auto entry = [](size_t offset, const std::string& oldBytes, const std::string& newBytes) {
    JournalEntry made;
    made.offset = static_cast<int64_t>(offset);
    made.oldSize = static_cast<int>(oldBytes.size());
    std::memcpy(made.oldBytes, oldBytes.data(), oldBytes.size());
    std::memcpy(made.newBytes, newBytes.data(), kRecordSize);
    unsigned char bytes[kJournalEntrySize];
    encodeJournalEntry(made, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
  };
  // The first 20 bytes of TARO's new record followed by the rest of the old one, as a write
  // stopped midway leaves it.
  std::string torn = before;
  torn.replace(0, 20, taroAgain.substr(0, 20));
  // In the first two cases the registry holds part of the journal's new record, so the reader sees
  // that record whole: TARO with best score 90, or JIRO after the three others. In the third, the
  // bytes at offset 0 are neither the journal's old record nor a part-written new one, so the
  // journal is left out and JIRO does not appear.
  struct Case {
    const char* what;
    std::string registry, journal;
    std::vector<std::string> ranked;  // name and best score, in ranking order
  } cases[] = {
      {"a record torn in place",
       torn,
       entry(0, before.substr(0, kRecordSize), taroAgain),
       {"TARO    90", "HANAKO  90", "GUEST   30"}},
      {"a new player's record not yet written",
       before + jiro.substr(0, 10),
       entry(before.size(), "", jiro),
       {"JIRO    70", "TARO    65", "HANAKO  90", "GUEST   30"}},
      {"a journal of another write, since changed",
       before,
       entry(0, taroAgain, jiro),
       {"TARO    65", "HANAKO  90", "GUEST   30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileBytes("klavo.who", c.registry);
    writeFileBytes(kJournalName, c.journal);
    ASSERT_TRUE(openRegistryToRead(records_, &file, &found, &err_)) << err_;
    ASSERT_TRUE(found);
    RankedPlayers players;
    ASSERT_TRUE(rankPlayers(file, &players, &err_)) << err_;
    ASSERT_TRUE(closeRegistry(file, &err_)) << err_;
    // The ranked entries have their own memory and stay usable after the registry is closed. Names
    // are the 8 stored bytes padded with blanks, hence the gaps in the expected strings.
    std::vector<std::string> ranked;
    for (long i = 0; i < players.count; ++i)
      ranked.push_back(std::string(players.entries[i].name, 8) +
                       std::to_string(players.entries[i].bestScore));
    EXPECT_EQ(ranked, c.ranked);
    // Completing the write happens only in what is read: neither the torn record nor the journal
    // may change on disk.
    EXPECT_EQ(readFileBytes("klavo.who"), c.registry);
    EXPECT_EQ(readFileBytes(kJournalName), c.journal);
  }
}

TEST_F(RankingDeathTest, FailedWriteKeepsTheOldRanking) {
  writeRegistry(kExample);
  writeFileBytes("klavo.rnk", "old ranking\r\n");
  // The disk is full at the first write of the new ranking. The old text must survive, so it may
  // not be cut or overwritten before the new one is complete.
  disk_.setFault({DiskCall::write, ENOSPC});
  Ranking ranking;
  EXPECT_TRUE(failedWith(
      writeRankingFile(signedIn(records_, "TARO"), "1996-07-31", "14:05:09", &ranking, &err_), err_,
      "cannot write klavo.rnk: No space left on device \\(ERR=61\\)"));
  EXPECT_EQ(readFileBytes("klavo.rnk"), "old ranking\r\n");
}

// A name starts three blanks after the rank, at byte 7 for ranks up to 999 and at byte 9 for
// %1000. If that first byte is a blank there is nothing to hide, even when letters follow, and a
// line too short to reach a name comes back unchanged.
TEST(HiddenRankingLineTest, HidesTheNameAfterItsFirstByteUpToTheFirstBlank) {
  struct Case {
    std::string line, hidden;
  } cases[] = {
      {"  2   HANAKO      52.50", "  2   H?????      52.50"},
      {"  1   ABCDEFGH    61.67", "  1   A???????    61.67"},
      {"  3   J OE        10.00", "  3   J OE        10.00"},       // second character a blank
      {"  4   X           10.00", "  4   X           10.00"},       // one letter
      {"  5   \x83\x5e\x83\x8d    1.00", "  5   \x83???    1.00"},  // every byte of a pair
      {"%1000   ABCDE   12.00", "%1000   A????   12.00"},           // a rank too wide for its field
      {"  7     BOB     12.00", "  7     BOB     12.00"},  // a name that starts with a blank
      {"short", "short"},
  };
  for (const Case& c : cases) EXPECT_EQ(hiddenRankingLine(c.line), c.hidden) << c.line;
}

// Puts a screen in front of the ranking with text the display should keep, on rows 1 and 4, and
// text it should clear, on row 20.
class RankingDisplayTest : public RankingTest {
 protected:
  void SetUp() override {
    RankingTest::SetUp();
    resetScreen(screen_);
    // Colour 11 is not among the colours the ranking draws with, so finding it on row 4 later
    // shows that the row was left alone.
    selectColour(screen_, 11);
    writeLine(screen_, "LAST GAME ROW 1");
    moveCursor(screen_, 4, 1);
    writeText(screen_, "LAST GAME ROW 4");
    moveCursor(screen_, 20, 1);
    writeText(screen_, "BELOW");
  }

  // Players ranked in file order, named P01, P02, ..., with GUEST at guestAt if given.
  Ranking showPlayers(long count, long own, long guestAt = 0) {
    // Averages fall by 1 from 999, so file position, line number and rank are the same number.
    // Adding 100 and dropping the first digit pads to two digits: 7 gives 107 and P07. Player 100
    // becomes P00, and beyond that names would repeat and the own line would be the last one with
    // that name.
    std::vector<Player> players;
    for (long i = 1; i <= count; ++i) {
      std::string name = "P" + std::to_string(100 + i).substr(1);
      players.push_back({i == guestAt ? "GUEST" : name, 1000.0f - i, 1, 0, 0, 0});
    }
    writeRegistry(players);
    Ranking ranking =
        rank(records_, own == guestAt ? "GUEST" : "P" + std::to_string(100 + own).substr(1));
    EXPECT_TRUE(showRanking(screen_, ranking, &err_)) << err_;
    return ranking;
  }

  // The rank shown on a row, 0 for a row without a player line.
  long rankOnRow(int row) { return std::atol(rowText(screen_, row).substr(10, 3).c_str()); }
  // The display indents player lines by 10 columns, so the rank is at offset 10 and the name at 10
  // + 6 = 16.
  std::string nameOnRow(int row) { return rowText(screen_, row).substr(16, 8); }

  Screen screen_;
};

TEST_F(RankingDisplayTest, WorkedExampleCellsAndColours) {
  writeRegistry(kExample);
  Ranking ranking = rank(records_, "HANAKO");
  ASSERT_TRUE(showRanking(screen_, ranking, &err_)) << err_;
  const char* rows[] = {
      "          Rank  Name       Recent     Average    BestScore   Miss Rate",
      "          ",
      "            1   J???        61.67       61.67        70        10.64%",
      "            2   T???        52.50       52.50        65        11.11%",
      "            2   HANAKO      52.50       70.00        90        11.11%",
      "            4   GUEST       30.00       30.00        30        20.00%",
  };
  // Headings in 6, other players in 7 and the own line in 20. GUEST is shown with its name open
  // but keeps the ordinary colour unless it is the signed-in player.
  int colours[] = {6, 6, 7, 7, 20, 7};
  for (int i = 0; i < 6; ++i) {
    std::string expected = rows[i];
    expected.resize(80, ' ');
    EXPECT_EQ(rowText(screen_, 5 + i), expected) << "row " << 5 + i;
    for (int column = 1; column <= static_cast<int>(std::strlen(rows[i])); ++column)
      ASSERT_EQ(colourAt(screen_, 5 + i, column), colours[i]) << 5 + i << "," << column;
    // Column 75 lies beyond the longest text, so the colour of a line ends with its text and does
    // not fill the row.
    EXPECT_EQ(colourAt(screen_, 5 + i, 75), 7);
  }
  for (int row = 11; row <= 25; ++row) EXPECT_EQ(rowText(screen_, row), std::string(80, ' '));
  EXPECT_EQ(rowText(screen_, 1).substr(0, 15), "LAST GAME ROW 1");  // rows 1-4 stay
  EXPECT_EQ(rowText(screen_, 4).substr(0, 15), "LAST GAME ROW 4");
  EXPECT_EQ(colourAt(screen_, 4, 1), 11);
  // The scrolling region stays set to rows 7 to 23 after the display, with the cursor on the row
  // below the last line.
  EXPECT_EQ(screen_.top, 7);
  EXPECT_EQ(screen_.bottom, 23);
  EXPECT_EQ(screen_.colour, 7);  // the colour of the last line shown
  EXPECT_EQ(screen_.row, 11);
}

TEST_F(RankingDisplayTest, ShowsTheTopAndAlwaysTheOwnLineWithTwoBelowIt) {
  struct Case {
    long count, own, guest;
    long firstShown;  // on row 7
    long lastShown;
    int ownRow;
  } cases[] = {
      {20, 3, 0, 1, 16, 9},                              // L = 16
      {40, 30, 0, 17, 32, 20},                           // L = 32: rows 7-22 show lines 17-32
      {40, 15, 0, 2, 17, 20},                            // L = 17
      {40, 40, 0, 25, 40, 22},                           // own line last, scrolled to row 22
      {10, 10, 0, 1, 10, 16},                            // own line last, on row 6 + N
      {16, 16, 0, 1, 16, 22},    {30, 5, 9, 1, 16, 11},  // a guest line among the shown ones
      {100, 30, 60, 17, 32, 20},                         // the own line far above the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N=" << c.count << " own=" << c.own);
    // Clears what the case before drew, which would otherwise pass for this one's lines.
    resetScreen(screen_);
    Ranking ranking = showPlayers(c.count, c.own, c.guest);
    ASSERT_EQ(ranking.ownPosition, c.own);
    long shownLines = c.lastShown - c.firstShown + 1;
    // Goes one row past the 16 that can hold lines, so row 23 has to be blank in every case.
    for (int row = 7; row <= 23; ++row) {
      long line = row - 7 < shownLines ? c.firstShown + (row - 7) : 0;
      EXPECT_EQ(rankOnRow(row), line) << "row " << row;
      if (line == 0) {
        EXPECT_EQ(rowText(screen_, row), std::string(80, ' ')) << "row " << row;
        continue;
      }
      bool own = line == c.own;
      bool open = own || line == c.guest;
      std::string name = line == c.guest ? "GUEST" : "P" + std::to_string(100 + line).substr(1);
      if (!open) name = "P??";
      name.resize(8, ' ');
      EXPECT_EQ(nameOnRow(row), name) << "row " << row;
      EXPECT_EQ(colourAt(screen_, row, 11), own ? 20 : 7) << "row " << row;
    }
    EXPECT_EQ(rankOnRow(c.ownRow), c.own);
    // The display leaves the colour of its last line selected, which is the own colour only when
    // no line follows the own one.
    EXPECT_EQ(screen_.colour, c.lastShown == c.own ? 20 : 7);
  }
}

TEST_F(RankingDisplayTest, WithoutAGuestOnlyTheOwnLineIsOpen) {
  Ranking ranking = showPlayers(4, 2);
  // Lines count from 1, so 0 matches none of them and opens no name.
  EXPECT_EQ(ranking.guestPosition, 0);
  EXPECT_EQ(nameOnRow(7), "P??     ");
  EXPECT_EQ(nameOnRow(8), "P02     ");
  EXPECT_EQ(nameOnRow(9), "P??     ");
  EXPECT_EQ(nameOnRow(10), "P??     ");
}

TEST_F(RankingDisplayTest, SignedInGuestIsOpenAndInTheOwnColour) {
  Ranking ranking = showPlayers(5, 3, 3);
  EXPECT_EQ(ranking.ownPosition, 3);
  EXPECT_EQ(ranking.guestPosition, 3);
  EXPECT_EQ(nameOnRow(9), "GUEST   ");
  // The own colour wins where the own line and the guest line are the same.
  EXPECT_EQ(colourAt(screen_, 9, 20), 20);
  EXPECT_EQ(colourAt(screen_, 10, 20), 7);
}

TEST_F(RankingDisplayTest, ARankingCutShortByAnotherProgramShowsBlankLines) {
  writeRegistry(kExample);
  Ranking ranking = rank(records_, "HANAKO");
  std::string text = readFileBytes("klavo.rnk");
  // Cuts the text just before the own line, after the positions were taken, so the display still
  // expects four lines.
  writeFileBytes("klavo.rnk", text.substr(0, text.find("  2   HANAKO")));
  ASSERT_TRUE(showRanking(screen_, ranking, &err_)) << err_;
  EXPECT_EQ(rankOnRow(8), 2);
  EXPECT_EQ(rowText(screen_, 9), std::string(80, ' '));
  // The missing line is still drawn in its place and colour, as an indent with no text after it.
  EXPECT_EQ(colourAt(screen_, 9, 5), 20);
}

// The lines shown are those this run wrote, through the descriptor that wrote them: not another
// program's ranking renamed over it, nor a link to an endless file, which would never end.
TEST_F(RankingDisplayTest, ShowsTheLinesThisRunWroteWhateverTheNameHoldsByThen) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture anything. A failed ASSERT in one
    // leaves only the lambda, and the test goes on to the display.
    void (*replace)();
  } cases[] = {
      {"another ranking",
       [] {
         writeFileBytes("other", "  1   INTRUDER   99.00\r\n");
         // The rename moves the name to another file, while the descriptor in ranking still refers
         // to the one this run wrote.
         ASSERT_EQ(rename("other", "klavo.rnk"), 0);
       }},
      {"a link to /dev/zero",
       [] {
         // symlink fails if the name exists, so it has to go first. The unlinked file stays
         // readable through the open descriptor.
         ASSERT_EQ(unlink("klavo.rnk"), 0);
         ASSERT_EQ(symlink("/dev/zero", "klavo.rnk"), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeRegistry(kExample);
    Ranking ranking = rank(records_, "HANAKO");
    c.replace();
    alarm(5);  // an endless file would hold the display for ever
    EXPECT_TRUE(showRanking(screen_, ranking, &err_)) << err_;
    // Cancels the timer, which would otherwise end the whole test program during a later test.
    alarm(0);
    EXPECT_TRUE(nameOnRow(7) == "J???    " && nameOnRow(9) == "HANAKO  " && rankOnRow(10) == 4 &&
                rowText(screen_, 11) == std::string(80, ' '));
  }
}

// Control bytes stored in a name would move the cursor or break the file's lines; each is
// written and shown as "?", and what the screen shows is what the file holds.
TEST_F(RankingDisplayTest, ControlBytesInNamesAreWrittenAndShownAsQuestionMarks) {
  // The averages fall in file order, so line i belongs to the i-th name here.
  writeRegistry(
      {{"A\nB", 9.0f}, {"\x1e\x1e\x1f\x1d", 8.0f}, {"C\x7f\x1c\x07\r", 7.0f}, {"OWN", 1.0f}});
  Ranking ranking = rank(records_, "OWN");
  std::vector<std::string> lines = playerLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 15), "  1   A?B      ");
  EXPECT_EQ(lines[1].substr(0, 15), "  2   ????     ");
  EXPECT_EQ(lines[2].substr(0, 15), "  3   C????    ");
  ASSERT_TRUE(showRanking(screen_, ranking, &err_)) << err_;
  EXPECT_EQ(nameOnRow(7), "A??     ");
  EXPECT_EQ(nameOnRow(8), "????    ");
  EXPECT_EQ(nameOnRow(9), "C????   ");
  EXPECT_EQ(nameOnRow(10), "OWN     ");
  for (int i = 0; i < 4; ++i) {
    // Only the last player is signed in, so the other three lines are expected hidden.
    std::string shown = std::string(10, ' ') + (i == 3 ? lines[i] : hiddenRankingLine(lines[i]));
    shown.resize(80, ' ');
    EXPECT_EQ(rowText(screen_, 7 + i), shown) << i;
  }
  EXPECT_EQ(rowText(screen_, 11), std::string(80, ' '));
}

// A ranking this run did not write is not looked for under the name, where another program's
// may stand.
TEST_F(RankingDeathTest, MissingRankingFileIsReported) {
  // A complete ranking stands under the name, so a display that opened klavo.rnk by name would
  // succeed and fail this test.
  writeFileBytes("klavo.rnk", kExampleFile);
  Screen screen;
  resetScreen(screen);
  Ranking ranking;
  // Promises a line to show while written was never opened, which is why the error is that of a
  // bad descriptor and not of a missing file.
  ranking.count = 1;
  EXPECT_TRUE(failedWith(showRanking(screen, ranking, &err_), err_,
                         "cannot read klavo.rnk: Bad file descriptor \\(ERR=57\\)"));
}

}  // namespace
