// A game on the screen model over the scripted console, set up as the game tests do, for the
// benchmarks of the typing pass, the clock step and the presenter.
#pragma once

#include "console/screen.h"
#include "data/font.h"
#include "data/items.h"
#include "data/random.h"
#include "game/game.h"
#include "records/disk.h"
#include "records/records.h"
#include "records/registry.h"
#include "testing/temp_dir.h"

struct BenchGame {
  TempDir dir;  // the registry of the one player lives here
  Screen screen;
  DigitFont font;
  ItemPool pool;
  Random random;
  RealDisk disk;
  Records records{&disk};
  Registry registry;
  Game game{};
};

// The run control's game start up to the first pass: record, reset, game screen, start signal,
// phase start, and a first pass that shows the first line.
void startBenchGame(BenchGame& bench);
void endBenchGame(BenchGame& bench);

// The character the typing line expects next.
char expectedKey(const BenchGame& bench);
