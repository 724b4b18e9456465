// What one game works with: the screen, the built-in data, the random generator, the player's
// registry values and the game's own state. The run control owns them all.
#pragma once

#include "game/gamestate.h"

struct DigitFont;
struct ItemPool;
struct Random;
struct Registry;
struct Screen;

struct Game {
  Screen* screen;
  const DigitFont* font;
  const ItemPool* pool;
  Random* random;
  Registry* registry;
  GameState state;
};

