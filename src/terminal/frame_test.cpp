#include "terminal/frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "console/screen.h"
#include "terminal/termstrings.h"
#include "testing/encoding_fixture.h"
#include "testing/vt_screen.h"

namespace {

enum class Table { xterm, xtermWithoutDefaultColours, vt100 };

const char* nameOf(Table table) {
  return table == Table::xterm ? "xterm" : table == Table::vt100 ? "vt100" : "xterm, no op";
}

// The model's colour code as each test terminal should show it, worked out apart from the
// writer: ANSI numbers, reverse video as black on the colour where there are colours.
VtCell lookOf(Table table, int code) {
  // The two numberings swap the bits for 1 and 4, so 1 becomes 4, 3 becomes 6, and 2, 5 and 7
  // stay. Code 12 is 8 + 4: black on ANSI colour 1. Code 7 keeps the terminal's own foreground,
  // which is why it is left out below.
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  VtCell cell;
  cell.blink = (code & 16) != 0;
  if (table == Table::vt100) {
    cell.reverse = (code & 8) != 0;
    return cell;
  }
  if (code & 8) {
    cell.foreground = 0;
    cell.background = kAnsi[code & 7];
  } else if ((code & 7) != 7) {
    cell.foreground = kAnsi[code & 7];
  }
  return cell;
}

class FrameTest : public EncodingTest {
 protected:
  void SetUp() override {
    EncodingTest::SetUp();
    use(Table::xterm, "UTF-8");
    resetScreen(model_);
  }

  // Replaces strings, writer and terminal together: the writer keeps a pointer to its strings, and
  // its record of the screen fits only the terminal it has written to. model_ is left as it was,
  // so a test that wants an empty screen resets it.
  void use(Table table, const std::string& codeset, int rows = 25, int columns = 80,
           bool wrapsAtOnce = false) {
    table_ = table;
    strings_ = std::make_unique<TermStrings>();
    if (table == Table::vt100)
      vt100LikeStrings(strings_.get());
    else
      xtermLikeStrings(strings_.get(), table == Table::xterm);
    // Set before the writer and the terminal start, since startVt reads it. With more rows than
    // the model has, the model's bottom-right cell is not the terminal's last, and writing it
    // scrolls nothing.
    strings_->lastCellScrolls = wrapsAtOnce && rows == kScreenRows;
    writer_ = std::make_unique<FrameWriter>();
    startFrameWriter(writer_.get(), strings_.get(), &encoding(codeset));
    startVt(&vt_, codeset, rows, columns);
  }

  void startVt(VtScreen* vt, const std::string& codeset, int rows = 25, int columns = 80) {
    startVtScreen(vt, &encoding(codeset), rows, columns);
    vt->waitsToWrap = !strings_->lastCellScrolls;
    if (table_ == Table::xtermWithoutDefaultColours) {
      vt->ownForeground = 7;  // no way back to its own colours: colour 7 is white on black
      vt->ownBackground = 0;
    }
  }

  // Also returns the bytes, for the tests that judge their content or expect none.
  std::string frame(const Screen& screen) {
    std::string out;
    composeFrame(*writer_, screen, &out);
    feedVt(vt_, out);
    return out;
  }

  void write(int row, int column, int colour, const std::string& bytes) {
    moveCursor(model_, row, column);
    selectColour(model_, colour);
    writeText(model_, bytes);
  }

