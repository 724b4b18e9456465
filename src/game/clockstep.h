// The countdown, the once-a-second redraw of time and typing rate, and bonus time.
#pragma once

struct Game;

void clockStep(Game& game);
void bonusCheck(Game& game);
int bonusSecondsFor(int score);
