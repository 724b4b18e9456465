// klavo.rnk: all players ranked by recent average, and its display with other players' names
// hidden.
#pragma once

#include <string>
#include <string_view>

struct Screen;
struct Registry;

struct Ranking {
  long count = 0;          // N, the player lines written
  long ownPosition = 0;    // last line of the signed-in player
  long guestPosition = 0;  // last GUEST line, 0 when none
};

// Ranks every record klavo.who holds when it is called.
Ranking writeRankingFile(const Registry& registry, const std::string& date,
                         const std::string& time);
void showRanking(Screen& screen, const Ranking& ranking);

// A ranking line with the name hidden: every byte after the name's first, up to the first blank,
// becomes "?".
std::string hiddenRankingLine(std::string_view line);