  // Every cell of vt shows what the same screen drawn afresh shows, and every single-byte ASCII
  // cell its character in the look its code asks for.
  void expectShows(const Screen& screen, const VtScreen& vt, const std::string& what) {
    VtScreen fresh;
    startVt(&fresh, "UTF-8", vt.rows, vt.columns);
    // Replaces the UTF-8 it was started with, so that both terminals read bytes in the codeset
    // under test.
    fresh.encoding = vt.encoding;
    auto writer = std::make_unique<FrameWriter>();
    startFrameWriter(writer.get(), strings_.get(), vt.encoding);
    std::string out;
    composeRepaint(*writer, screen, &out);
    feedVt(fresh, out);
    // The message is evaluated only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(vt.faults.empty()) << what << ": " << vt.faults.front();
    EXPECT_TRUE(fresh.faults.empty()) << what << ": " << fresh.faults.front();
    // Three reports for a screen are enough; one misplaced move can spoil hundreds of cells.
    int mismatches = 0;
    for (int y = 1; y <= vt.rows && mismatches < 3; ++y) {
      for (int x = 1; x <= vt.columns && mismatches < 3; ++x) {
        VtSight got = vtSight(vt, vtCell(vt, y, x)), want = vtSight(fresh, vtCell(fresh, y, x));
        if (y <= kScreenRows && x <= kScreenColumns) {
          const Cell& cell = screen.cells[y - 1][x - 1];
          // A character after a byte of 0x80 or more may be the second half of a pair, so its cell
          // is left to the comparison with the fresh terminal.
          bool ascii =
              cell.ch > ' ' && cell.ch < 0x7F && (x == 1 || screen.cells[y - 1][x - 2].ch < 0x80);
          // A terminal that would scroll for it never gets the bottom-right cell.
          if (strings_->lastCellScrolls && y == kScreenRows && x == kScreenColumns) ascii = false;
          if (ascii) {
            VtCell look = lookOf(table_, cell.colour);
            look.ch = cell.ch;
            // Puts the independently derived look in place of what the fresh terminal shows.
            // Without this, a mistake that both writers make alike would pass.
            want = vtSight(fresh, look);
          }
        }
        if (!(got == want)) {
          ++mismatches;
          ADD_FAILURE() << what << ": row " << y << ", column " << x << " shows " << describe(got)
                        << ", not " << describe(want);
        }
      }
    }
  }

  Table table_ = Table::xterm;
  std::unique_ptr<TermStrings> strings_;
  std::unique_ptr<FrameWriter> writer_;
  VtScreen vt_;
  Screen model_;
};

// A screen of the kinds of cells the game has: runs of text in its colours, lamps, Shift-JIS
// pairs and the bytes around them, blanks filled and not.
void randomCells(std::mt19937& random, Screen* screen) {
  // Both tables hold one-byte entries, so sizeof gives their number, and an entry listed more than
  // once is drawn more often. Bytes are picked one by one, so pairs also come out broken, cut by a
  // change of colour or by the end of the row.
  static const unsigned char kBytes[] = {'A',  'b',  '7',  '_',  ' ',  ' ',  ' ',
                                         0xEC, 0xED, 0x82, 0xA0, 0x88, 0x9F, 0x81,
                                         0x98, 0x40, 0x83, 0xBF, 0xB1, 0x80, 0xFF};
  static const uint8_t kColours[] = {7, 7, 4, 2, 6, 11, 15, 13, 20, 23, 28, 0, 8, 14};
  resetScreen(*screen);
  for (auto& row : screen->cells) {
    // About one row in three stays empty, which gives the writer rows to clear when the screen
    // before had text there.
    if (random() % 3 == 0) continue;
    for (int x = 0; x < kScreenColumns;) {
      int run = 1 + random() % 12;
      uint8_t colour = kColours[random() % sizeof kColours];
      for (; run > 0 && x < kScreenColumns; --run, ++x)
        row[x] = {kBytes[random() % sizeof kBytes], colour};
    }
  }
  screen->row = 1 + random() % kScreenRows;
  // Reaches 81, the model's position past the last column, which the writer has to bring back to
  // 80.
  screen->column = 1 + random() % (kScreenColumns + 1);
  screen->cursorVisible = random() % 2 == 0;
}

// A few cells of screen changed, as a keystroke changes them.
void changeFew(std::mt19937& random, Screen* screen) {
  for (int n = 1 + random() % 6; n > 0; --n) {
    Cell& cell = screen->cells[random() % kScreenRows][random() % kScreenColumns];
    cell.ch = "x_ \x82\xa0#"[random() % 6];
    cell.colour = random() % 32;
  }
  screen->row = 1 + random() % kScreenRows;
}

}  // namespace

// Code n stands in column n + 1, as letters in row 3 and blanks in row 4: the cell array counts
// from 0 and vtCell from 1.
TEST_F(FrameTest, CodesShowTheirLooksOnEveryTerminal) {
  for (Table table : {Table::xterm, Table::xtermWithoutDefaultColours, Table::vt100}) {
    use(table, "UTF-8");
    resetScreen(model_);
    for (int code = 0; code < 32; ++code) {
      model_.cells[2][code] = {'X', static_cast<uint8_t>(code)};
      model_.cells[3][code] = {' ', static_cast<uint8_t>(code)};  // a reversed blank fills
    }
    frame(model_);
    ASSERT_TRUE(vt_.faults.empty()) << vt_.faults.front();
    for (int code = 0; code < 32; ++code) {
      VtCell want = lookOf(table, code);
      want.ch = U'X';
      EXPECT_EQ(vtSight(vt_, vtCell(vt_, 3, code + 1)), vtSight(vt_, want))
          << nameOf(table) << ", code " << code;
      want.ch = U' ';
      EXPECT_EQ(vtSight(vt_, vtCell(vt_, 4, code + 1)), vtSight(vt_, want))
          << nameOf(table) << ", blank in code " << code;
    }
  }
}

