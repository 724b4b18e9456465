// klavo.rnk: all players ranked by recent average, and its display with other players' names
// hidden.
#pragma once

#include <string>
#include <string_view>

#include "records/textfile.h"

struct Screen;
struct Registry;

struct Ranking {
  long count = 0;          // N, the player lines written
  long ownPosition = 0;    // last line of the signed-in player
  long guestPosition = 0;  // last GUEST line, 0 when none
  TextFileIn written;      // klavo.rnk as this run wrote it, open until shown
};

// Ranks every record klavo.who holds when it is called.
Ranking writeRankingFile(const Registry& registry, const std::string& date,
                         const std::string& time);
// Shows the lines the ranking wrote, read through the descriptor that wrote them: whatever stands
// under the name by now, another program's ranking or anything else, is not shown. Closes it.
void showRanking(Screen& screen, Ranking& ranking);

// A ranking line with the name hidden: every byte after the name's first, up to the first blank,
// becomes "?".
std::string hiddenRankingLine(std::string_view line);
