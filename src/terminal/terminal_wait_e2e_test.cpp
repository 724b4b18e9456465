// The real program's waits with their moment forced: a wait entered late, a resize in the gap
// before a wait, a clock faked by libfaketime, an Escape on its way at a flush, bells in a row,
// and a terminal that stops reading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "data/font.h"
#include "game/board.h"
#include "testing/encoding_fixture.h"
#include "testing/program_pane.h"
#include "testing/pty_program.h"
#include "testing/screen_text.h"
#include "testing/temp_dir.h"
#include "testing/vt_screen.h"

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A sanitized build must accept a library preloaded before its runtime.
std::string preloading(const std::string& settings) {
  return "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + shellWord(KLAVO_WAIT_SHIM) + " " +
         settings;
}

using LateWaitTest = ProgramPaneTest;

// Every wait of the program begins 1.2 s late, as after a preemption just before it: longer than
// any of its deadlines, so each deadline has passed before the wait begins. The start signal and
// the countdown still run.
TEST_F(LateWaitTest, WaitsEnteredLateStillEnd) {
  PaneSetup setup;
  setup.prefix = preloading("KLAVO_SHIM_DELAY=1.2");
  start("taro", setup);
  ASSERT_TRUE(waitForPane(tmux_, "GO !!!!", false, 20)) << capturePane(tmux_);
  ASSERT_TRUE(waitForPaneWithout(tmux_, "GO !!!!", 10)) << capturePane(tmux_);
  auto clockRows = [&] {
    std::vector<std::string> rows = captureLines(capturePane(tmux_));
    std::string digits;
    for (int row = 4; row < 9 && row < static_cast<int>(rows.size()); ++row) digits += rows[row];
    return digits;
  };
  std::string before = clockRows();
  sleepFor(4.5);
  EXPECT_NE(clockRows(), before) << capturePane(tmux_);
}

// A resize that lands after the program decided to wait and before the wait began, at the name
// prompt, where the wait has no deadline: the notice comes at once when the wait begins.
TEST_F(LateWaitTest, AResizeJustBeforeAWaitIsSeen) {
  PaneSetup setup;
  setup.prefix = preloading("KLAVO_SHIM_DELAY=2 KLAVO_SHIM_MARK=" + shellWord(path("waiting")));
  start("", setup);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(path("waiting")) && std::chrono::steady_clock::now() < deadline)
    sleepFor(0.005);
  ASSERT_TRUE(std::filesystem::exists(path("waiting")));
  resizeTmux(tmux_, 70, 20);
  EXPECT_TRUE(waitForPane(tmux_, "The terminal is too small: 70 x 20.", false, 4))
      << capturePane(tmux_);
}

using FakedClockTest = ProgramPaneTest;

// libfaketime with its defaults fakes the monotonic clock as well and scales every timeout: at
// four times the speed a game lasts a quarter of a minute.
TEST_F(FakedClockTest, AGameUnderAFourTimesFasterClockLastsAQuarterMinute) {
  if (!commandInstalled("faketime")) GTEST_SKIP() << "faketime is not installed";
  PaneSetup setup;
  setup.prefix = "ASAN_OPTIONS=verify_asan_link_order=0 faketime -f '+0 x4'";
  start("taro", setup);
  ASSERT_TRUE(waitForPane(tmux_, "GO !!!!", false, 10)) << capturePane(tmux_);
  ASSERT_TRUE(waitForPaneWithout(tmux_, "GO !!!!", 5)) << capturePane(tmux_);
  double began = steadySeconds();
  ASSERT_TRUE(waitForPane(tmux_, "Try again? (Y/N)", false, 40)) << capturePane(tmux_);
  double lasted = steadySeconds() - began;
  EXPECT_GT(lasted, 10);
  EXPECT_LT(lasted, 25);
  EXPECT_NE(capturePane(tmux_).find("GAME OVER!  SCORE:   0"), std::string::npos);
  typeText(tmux_, "n");
  EXPECT_EQ(exitStatus(), 0) << fileText("stderr");
}