TEST_F(FrameTest, AnyScreenDrawnOverAnyOtherShowsIt) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(16);
  const struct {
    Table table;
    const char* codeset;
    int rows, columns;
    bool wrapsAtOnce;
  } terminals[] = {
      {Table::xterm, "UTF-8", 25, 80, false},
      {Table::xterm, "EUC-JP", 25, 80, false},
      {Table::xterm, "UTF-8", 30, 100, false},
      {Table::xtermWithoutDefaultColours, "UTF-8", 25, 80, false},
      {Table::vt100, "ISO-8859-1", 25, 80, false},
      {Table::vt100, "ANSI_X3.4-1968", 25, 80, true},
  };
  for (const auto& terminal : terminals) {
    use(terminal.table, terminal.codeset, terminal.rows, terminal.columns, terminal.wrapsAtOnce);
    Screen screen;
    for (int round = 0; round < 40; ++round) {
      // The terminal is not cleared between rounds, so each screen is drawn over the one before.
      // The comparison comes after four frames, and an error in the writer's record made by an
      // earlier one can still surface.
      randomCells(random, &screen);
      frame(screen);
      for (int step = 0; step < 3; ++step) {
        changeFew(random, &screen);
        frame(screen);
      }
      std::string what = std::string(nameOf(terminal.table)) + " in " + terminal.codeset +
                         ", round " + std::to_string(round);
      expectShows(screen, vt_, what);
      // A scroll would shift the whole picture; the last terminal in the table is the one that
      // would scroll for a glyph in its bottom-right cell.
      EXPECT_EQ(vt_.scrolls, 0) << what;
      // With the cursor hidden the writer leaves it after the last cell drawn, so its place means
      // nothing. A terminal without a string to hide it always gets the move.
      if (screen.cursorVisible || strings_->hideCursor.empty()) {
        EXPECT_EQ(vt_.row + 1, screen.row) << what;
        EXPECT_EQ(vt_.column + 1, std::min(screen.column, kScreenColumns)) << what;
      }
      if (HasFailure()) return;
    }
  }
}

// Cleared cells show the terminal's own background, which a terminal that cannot return to its
// own colours may have in white: every blank is drawn black there, one drawn over a glyph and
// one cleared alike.
TEST_F(FrameTest, WithoutAWayBackToItsOwnColoursEveryBlankIsBlack) {
  use(Table::xtermWithoutDefaultColours, "UTF-8");
  vt_.ownForeground = 0;
  vt_.ownBackground = 7;
  write(1, 1, 0, "IF:R");
  frame(model_);
  write(1, 3, 19, " ");
  frame(model_);
  ASSERT_TRUE(vt_.faults.empty()) << vt_.faults.front();
  VtCell black;
  black.background = 0;
  for (int x : {3, 10})
    for (int y : {1, 25})
      EXPECT_EQ(vtSight(vt_, vtCell(vt_, y, x)), vtSight(vt_, black))
          << "row " << y << ", column " << x;
}

TEST_F(FrameTest, AKeystrokeRewritesOnlyTheCellsItChanged) {
  write(1, 1, 15, std::string(80, ' '));
  write(1, 30, 15, "HIT    0  MISS    0");
  write(12, 3, 2, "WORD 4711 TYPE");
  write(13, 3, 7, "_");
  write(24, 10, 1, "|");
  model_.cursorVisible = false;
  frame(model_);
  // The echo, the marker, a chart block and a count: four places apart.
  write(13, 3, 7, "W_");
  // Colour 11 is 8 + 3, so this blank is filled and has to be drawn; in colour 3 it would show
  // nothing and the count below would be one less.
  write(22, 40, 11, " ");
  write(1, 38, 15, "1");
  int before = vt_.charactersWritten;
  std::string out = frame(model_);
  // The four are W, the marker now in column 4, the block and the 1. Everything else in those rows
  // must stay unsent.
  EXPECT_EQ(vt_.charactersWritten - before, 4) << out;
  expectShows(model_, vt_, "after a keystroke");
  EXPECT_EQ(frame(model_), "") << "a frame without changes";
}

