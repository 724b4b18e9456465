// klavo.rnk: all players ranked by recent average, its text, and its display with other players'
// names hidden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "records/breakwatch.h"
#include "records/textfile.h"

struct Screen;
struct Registry;
struct RegistryFile;

struct Ranking {
  long count = 0;          // N, the player lines written
  long ownPosition = 0;    // last line of the signed-in player
  long guestPosition = 0;  // last GUEST line, 0 when none
  TextFileIn written;      // klavo.rnk as this run wrote it, open until shown
  long firstDrawn = 1;     // the first player line the display draws
  off_t firstDrawnAt = 0;  // where this run wrote it in the file
};

// Ranks every record klavo.who holds when it is called, into klavo.rnk and *ranking.
bool writeRankingFile(const Registry& registry, const std::string& date, const std::string& time,
                      Ranking* ranking, std::string* err);
// Shows the lines the ranking wrote, read through the descriptor that wrote them: whatever stands
// under the name by now, another program's ranking or anything else, is not shown. Closes it.
bool showRanking(Screen& screen, Ranking& ranking, std::string* err);

// A ranking line with the name hidden: every byte after the name's first, up to the first blank,
// becomes "?".
std::string hiddenRankingLine(std::string_view line);

// What a player line needs of one record: 24 bytes a player.
struct RankEntry {
  uint32_t key;  // ascending keys are descending averages, every NaN last
  char name[8];  // as stored
  float averageScore;
  float missRate;
  int16_t bestScore;
};

// Every record of a registry in ranking order: descending recent average, equal averages in file
// order.
struct RankedPlayers {
  std::unique_ptr<RankEntry[]> entries;
  long count = 0;
};

// Reads every record the open registry holds, twice, and ranks them into *ranked: the table
// costs 28 bytes a player at most, while it is sorted as well. A Ctrl-C typed meanwhile ends the
// program, as the registry's scans do; too little memory fails with (ERR=7).
bool rankPlayers(const RegistryFile& file, RankedPlayers* ranked, std::string* err);

// The first four lines of the ranking: the title with the date and time, the headings.
std::string rankingHeading(const std::string& date, const std::string& time);

// The player lines of a ranking, written a block at a time.
struct RankingLines {
  const RankedPlayers* players = nullptr;
  char ownName[8];
  long next = 0;  // entries written
  long rank = 1;
  long ownPosition = 0;
  long guestPosition = 0;
  BreakWatch watch;
  // Where lines start, counted from the first player line: of each of the last 32 lines, at
  // line % 32, and of the line the display draws first when the own line is the last line
  // found, 14 lines above it.
  int64_t written = 0;
  int64_t lineStarts[32] = {};
  int64_t ownWindowStart = 0;
  // The rank's and the recent average's pieces of the last line, with room for what writing
  // them writes ahead.
  char rankPiece[80];
  long rankPieceSize = 0;
  char recentPiece[80];
  long recentPieceSize = 0;
};
// The longest player line, its CR LF included.
extern const size_t kLongestRankingLine;

// ownName: the signed-in player's 8 bytes, whose last line becomes the own position.
RankingLines startRankingLines(const RankedPlayers& players, const char* ownName, Screen* screen);
// Writes the next whole lines, each with its CR LF, at out and returns their end: as many as
// room bytes hold (at least kLongestRankingLine), none once every player has a line.
char* putRankingLines(RankingLines& lines, char* out, size_t room);