// The program on a pseudo-terminal of the test's own, in a directory of its own.
class PtyTest : public EncodingTest {
 protected:
  void SetUp() override {
    EncodingTest::SetUp();
    dir_ = enterTempDir();
  }
  void TearDown() override {
    endPtyProgram(program_);
    leaveTempDir(dir_);
    EncodingTest::TearDown();
  }

  // The screen as the output up to offset end shows it.
  std::unique_ptr<VtScreen> screenAt(std::size_t end) {
    auto vt = std::make_unique<VtScreen>();
    startVtScreen(vt.get(), &encoding("UTF-8"));
    feedVt(*vt, std::string_view(program_.output).substr(0, end));
    return vt;
  }
  std::string rowText(const VtScreen& vt, int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column)
      text += static_cast<char>(vtCell(vt, row, column).ch);
    return text;
  }
  // The first arrival at which row 12 shows text at column 42, or after it shows it no more.
  std::size_t arrivalWhere(const std::string& text, bool shown, std::size_t from = 0) {
    for (const PtyArrival& arrival : program_.arrivals) {
      if (arrival.end <= from) continue;
      bool there = rowText(*screenAt(arrival.end), 12, 42, 41 + text.size()) == text;
      if (there == shown) return arrival.end;
    }
    return 0;
  }

  TempDir dir_;
  PtyProgram program_;
};

// The remaining time the big digits of vt show, read back by drawing every candidate on the
// screen model; -1 when they show none.
int shownTime(const VtScreen& vt) {
  static const std::vector<std::string> shapes = [] {
    DigitFont font;
    loadDigitFont(font);
    std::vector<std::string> drawn;
    for (int t = 0; t <= 70; ++t) {
      Screen screen;
      moveCursor(screen, 5, 31);
      drawBigNumber(screen, font, static_cast<float>(t));
      std::string shape;
      for (int row = 5; row <= 9; ++row)
        for (int column = 17; column <= 35; ++column)
          shape += charAt(screen, row, column) == ' ' ? ' ' : '#';
      drawn.push_back(shape);
    }
    return drawn;
  }();
  std::string shape;
  for (int row = 5; row <= 9; ++row)
    for (int column = 17; column <= 35; ++column)
      shape += vtCell(vt, row, column).ch == U' ' ? ' ' : '#';
  for (int t = 0; t < static_cast<int>(shapes.size()); ++t)
    if (shapes[t] == shape) return t;
  return -1;
}

// The three bells after "GO !!!!" reach the terminal apart, as each must to be heard, and the
// typing still begins a second after "GO !!!!".
TEST_F(PtyTest, BellsArriveApartAndTheTypingKeepsItsMoment) {
  ASSERT_TRUE(startPtyProgram(&program_, dir_.path, {"taro"}));
  ASSERT_TRUE(readPtyUntil(program_, "GO !!!", 10));
  ASSERT_TRUE(readPtyUntil(program_, "/min", 5));  // the first second of the game
  std::size_t shown = arrivalWhere("GO !!!!", true);
  std::size_t typing = arrivalWhere("GO !!!!", false, shown);
  ASSERT_GT(shown, 0u);
  ASSERT_GT(typing, 0u);
  double goAt = arrivalOf(program_, shown);
  EXPECT_NEAR(arrivalOf(program_, typing) - goAt, 1.0, 0.15);
  // The bells that came with "GO !!!!" or after it; the lamps' came a second apart before.
  std::vector<double> bells;
  for (std::size_t at = program_.output.find('\a'); at != std::string::npos;
       at = program_.output.find('\a', at + 1))
    if (arrivalOf(program_, at + 1) >= goAt - 0.1) bells.push_back(arrivalOf(program_, at + 1));
  ASSERT_GE(bells.size(), 3u);
  EXPECT_LT(bells[0] - goAt, 0.05);
  EXPECT_GT(bells[1] - bells[0], 0.15);
  EXPECT_GT(bells[2] - bells[1], 0.15);
}

// The instants at which the bells from offset from on reached the terminal.
std::vector<double> bellsFrom(const PtyProgram& program, std::size_t from) {
  std::vector<double> bells;
  for (std::size_t at = program.output.find('\a', from); at != std::string::npos;
       at = program.output.find('\a', at + 1))
    bells.push_back(arrivalOf(program, at + 1));
  return bells;
}

