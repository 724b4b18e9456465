// The countdown, the once-a-second redraw of time and typing rate, and bonus time.
#pragma once

struct Game;
struct GameState;

void clockStep(Game& game);
void bonusCheck(Game& game);
int bonusSecondsFor(int score);

// The game's clock: the start time carried on by the steady clock.
float gameClockNow(const GameState& state);
// 60 + bonus seconds - seconds played, for a reading of the game's clock.
int remainingTimeAt(const GameState& state, float reading);
// The steady deadline of a pass's wait: now, when the time shown is out of date already, else
// the instant at which the remaining time next changes.
double nextTimeChange(const GameState& state);
