// klavo --ranking: the ranking of the current directory's players on standard output, made
// afresh from klavo.who as the end of a run makes klavo.rnk, without the terminal and without
// writing any file. Beside main, outside the core: it shows names as the terminal driver does.
#pragma once

#include <string>
#include <string_view>

struct Disk;
struct GlyphCache;

// Prints the ranking and returns the exit status: 0, or 1 with a message on standard error where
// the current directory has no klavo.who or standard output takes no more text. A file the
// system refuses is reported with its message, and status 1, as in a game.
int printRanking(Disk& disk);

// The bytes of a line of Shift-JIS text in the locale's character set as the terminal's frame
// writer shows them (glyphs.h), appended to out: ASCII stays as it is.
void appendShownText(GlyphCache& cache, std::string_view line, std::string& out);