struct EndBellsCase {
  const char* name;
  std::vector<std::pair<double, std::string>> keys;  // seconds after the first, bytes
  // Where the game's end is seen: the first output that shows this on row 1; none, the moment
  // the last key was typed.
  const char* endShows;
};

class EndBellsTest : public PtyTest, public testing::WithParamInterface<EndBellsCase> {
 protected:
  // The least length of the output that shows text on row 1, or 0.
  std::size_t firstShowing(const std::string& text) {
    std::size_t low = 0, high = program_.output.size();
    if (rowText(*screenAt(high), 1, 1, 80).find(text) == std::string::npos) return 0;
    while (low + 1 < high) {
      std::size_t middle = (low + high) / 2;
      if (rowText(*screenAt(middle), 1, 1, 80).find(text) != std::string::npos)
        high = middle;
      else
        low = middle;
    }
    return high;
  }
};

// However many bells of misses wait or ring when a game ends, by an Escape or by its 27th miss,
// the end's three beeps all reach the terminal, each apart from the one before.
TEST_P(EndBellsTest, TheEndsThreeBeepsAllRing) {
  ASSERT_TRUE(startPtyProgram(&program_, dir_.path, {"taro"}));
  ASSERT_TRUE(readPtyUntil(program_, "GO !!!", 10));
  ASSERT_TRUE(readPtyUntil(program_, "/min", 5));  // the first second of the game
  double first = steadySeconds() + 0.3;
  double typed = first;
  for (const auto& [after, bytes] : GetParam().keys) {
    typed = first + after;
    readPtyUntil(program_, "\x01no such text", typed - steadySeconds());
    typeIntoPty(program_, bytes);
  }
  std::size_t before = program_.output.size();
  ASSERT_TRUE(readPtyUntil(program_, "Try again? (Y/N)", 5, before));
  std::vector<double> bells;
  if (GetParam().endShows != nullptr) {
    std::size_t end = firstShowing(GetParam().endShows);
    ASSERT_GT(end, 0u);
    bells = bellsFrom(program_, end);
  } else {
    for (double at : bellsFrom(program_, 0))
      if (at > typed) bells.push_back(at);
  }
  ASSERT_EQ(bells.size(), 3u);
  EXPECT_GT(bells[1] - bells[0], 0.15);
  EXPECT_GT(bells[2] - bells[1], 0.15);
  typeIntoPty(program_, "n");
  ASSERT_TRUE(waitForPtyExit(program_, 10));
  EXPECT_EQ(program_.status, 0);
}

std::vector<std::pair<double, std::string>> missesApart() {
  // The 27th comes sooner, so that the game ends between two of the misses' bells, not on one.
  std::vector<std::pair<double, std::string>> keys;
  for (int miss = 0; miss < 26; ++miss) keys.push_back({0.1 * miss, "#"});
  keys.push_back({2.55, "#"});
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndBellsTest,
    testing::Values(EndBellsCase{"AMissTypedWithTheEscape", {{0, "#\x1b"}}, "MISS:   1"},
                    EndBellsCase{"AMiss50msBeforeTheEscape", {{0, "#"}, {0.05, "\x1b"}}, nullptr},
                    EndBellsCase{"ThreeMissesThenTheEscape", {{0, "###"}, {0.3, "\x1b"}}, nullptr},
                    EndBellsCase{
                        "TwentySevenMissesAtOnce", {{0, std::string(27, '#')}}, "MISS:  27"},
                    EndBellsCase{"TwentySevenMissesATenthApart", missesApart(), "MISS:  27"}),
    [](const testing::TestParamInfo<EndBellsCase>& info) { return std::string(info.param.name); });

struct CountdownCase {
  const char* name;
  const char* speed;  // libfaketime's, or none: the clock as it is
  int downTo;         // the last second looked at
  double lasts;       // seconds from 59 to it on the test's clock
  double within;
};

class CountdownTest : public PtyTest, public testing::WithParamInterface<CountdownCase> {};

