// The end of a game: result, record update and "Try again? (Y/N)".
#pragma once

struct Game;

// True when the player answers yes.
bool gameOver(Game& game);
