#include "console/curses_present.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "console/curses_colour.h"
#include "console/curses_text.h"

// The presenter drawing into a curses window of a terminal that goes nowhere.
class CursesPresentTest : public testing::Test {
 protected:
  void SetUp() override {
    locale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    output_ = std::fopen("/dev/null", "w");
    input_ = std::fopen("/dev/null", "r");
    screen_ = newterm("xterm", output_, input_);
    ASSERT_NE(screen_, nullptr);
    set_term(screen_);
    resize_term(kScreenRows, kScreenColumns);
    ASSERT_EQ(start_color(), OK);
    setupColourPairs(use_default_colors() == OK);
    presenter_.hasColours = true;
    resetScreen(model_);
  }

  void TearDown() override {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    std::fclose(output_);
    std::fclose(input_);
    std::setlocale(LC_CTYPE, locale_.c_str());
  }

  void write(int row, int column, int colour, const std::string& bytes) {
    moveCursor(model_, row, column);
    selectColour(model_, colour);
    writeText(model_, bytes);
  }

  // What curses holds at a 1-based cell.
  struct Shown {
    wchar_t ch;
    attr_t attrs;
    short foreground, background;
  };
  Shown shownAt(int row, int column) {
    cchar_t cc;
    mvwin_wch(stdscr, row - 1, column - 1, &cc);
    wchar_t text[CCHARW_MAX + 1];
    attr_t attrs;
    short pair;
    getcchar(&cc, text, &attrs, &pair, nullptr);
    short foreground = 0, background = 0;
    pair_content(pair, &foreground, &background);
    return {text[0], attrs & (A_BLINK | A_REVERSE), foreground, background};
  }

  std::string locale_;
  FILE* output_ = nullptr;
  FILE* input_ = nullptr;
  SCREEN* screen_ = nullptr;
  Presenter presenter_;
  Screen model_;
};

TEST_F(CursesPresentTest, CellsShowInTheirColours) {
  write(1, 1, 6, "Y");
  write(1, 2, 11, "C");
  write(1, 3, 20, "!");
  write(1, 4, 7, "w");
  presentCells(presenter_, model_, stdscr);
  Shown yellow = shownAt(1, 1), reverseCyan = shownAt(1, 2), blinkRed = shownAt(1, 3),
        white = shownAt(1, 4);
  EXPECT_EQ(yellow.ch, L'Y');
  EXPECT_EQ(yellow.foreground, COLOR_YELLOW);
  EXPECT_EQ(yellow.background, kDefaultColour);
  EXPECT_EQ(reverseCyan.foreground, COLOR_BLACK);
  EXPECT_EQ(reverseCyan.background, COLOR_CYAN);
  EXPECT_EQ(blinkRed.foreground, COLOR_RED);
  EXPECT_EQ(blinkRed.attrs, attr_t(A_BLINK));
  EXPECT_EQ(white.foreground, kDefaultColour);
  EXPECT_EQ(white.attrs, attr_t(A_NORMAL));
}

TEST_F(CursesPresentTest, BlanksTakeTheLookAroundThem) {
  write(2, 1, 23, "OK? (Y/N)");  // the blank blinks with its neighbours: no attribute change
  write(3, 1, 4, "A");
  write(3, 2, 7, " ");
  write(3, 3, 4, "B");  // a blank between two reds is red
  write(3, 4, 6, "  ");
  write(3, 6, 2, "C");  // between red and green, plain
  write(3, 7, 2, "   ");  // trailing, plain
  write(4, 1, 12, " ");   // reversed, filled
  presentCells(presenter_, model_, stdscr);
  EXPECT_EQ(shownAt(2, 4).attrs, attr_t(A_BLINK));
  EXPECT_EQ(shownAt(3, 2).foreground, COLOR_RED);
  EXPECT_EQ(shownAt(3, 4).foreground, kDefaultColour);
  EXPECT_EQ(shownAt(3, 8).foreground, kDefaultColour);
  EXPECT_EQ(shownAt(4, 1).background, COLOR_RED);
}