// Every wait is true on the program's clock, a faster one too: each second of the countdown
// reaches the terminal, once and in order, as the clock gives them.
TEST_P(CountdownTest, EverySecondReachesTheTerminalInOrder) {
  const CountdownCase& c = GetParam();
  std::vector<std::string> wrapper;
  if (c.speed != nullptr) {
    if (!commandInstalled("faketime")) GTEST_SKIP() << "faketime is not installed";
    wrapper = {"faketime", "-f", std::string("+0 ") + c.speed};
  }
  ASSERT_TRUE(startPtyProgram(&program_, dir_.path, {"taro"},
                              {"ASAN_OPTIONS=verify_asan_link_order=0"}, wrapper));
  ASSERT_TRUE(readPtyUntil(program_, "GO !!!", 20));
  std::vector<std::pair<int, double>> shown;  // each new time shown, when it arrived
  std::size_t looked = 0;
  double deadline = steadySeconds() + 40;
  while ((shown.empty() || shown.back().first != c.downTo) && steadySeconds() < deadline) {
    readPtyUntil(program_, "\x01no such text", 0.02);
    for (; looked < program_.arrivals.size(); ++looked) {
      int t = shownTime(*screenAt(program_.arrivals[looked].end));
      if (t >= 0 && (shown.empty() || shown.back().first != t))
        shown.push_back({t, program_.arrivals[looked].at});
    }
  }
  std::string seen;
  for (const auto& [t, at] : shown) seen += std::to_string(t) + " ";
  ASSERT_EQ(static_cast<int>(shown.size()), 61 - c.downTo) << seen;
  for (int i = 0; i <= 60 - c.downTo; ++i) ASSERT_EQ(shown[i].first, 60 - i) << seen;
  EXPECT_NEAR(shown.back().second - shown[1].second, c.lasts, c.within) << seen;
}

INSTANTIATE_TEST_SUITE_P(Clocks, CountdownTest,
                         testing::Values(CountdownCase{"FourTimesFaster", "x4", 0, 14.75, 3.0},
                                         CountdownCase{"AsItIs", nullptr, 56, 3.0, 0.3}),
                         [](const testing::TestParamInfo<CountdownCase>& info) {
                           return std::string(info.param.name);
                         });

// The FIFO a paused write of the program talks through (see wait_shim.cpp).
struct Pause {
  std::string fifo;
};

Pause makePause(const std::string& dir) {
  Pause pause{dir + "/pause"};
  mkfifo(pause.fifo.c_str(), 0600);
  return pause;
}

// Until the program's write has paused; reads the terminal meanwhile.
bool waitForPause(PtyProgram& program, const Pause& pause, double timeout) {
  int fd = open(pause.fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  double deadline = steadySeconds() + timeout;
  std::string said;
  while (said.find("paused") == std::string::npos && steadySeconds() < deadline) {
    char bytes[16];
    ssize_t count = read(fd, bytes, sizeof bytes);
    if (count > 0) said.append(bytes, static_cast<std::size_t>(count));
    readPtyUntil(program, "\x01no such text", 0.005);
  }
  close(fd);
  return said.find("paused") != std::string::npos;
}

void resume(const Pause& pause) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 2000; ++tries) {
    fd = open(pause.fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) sleepFor(0.001);
  }
  if (fd >= 0) close(fd);
}

struct FlushCase {
  const char* name;
  const char* pauseAt;  // the text of the frame just before the flush
  double age;           // how long the Escape has waited in the terminal at the flush
};

class FlushTest : public PtyTest, public testing::WithParamInterface<FlushCase> {};

