// The end of a game: result, record update and "Try again? (Y/N)".
#pragma once

#include <string>

struct Game;

// *again when the player answers yes; false when the game's record could not be written.
bool gameOver(Game& game, bool* again, std::string* err);
