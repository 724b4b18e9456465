// The state of one game: counters, the strings of the typing rows and the clock values.
#pragma once

#include <string>

struct ItemPool;

// The seconds of a game without bonus time.
constexpr int kGameSeconds = 60;

struct GameState {
  // Reset by resetGameState.
  int hits = 0;
  int misses = 0;
  int score = 0;
  int stageNumber = 0;
  std::string missString;
  int bonusSeconds = 0;
  int poolSize = 0;
  int lastShownTime = kGameSeconds;
  float bestRate = 0;
  std::string bonusLine;
  // Set by the start lamps, the clock step and the typing phase.
  float startTime = 0;
  double startSteady = 0;  // steadyNow() when startTime was read
  int remainingTime = 0;
  std::string typingLine;
  int cursorPosition = 1;
  int lineLength = 0;
  int hitsThisSecond = 0;
};

void resetGameState(GameState& state, const ItemPool& pool);