TEST_F(CursesPresentTest, DoubleByteCharacterAndLampsKeepTheirColumns) {
  write(12, 33, 4, "\xed \xec ");
  write(12, 37, 2, "\x82\xa0x");
  presentCells(presenter_, model_, stdscr);
  EXPECT_EQ(shownAt(12, 33).ch, kUnlitLampGlyph);
  EXPECT_EQ(shownAt(12, 35).ch, kLitLampGlyph);
  EXPECT_EQ(shownAt(12, 37).ch, L'あ');
  EXPECT_EQ(shownAt(12, 39).ch, L'x');
}

TEST_F(CursesPresentTest, OnlyChangedCellsAreHandedOver) {
  write(3, 1, 7, "abc");
  presentCells(presenter_, model_, stdscr);
  // Scribble on curses' copy: a present that hands over only changes leaves it alone.
  mvwaddch(stdscr, 2, 0, 'Z');
  write(3, 3, 7, "C");
  presentCells(presenter_, model_, stdscr);
  EXPECT_EQ(shownAt(3, 1).ch, L'Z');
  EXPECT_EQ(shownAt(3, 3).ch, L'C');
  // A double-byte character replaced by two narrow ones: both cells are drawn again.
  write(3, 5, 7, "\x82\xa0");
  presentCells(presenter_, model_, stdscr);
  write(3, 5, 7, "p");
  presentCells(presenter_, model_, stdscr);
  EXPECT_EQ(shownAt(3, 5).ch, L'p');
  EXPECT_EQ(shownAt(3, 6).ch, L'?');  // the trail byte 0xA0 alone
  presenter_.repaint = true;
  presentCells(presenter_, model_, stdscr);
  EXPECT_EQ(shownAt(3, 1).ch, L'a');
}

TEST_F(CursesPresentTest, CursorGoesWhereTheModelHasIt) {
  write(13, 79, 7, "ab");  // the cursor waits past column 80
  presentCells(presenter_, model_, stdscr);
  EXPECT_EQ(getcury(stdscr), 12);
  EXPECT_EQ(getcurx(stdscr), 79);
}

TEST(CursesPresentRowsTest, VisibleRowsEndAtTheLastShownCell) {
  Screen screen;
  resetScreen(screen);
  EXPECT_EQ(visibleRows(screen.cells), 0);
  moveCursor(screen, 4, 10);
  selectColour(screen, 4);
  writeText(screen, "   ");  // blanks in a colour show nothing
  EXPECT_EQ(visibleRows(screen.cells), 0);
  selectColour(screen, 12);
  writeText(screen, " ");  // a reversed blank is a filled cell
  EXPECT_EQ(visibleRows(screen.cells), 4);
}

// Each write() to a packet socket arrives as one message, so the messages count the writes.
TEST(CursesOutputTest, AFrameLeavesInOneWrite) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  std::string locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  FILE* output = fdopen(ends[0], "w");
  FILE* input = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm("xterm", output, input);
  ASSERT_NE(screen, nullptr);
  set_term(screen);
  resize_term(kScreenRows, kScreenColumns);
  settleCursesOutput();
  wrefresh(stdscr);
  auto writes = [&] {
    int count = 0;
    char buffer[8192];
    while (recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++count;
    return count;
  };
  writes();
  // Changes far apart, as a keystroke makes them: each needs a cursor move of its own.
  mvwaddstr(stdscr, 0, 40, "1");
  mvwaddstr(stdscr, 6, 62, "#");
  mvwaddstr(stdscr, 12, 3, "A_");
  mvwaddstr(stdscr, 23, 10, "A");
  wmove(stdscr, 0, 53);
  wrefresh(stdscr);
  EXPECT_EQ(writes(), 1);
  endwin();
  delscreen(screen);
  std::fclose(output);
  std::fclose(input);
  close(ends[1]);
  std::setlocale(LC_CTYPE, locale.c_str());
}
