/*
 * Checks the terminal reader by feeding it byte strings and looking at the cells, the cursor and
 * the faults that result. Most cases use a small screen that reads the whole of xterm, where the
 * faults must stay empty; the last test uses the default mode, where the same kind of input must
 * be reported. Cells are compared as text for their characters, and through vtSight and describe
 * for their looks.
 */
#include "testing/vt_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/encoding_fixture.h"

namespace {

// The base class supplies encoding(), whose UTF-8 entry the screens read with.
class VtScreenTest : public EncodingTest {
 protected:
  // A small screen, so that a case can spell out every row.
  VtScreen xterm(int rows = 4, int columns = 8) {
    VtScreen vt;
    startVtScreen(&vt, &encoding("UTF-8"), rows, columns);
    // Set after startVtScreen, which would reset it to false.
    vt.wholeXterm = true;
    return vt;
  }

  // Joins the rows with a bar between them. A character outside ASCII shows as #, and the right
  // half of a wide one adds nothing, so a row that holds one comes out shorter than the screen.
  static std::string text(const VtScreen& vt) {
    std::string out;
    for (int y = 1; y <= vt.rows; ++y) {
      for (int x = 1; x <= vt.columns; ++x) {
        char32_t ch = vtCell(vt, y, x).ch;
        out += ch == 0 ? "" : ch < 0x80 ? std::string(1, static_cast<char>(ch)) : "#";
      }
      if (y < vt.rows) out += '|';
    }
    return out;
  }
};

// What curses sends an xterm beyond the test terminals' strings, on a 4 x 8 screen whose rows
// are first written "aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd".
TEST_F(VtScreenTest, ReadsWhatCursesSendsAnXterm) {
  // The eighth letter leaves a wrap pending, which the next address cancels, so no row scrolls.
  // The last row ends with the cursor at 4, 8, where the case that changes nothing expects it.
  const std::string rows = "\x1b[Haaaaaaaa\x1b[2;1Hbbbbbbbb\x1b[3;1Hcccccccc\x1b[4;1Hdddddddd";
  struct Case {
    const char* what;
    std::string bytes;
    std::string shows;
    int row, column;  // 1-based, where the cursor ends
  } cases[] = {
      {"erase to the line's start", "\x1b[2;3H\x1b[1K", "aaaaaaaa|   bbbbb|cccccccc|dddddddd", 2,
       3},
      {"erase the whole line", "\x1b[2;3H\x1b[2K", "aaaaaaaa|        |cccccccc|dddddddd", 2, 3},
      {"erase the rows above", "\x1b[3;2H\x1b[1J", "        |        |  cccccc|dddddddd", 3, 2},
      {"erase characters", "\x1b[1;3H\x1b[2X", "aa  aaaa|bbbbbbbb|cccccccc|dddddddd", 1, 3},
      {"repeat the last character", "\x1b[1;2Hxy\x1b[3b", "axyyyyaa|bbbbbbbb|cccccccc|dddddddd", 1,
       7},
      {"delete characters", "\x1b[1;2Hxyz\x1b[1;3H\x1b[2P", "axaaaa  |bbbbbbbb|cccccccc|dddddddd",
       1, 3},
      {"insert characters", "\x1b[1;2H\x1b[3@X", "aX  aaaa|bbbbbbbb|cccccccc|dddddddd", 1, 3},
      {"insert a line", "\x1b[2;5H\x1b[L", "aaaaaaaa|        |bbbbbbbb|cccccccc", 2, 1},
      {"delete two lines", "\x1b[2;1H\x1b[2M", "aaaaaaaa|dddddddd|        |        ", 2, 1},
      {"scroll up inside the region", "\x1b[2;3r\x1b[3;1H\n", "aaaaaaaa|cccccccc|        |dddddddd",
       3, 1},
      {"reverse index at the region's top", "\x1b[2;3r\x1b[2;1H\x1bM",
       "aaaaaaaa|        |bbbbbbbb|dddddddd", 2, 1},
      {"scroll the region down", "\x1b[1;2r\x1b[T", "        |aaaaaaaa|cccccccc|dddddddd", 1, 1},
      {"a move up stops at the region", "\x1b[2;4r\x1b[3;1H\x1b[5A",
       "aaaaaaaa|bbbbbbbb|cccccccc|dddddddd", 2, 1},
      {"save and restore the cursor",
       "\x1b[2;6H\x1b"
       "7\x1b[H\x1b"
       "8x",
       "aaaaaaaa|bbbbbxbb|cccccccc|dddddddd", 2, 7},
      {"a tab", "\x1b[3;2H\tX", "aaaaaaaa|bbbbbbbb|cccccccX|dddddddd", 3, 8},
      {"line drawing", "\x1b[4;1H\x1b(0qx\x1b(Bq", "aaaaaaaa|bbbbbbbb|cccccccc|##qddddd", 4, 4},
      {"modes, titles and the keypad change nothing",
       "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b]0;title\a\x1b>\x1b[?7h\a",
       "aaaaaaaa|bbbbbbbb|cccccccc|dddddddd", 4, 8},
  };
  for (const Case& c : cases) {
    // A fresh screen for each case keeps regions, saved cursors and line drawing from leaking into
    // the next.
    VtScreen vt = xterm();
    feedVt(vt, rows);
    feedVt(vt, c.bytes);
    // The streamed part is evaluated just when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(vt.faults.empty()) << c.what << ": " << vt.faults.front();
    EXPECT_EQ(text(vt), c.shows) << c.what;
    EXPECT_EQ(vt.row + 1, c.row) << c.what;
    EXPECT_EQ(vt.column + 1, c.column) << c.what;
  }
}

TEST_F(VtScreenTest, ReadsBoldUnderlineAndAllXtermsColours) {
  VtScreen vt = xterm();
  // 91 and 102 give colours 9 and 10; 22 and 24 then end bold and underline before the 256-colour
  // pair. The reversed c shows that pair exchanged, and 27;39;49 brings back the terminal's own
  // colours for the two blanks.
  feedVt(vt, "\x1b[1;4;91;102ma\x1b[22;24;38;5;208;48;5;17mb\x1b[7mc\x1b[27;39;49m \x1b[4m ");
  ASSERT_TRUE(vt.faults.empty()) << vt.faults.front();
  EXPECT_EQ(describe(vtSight(vt, vtCell(vt, 1, 1))), "U+0061 fg 9 bg 10 bold underline");
  EXPECT_EQ(describe(vtSight(vt, vtCell(vt, 1, 2))), "U+0062 fg 208 bg 17");
  EXPECT_EQ(describe(vtSight(vt, vtCell(vt, 1, 3))), "U+0063 fg 17 bg 208");
  EXPECT_EQ(describe(vtSight(vt, vtCell(vt, 1, 4))), "U+0020 fg 0 bg -3") << "a plain blank";
  EXPECT_EQ(describe(vtSight(vt, vtCell(vt, 1, 5))), "U+0020 fg -2 bg -3 underline")
      << "an underlined blank shows its line";
}

TEST_F(VtScreenTest, ErasedAndScrolledInCellsTakeThePensBackground) {
  VtScreen vt = xterm();
  // The newline on row 4 scrolls the screen and brings in a row in the pen's blue; the erase then
  // fills two cells of row 1 the same way.
  feedVt(vt, "\x1b[44m\x1b[4;1H\n\x1b[1;1H\x1b[2X");
  EXPECT_EQ(vtCell(vt, 4, 5).background, 4) << "the row that scrolled in";
  EXPECT_EQ(vtCell(vt, 1, 2).background, 4) << "the erased characters";
  // Erasing characters adds nothing to the count.
  EXPECT_EQ(vt.scrolls, 1);
}

// A read may stop anywhere inside a sequence: the rest comes with the next one.
TEST_F(VtScreenTest, ASequenceCutBetweenReadsIsReadWhole) {
  // Holds an address, a colour, a title ended by the two-byte ST and a switch to line drawing, so
  // the cuts also fall inside the ST and before the final 0.
  const std::string whole = "\x1b[2;3H\x1b[31mx\x1b]0;title\x1b\\y\x1b(0q";
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    VtScreen vt = xterm();
    feedVt(vt, whole.substr(0, cut));
    feedVt(vt, whole.substr(cut));
    ASSERT_TRUE(vt.faults.empty()) << "cut at " << cut << ": " << vt.faults.front();
    // The q is drawn as a line and so shows as #.
    EXPECT_EQ(text(vt), "        |  xy#   |        |        ") << "cut at " << cut;
    EXPECT_EQ(vtCell(vt, 2, 3).foreground, 1) << "cut at " << cut;
  }
}

// The tests hold a writer to the test terminals' strings: anything beyond them is a fault.
TEST_F(VtScreenTest, BeyondTheTestTerminalsEachIsAFault) {
  // The escape before 7 stands in a literal of its own, since the compiler would take the 7 as a
  // further hex digit. The last entry is a valid move followed by a lone escape, which is a fault
  // in this mode rather than the start of a later read.
  const char* beyond[] = {"\x1b[1m",
                          "\x1b[91m",
                          "\x1b[38;5;208m",
                          "\x1b[2K",
                          "\x1b[1J",
                          "\x1b[X",
                          "\x1b[2;3r",
                          "\x1b[L",
                          "\x1b[?1049h",
                          "\x1b(0",
                          "\x1bM",
                          "\x1b"
                          "7",
                          "\a",
                          "\t",
                          "\x1b]0;title\a",
                          "\x1b[2;3H\x1b"};
  for (const char* bytes : beyond) {
    VtScreen vt;
    startVtScreen(&vt, &encoding("UTF-8"));
    feedVt(vt, bytes);
    // Exactly one: a sequence reported twice on its way through the reader would fail here as
    // well.
    EXPECT_EQ(vt.faults.size(), 1u) << testing::PrintToString(std::string(bytes));
  }
}

}  // namespace