TEST_F(FrameTest, BlanksCostNoChangeOfLook) {
  write(2, 1, 23, "OK? (Y/N)");
  write(3, 1, 4, "A");
  write(3, 2, 7, " ");
  write(3, 3, 4, "B");
  write(3, 4, 6, "  ");
  write(3, 6, 2, "C");
  std::string out = frame(model_);
  // A blank that shows nothing goes out in whatever look is set, blinking white or red alike.
  EXPECT_NE(out.find("\x1b[5mOK? (Y/N)"), std::string::npos) << out;
  // Colour 4 is ANSI 1, hence 31, and colour 2 is 32. The blanks already match the cleared screen,
  // but writing them is shorter than moving the cursor past them, and they add no code although
  // theirs are 7 and 6.
  EXPECT_NE(out.find("\x1b[31mA B  \x1b[32mC"), std::string::npos) << out;
  expectShows(model_, vt_, "blanks between glyphs");
}

TEST_F(FrameTest, DoubleByteCharactersCoverTheirTwoCells) {
  write(3, 1, 7, "abc");
  write(3, 5, 4, "\x82\xa0\x83\xbfz");  // あ, then α drawn narrow and padded
  frame(model_);
  EXPECT_EQ(vtCell(vt_, 3, 5).ch, U'あ');
  // The right half of a wide character holds no character of its own.
  EXPECT_EQ(vtCell(vt_, 3, 6).ch, 0u);
  EXPECT_EQ(vtCell(vt_, 3, 7).ch, U'α');
  EXPECT_EQ(vtCell(vt_, 3, 8).ch, U' ');
  EXPECT_EQ(vtCell(vt_, 3, 9).ch, U'z');
  // A change of the trail byte alone: the lead byte stands alone now and is drawn again.
  write(3, 6, 4, "#");
  // Only the cell in column 6 differs, but decodeSpan steps back to column 5, because the
  // character there was decoded from both bytes.
  frame(model_);
  EXPECT_EQ(vtCell(vt_, 3, 5).ch, U'?');
  EXPECT_EQ(vtCell(vt_, 3, 6).ch, U'#');
  // A pair written over the right half of another: that one's lead byte takes the new lead
  // byte as its trail byte, and the new trail byte stands alone.
  write(3, 8, 2, "\x82\xa0");
  // Columns 7 to 9 now hold 83, 82 and A0. Read from the left, 83 82 makes one character and A0 is
  // left without a lead byte, which the last two checks expect.
  frame(model_);
  expectShows(model_, vt_, "pairs over pairs");
  EXPECT_EQ(vtCell(vt_, 3, 7).ch, U'モ');
  EXPECT_EQ(vtCell(vt_, 3, 9).ch, U'?');
}

TEST_F(FrameTest, ChangeNearACursorLeftInsideAPair) {
  write(13, 3, 2,
        "\x82\xa0\x82\xa2"
        "abcdef");
  moveCursor(model_, 13, 4);  // on the right half of the first pair
  frame(model_);
  write(13, 9, 2, "X");
  // The cursor stands five columns before the change, near enough for reach to consider rewriting.
  // But those columns lie before the decoded span, and the cursor is inside a pair, so it has to
  // move instead.
  frame(model_);
  expectShows(model_, vt_, "a change just after the cursor");
}

TEST_F(FrameTest, NoUtf8ReachesALatin1OrAsciiTerminal) {
  for (const char* codeset : {"ISO-8859-1", "ANSI_X3.4-1968"}) {
    use(Table::xterm, codeset);
    write(12, 33, 4, "\xed \xec ");
    write(5, 3, 7, "\x81\x98\x82\xa0\xb1 Taro \x93\xfa");
    std::string out = frame(model_);
    for (char c : out) {
      // char may be signed, and a high byte would then be negative and slip under 0x80.
      auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(b < 0x80 || (std::string(codeset) == "ISO-8859-1" && b == 0xA7))
          << codeset << ": byte " << int(b) << " in " << out;
    }
    EXPECT_EQ(vtCell(vt_, 12, 33).ch, U'o');
    EXPECT_EQ(vtCell(vt_, 12, 35).ch, U'*');
    expectShows(model_, vt_, codeset);
  }
}

