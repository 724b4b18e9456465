#include "game/gamestate.h"

#include "data/items.h"
#include "game/controls.h"

void resetGameState(GameState& state, const ItemPool& pool) {
  state.hits = 0;
  state.misses = 0;
  state.score = 0;
  state.stageNumber = 0;
  state.missString.clear();  // keeps its buffer, so a replay does not allocate again
  state.bonusSeconds = 0;
  state.poolSize = pool.itemCount;
  state.lastShownTime = kGameSeconds;
  state.bestRate = 0;
  state.bonusLine.assign(blankLine);
}
