#include "driver/rankingcommand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/clock.h"
#include "console/encoding.h"
#include "console/fatal.h"
#include "console/screen.h"
#include "records/filecall.h"
#include "records/ranking.h"
#include "records/regfile.h"
#include "terminal/glyphs.h"

namespace {

// Whole lines of the ranking at a time.
constexpr size_t kBlock = 1 << 16;

// All of text on standard output; false with errno set when it takes no more.
bool writeOut(std::string_view text) {
  while (!text.empty()) {
    ssize_t put = write(STDOUT_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// Lines of CR LF as shown text; a block of ASCII alone, the ranking of most classes, as it is.
std::string_view shownLines(GlyphCache& cache, std::string_view lines, std::string& shown) {
  if (std::none_of(lines.begin(), lines.end(), [](char c) { return c & 0x80; })) return lines;
  shown.clear();
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find("\r\n", at);
    if (end == std::string_view::npos) end = lines.size();
    appendShownText(cache, lines.substr(at, end - at), shown);
    shown.append(lines.substr(end, 2));
    at = end + 2;
  }
  return shown;
}

}  // namespace

void appendShownText(GlyphCache& cache, std::string_view line, std::string& out) {
  Cell row[kScreenColumns];
  GlyphId glyphs[kScreenColumns];
  // A row of cells at a time, as the screen holds them; a row that stops short of the line's end
  // leaves its last cell to the next, since a pair may start there.
  for (size_t at = 0; at < line.size();) {
    int take = static_cast<int>(std::min<size_t>(kScreenColumns, line.size() - at));
    for (int x = 0; x < kScreenColumns; ++x)
      row[x].ch = static_cast<unsigned char>(x < take ? line[at + x] : ' ');
    int stop = at + take < line.size() ? take - 1 : take;
    int x = 0;
    while (x < stop) {
      int cells = decodeGlyph(cache, row, x, glyphs);
      const GlyphForm& form = glyphForm(cache, glyphs[x]);
      out.append(form.bytes, form.size);
      x += cells;
    }
    at += x;
  }
}

int printRanking(Disk& disk) {
  // A locale that is not installed reads as C: its names then show as "?", as on the screen.
  std::string err;
  (void)useUserLocale(&err);
  Encoding encoding;
  if (!openLocaleEncoding(&encoding, &err)) {
    std::fprintf(stderr, "klavo: %s\n", err.c_str());
    return 1;
  }
  static GlyphCache cache;
  startGlyphCache(&cache, &encoding);

  Records records{&disk, nullptr};
  RegistryFile file;
  RankedPlayers players;
  bool found;
  if (!openRegistryToRead(records, &file, &found, &err)) return reportFailure(err);
  if (!found) {
    std::fprintf(stderr,
                 "klavo: there is no klavo.who in %s, so no ranking to print: run klavo "
                 "--ranking in the directory where the class plays (cd there first).\n",
                 currentDirectory().c_str());
    return 1;
  }
  if (!rankPlayers(file, &players, &err) || !closeRegistry(file, &err)) return reportFailure(err);

  std::string heading = rankingHeading(dateText(), timeText());
  RankingLines lines = startRankingLines(players, "        ", nullptr);
  static char block[kBlock];
  std::string shown;
  bool written = writeOut(heading);
  for (char* end; written && (end = putRankingLines(lines, block, sizeof block)) != block;)
    written = writeOut(shownLines(cache, std::string_view(block, end - block), shown));
  if (written) return 0;
  std::fprintf(stderr, "klavo: cannot write the ranking to standard output: %s\n",
               std::strerror(errno));
  return 1;
}