TEST_F(FrameTest, TerminalCursorFollowsTheModelOnlyWhileVisible) {
  write(13, 79, 7, "ab");  // the cursor waits past column 80
  std::string out = frame(model_);
  EXPECT_TRUE(vt_.cursorVisible);
  EXPECT_EQ(vt_.row, 12);
  EXPECT_EQ(vt_.column, 79);
  model_.cursorVisible = false;
  write(1, 1, 7, "x");
  out = frame(model_);
  EXPECT_FALSE(vt_.cursorVisible);
  // The row's one changed cell is column 1, after which the terminal's cursor rests at index 1.
  EXPECT_EQ(vt_.column, 1) << "no move to the cursor after the last cell";
  EXPECT_EQ(frame(model_), "");
  model_.cursorVisible = true;
  frame(model_);
  EXPECT_TRUE(vt_.cursorVisible);
  // Row and column count from 0 here: the model's cursor is at row 1, column 2, just after the x.
  EXPECT_EQ(vt_.row, 0);
  EXPECT_EQ(vt_.column, 1);
}

TEST_F(FrameTest, EndLeavesTheScreenAndPutsThePromptBelowIt) {
  const struct {
    int lastRow, terminalRows;
    int promptRow, scrolls;
  } cases[] = {{21, 25, 22, 0}, {25, 25, 25, 1}, {25, 30, 26, 0}, {0, 25, 1, 0}};
  // With text in row 25 of 25 the final newline scrolls once, so the prompt is in row 25 and the
  // text moves up to row 24, hence lastRow - scrolls below. With 30 rows there is room and nothing
  // scrolls. An empty screen leaves the prompt in row 1.
  for (const auto& c : cases) {
    use(Table::xterm, "UTF-8", c.terminalRows, 80);
    resetScreen(model_);
    if (c.lastRow > 0) write(c.lastRow, 70, 20, "RANKING");
    model_.cursorVisible = false;
    frame(model_);
    std::string out;
    composeEnd(*writer_, &out);
    feedVt(vt_, out);
    EXPECT_EQ(vt_.row + 1, c.promptRow) << "last row " << c.lastRow;
    EXPECT_EQ(vt_.column, 0);
    EXPECT_EQ(vt_.scrolls, c.scrolls);
    EXPECT_TRUE(vt_.cursorVisible);
    EXPECT_EQ(vtSight(vt_, vt_.pen), vtSight(vt_, VtCell())) << "plain looks for the shell";
    if (c.lastRow > 0) {
      EXPECT_EQ(vtCell(vt_, c.lastRow - c.scrolls, 70).ch, U'R') << "the screen stands";
    }
  }
  // Blanks in a colour show nothing; a reversed blank is a filled cell.
  use(Table::xterm, "UTF-8");
  resetScreen(model_);
  // Colour 12 includes the 8 that fills a blank, so row 4 is the last one in use and the prompt
  // goes to row 5, whatever row 6 holds.
  write(4, 10, 12, " ");
  write(6, 10, 4, "   ");
  frame(model_);
  std::string out;
  composeEnd(*writer_, &out);
  feedVt(vt_, out);
  EXPECT_EQ(vt_.row + 1, 5);
}

TEST_F(FrameTest, RepaintRestoresATerminalSomeoneDrewOn) {
  write(5, 10, 11, "KLAVOR-STADIA 1.40");
  frame(model_);
  // Goes straight to the terminal, so the writer still believes its old picture is there. An
  // ordinary frame would find no changes and send nothing.
  feedVt(vt_, "\x1b[H\x1b[2Jshell was here");
  std::string out;
  composeRepaint(*writer_, model_, &out);
  feedVt(vt_, out);
  expectShows(model_, vt_, "after a repaint");
}

TEST_F(FrameTest, NoticeStandsAloneAndTheNextFrameRepaints) {
  write(5, 10, 7, "GAME");
  frame(model_);
  std::string out;
  composeNotice(*writer_, {"The terminal is too small.", "Ctrl-C ends."}, &out);
  feedVt(vt_, out);
  EXPECT_EQ(vtCell(vt_, 2, 1).ch, U'C');
  EXPECT_EQ(vtCell(vt_, 5, 10).ch, U' ');
  // The model has not changed since the first frame, but composeNotice marks the writer as not
  // drawn, so composeFrame repaints everything instead of comparing rows.
  frame(model_);
  expectShows(model_, vt_, "after the notice");
}
