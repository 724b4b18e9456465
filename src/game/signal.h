// The start signal: "READY !", three lamps lit one a second, "GO !!!!", and the start time.
#pragma once

struct Game;

void startSignal(Game& game);
