// A whole game on the screen model over the scripted console: the built-in data, a fixed seed, a
// registry in a fresh temporary directory, and the screen as text and colour rows for golden
// comparisons.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "data/font.h"
#include "data/items.h"
#include "data/random.h"
#include "game/game.h"
#include "records/records.h"
#include "records/registry.h"
#include "testing/fake_disk.h"
#include "testing/screen_text.h"
#include "testing/temp_dir.h"

// 27 characters, as sign-in builds it.
inline constexpr char kTestPlayerLine[] = " TESTER   since 1996-07-01 ";

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A pool whose every entry is item: every line it gives is known without the generator.
  void useSingleItemPool(const std::string& item);

  // What the run control does for a game up to the typing phase: the registry's game start,
  // the reset, the game screen and the start signal.
  void startGame();
  // The game's end, its record written; whether the player answered yes.
  bool answerGameOver();
  // Clock reading at the given offset from the start time.
  double afterStart(double seconds) const { return double(game.state.startTime) + seconds; }
  // The lines the next buildLine calls give at the present pool size, from a copy of the
  // generator.
  std::vector<std::string> linesAhead(int count) const;
  std::string nextLine() const { return linesAhead(1)[0]; }

  TempDir dir;
  Screen screen;
  DigitFont font;
  ItemPool pool;
  ItemPool singlePool;
  Random random;
  FakeDisk disk;
  Records records{&disk};
  Registry registry;
  Game game{};
};

// Rows 1-25 with trailing blanks cut, one per line.
std::string screenText(const Screen& screen);
// The colour codes 0-31 as 0-9 and A-V, one character a cell, rows with trailing 7s cut.
std::string screenColours(const Screen& screen);
// Rows first..last of both.
std::string screenText(const Screen& screen, int first, int last);
std::string screenColours(const Screen& screen, int first, int last);
