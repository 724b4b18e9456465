// The player registry klavo.who: the run values of the signed-in player and the operations that
// read and update the player's record around every game.
#pragma once

#include <cstdint>
#include <string>

#include "records/record.h"
#include "records/records.h"

// The registry name of a player who signs in with an empty name.
inline constexpr char kGuestName[] = "GUEST   ";

struct Registry {
  PlayerRecord current = emptyRecord();  // its name is the signed-in player's
  long recordNumber = 0;                 // 1-based
  long recordCount = 0;
  bool registered = false;
  int16_t heldLastScore = 0;
  Records* records = nullptr;  // the run's disk and screen
};

// Finds the last record whose name equals current.name; sets the run values.
bool lookupPlayer(Registry& registry, std::string* err);
// Creates the record of a new player, or reads it again, moving lastScore into heldLastScore.
// A game that could not be counted is refused before it is played, the file unchanged.
bool startGameRecord(Registry& registry, const std::string& today, std::string* err);
// Counts the game in the player's record; a total that would leave its field is refused before
// anything is written.
bool recordGameResult(Registry& registry, int hits, int misses, int score, std::string* err);
void updateRecentAverage(PlayerRecord& record, int score);