// The Escape is typed while the frame before the flush is on its way, as a player may type it a
// few milliseconds before "GO !!!!" or the question: still unfinished then, it must go with the
// flush and neither end the game nor answer the question.
TEST_P(FlushTest, AnEscapeTypedJustBeforeAFlushGoesWithIt) {
  Pause pause = makePause(dir_.path);
  std::string age = std::to_string(GetParam().age);
  ASSERT_TRUE(startPtyProgram(&program_, dir_.path, {"taro"},
                              {"ASAN_OPTIONS=verify_asan_link_order=0",
                               std::string("LD_PRELOAD=") + KLAVO_WAIT_SHIM,
                               std::string("KLAVO_SHIM_PAUSE_AT=") + GetParam().pauseAt,
                               "KLAVO_SHIM_PAUSE_FIFO=" + pause.fifo,
                               "KLAVO_SHIM_PAUSE_AFTER=" + age}));
  bool atGo = std::string(GetParam().pauseAt) == "GO !!!";
  if (!atGo) {
    ASSERT_TRUE(readPtyUntil(program_, "GO !!!", 10));
    sleepFor(1.2);
    typeIntoPty(program_, "\x1b");  // ends the game: the question follows
  }
  ASSERT_TRUE(waitForPause(program_, pause, 10));
  typeIntoPty(program_, "\x1b");
  resume(pause);
  if (atGo) {
    // The game goes on, and ends only with the Escape typed now.
    ASSERT_TRUE(readPtyUntil(program_, "/min", 5));
    EXPECT_EQ(program_.output.find("GAME OVER"), std::string::npos);
    typeIntoPty(program_, "\x1b");
    ASSERT_TRUE(readPtyUntil(program_, "Try again? (Y/N)", 5));
    typeIntoPty(program_, "n");
  } else {
    // The question waits for its answer: yes plays again.
    sleepFor(0.3);
    std::size_t asked = program_.output.size();
    typeIntoPty(program_, "y");
    EXPECT_TRUE(readPtyUntil(program_, "READY !", 5, asked));
    typeIntoPty(program_, "\x03");
  }
  ASSERT_TRUE(waitForPtyExit(program_, 10));
}

INSTANTIATE_TEST_SUITE_P(Moments, FlushTest,
                         testing::Values(FlushCase{"BeforeGo5ms", "GO !!!", 0.005},
                                         FlushCase{"BeforeGo20ms", "GO !!!", 0.020},
                                         FlushCase{"BeforeTheQuestion5ms", "Try again?", 0.005},
                                         FlushCase{"BeforeTheQuestion20ms", "Try again?", 0.020}),
                         [](const testing::TestParamInfo<FlushCase>& info) {
                           return std::string(info.param.name);
                         });

struct EndCase {
  const char* name;
  int signalNumber;  // 0: Ctrl-C typed
  int status;
};

class StuckTerminalTest : public PtyTest, public testing::WithParamInterface<EndCase> {};

// The terminal stops taking output in the middle of a game (Ctrl-S on a real terminal, or nobody
// reading a pseudo-terminal): the program's writes find no room. Told to end, it still ends at
// once and gives the modes back; what it could not write is lost.
TEST_P(StuckTerminalTest, EndsAtOnceWhenItsTerminalTakesNoOutput) {
  ASSERT_TRUE(startPtyProgram(&program_, dir_.path, {"taro"}));
  ASSERT_TRUE(readPtyUntil(program_, "GO !!!", 10));
  ASSERT_TRUE(readPtyUntil(program_, "/min", 5));
  stopPtyOutput(program_, true);
  // Enough frames to fill what the terminal can hold.
  for (int key = 0; key < 400; ++key) typeIntoPty(program_, "x");
  sleepFor(1.5);
  double asked = steadySeconds();
  if (GetParam().signalNumber != 0)
    kill(program_.pid, GetParam().signalNumber);
  else
    typeIntoPty(program_, "\x03");
  bool ended = waitForPtyExit(program_, 1.0);
  double took = steadySeconds() - asked;
  stopPtyOutput(program_, false);
  ASSERT_TRUE(ended) << "still running";
  EXPECT_LT(took, 1.0);
  EXPECT_EQ(program_.status, GetParam().status);
  termios modes{};
  ASSERT_EQ(tcgetattr(program_.slave, &modes), 0);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_EQ(fcntl(program_.slave, F_GETFL) & O_NONBLOCK, 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, StuckTerminalTest,
                         testing::Values(EndCase{"Terminate", SIGTERM, 128 + SIGTERM},
                                         EndCase{"HangUp", SIGHUP, 128 + SIGHUP},
                                         EndCase{"CtrlC", 0, 130}),
                         [](const testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
