/*
 * Sets up a repeatable game for tests, with a temporary directory, a fake console at a fixed time
 * and a fixed random seed. The Game points at the fixture's own screen, font, pool, random
 * generator and registry, so a change to one of those is seen by the game. A test may swap the
 * pool, then starts the game and reads the screen back as text.
 */
#include "testing/game_fixture.h"

#include <cstring>

#include "console/clock.h"
#include "game/board.h"
#include "game/gameover.h"
#include "game/gamestate.h"
#include "game/startlamps.h"
#include "game/typing.h"
#include "testing/fake_terminal.h"

void GameFixture::SetUp() {
  dir = enterTempDir();
  // A tenth past 10:00:00, so that the first wait of the start signal is a short one.
  resetFakeConsole(36000.1, "1996-07-31");
  resetScreen(screen);
  loadDigitFont(font);
  loadItemPool(pool);
  seedRandom(random, 12345);
  registry = Registry();
  // Set after the registry is made afresh, which would drop the pointer.
  registry.records = &records;
  std::memcpy(registry.current.name, "TESTER  ", 8);
  game = Game{&screen, &font, &pool, &random, &registry, GameState()};
}

void GameFixture::TearDown() {
  leaveTempDir(dir);
}

// Each entry becomes the item padded with blanks, so whichever is drawn gives the same text. The
// item must fit in kItemWidth bytes, and the swap belongs before startGame, which resets the state
// from game.pool.
void GameFixture::useSingleItemPool(const std::string& item) {
  singlePool.itemCount = pool.itemCount;
  singlePool.digitCount = pool.digitCount;
  singlePool.entries.assign(std::size_t(singlePool.itemCount) * kItemWidth, ' ');
  for (int entry = 0; entry < singlePool.itemCount; ++entry)
    std::memcpy(&singlePool.entries[std::size_t(entry) * kItemWidth], item.data(), item.size());
  game.pool = &singlePool;
}

void GameFixture::startGame() {
  std::string err;
  // A failed ASSERT leaves only this function; the calling test runs on unless it checks.
  ASSERT_TRUE(startGameRecord(registry, dateText(), &err)) << err;
  resetGameState(game.state, *game.pool);
  drawGameScreen(game, kTestPlayerLine);
  startSignal(game);
}

bool GameFixture::answerGameOver() {
  bool again = false;
  std::string err;
  EXPECT_TRUE(gameOver(game, &again, &err)) << err;
  return again;
}

std::vector<std::string> GameFixture::linesAhead(int count) const {
  Random copy = *game.random;
  Game probe = game;
  // Without its own generator the probe would advance the game's and change the lines to come.
  probe.random = &copy;
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    buildLine(probe);
    lines.push_back(probe.state.typingLine);
  }
  return lines;
}

namespace {
std::string cutRight(std::string row, char blank) {
  // In a row of blanks nothing is found, and npos + 1 wraps to 0, so the whole row is erased.
  row.erase(row.find_last_not_of(blank) + 1);
  return row;
}
}  // namespace

std::string screenText(const Screen& screen, int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row) text += cutRight(rowText(screen, row), ' ') + "\n";
  return text;
}

std::string screenColours(const Screen& screen, int first, int last) {
  static const char kCodes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string codes;
    // The mask keeps the index within the 32 codes: 10 gives A, and 39 gives 7.
    for (int column = 1; column <= kScreenColumns; ++column)
      codes += kCodes[colourAt(screen, row, column) & 31];
    text += cutRight(codes, '7') + "\n";
  }
  return text;
}

std::string screenText(const Screen& screen) {
  return screenText(screen, 1, kScreenRows);
}
std::string screenColours(const Screen& screen) {
  return screenColours(screen, 1, kScreenRows);
}
