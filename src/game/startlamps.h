// The start lamps before every game: "READY !", three lamps lit one a second with their beeps,
// "GO !!!!", the keys typed before it flushed, and the game's start time.
#pragma once

struct Game;

// Counts the player in on row 12 and sets the start time, one clock second after "GO !!!!".
void startSignal(Game& game);
