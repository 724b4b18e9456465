// The player registry klavo.who: the run values of the signed-in player and the operations that
// read and update the player's record around every game.
#pragma once

#include <cstdint>
#include <string>

#include "records/record.h"

struct Screen;

// The registry name of a player who signs in with an empty name.
inline constexpr char kGuestName[] = "GUEST   ";

struct Registry {
  PlayerRecord current = emptyRecord();  // its name is the signed-in player's
  long recordNumber = 0;                 // 1-based
  long recordCount = 0;
  bool registered = false;
  int16_t heldLastScore = 0;
  Screen* screen = nullptr;  // where a wait for another program's lock shows; none: silent
};

// Finds the last record whose name equals current.name; sets the run values.
void lookupPlayer(Registry& registry);
// Creates the record of a new player, or reads it again, moving lastScore into heldLastScore.
void startGameRecord(Registry& registry, const std::string& today);
void recordGameResult(Registry& registry, int hits, int misses, int score);
void updateRecentAverage(PlayerRecord& record, int score);
