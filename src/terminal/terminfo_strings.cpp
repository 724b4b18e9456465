/*
 * Reads one terminal's description from terminfo and turns it into plain strings, so that later
 * output needs no lookup or formatting. loadTermStrings selects the description, checks that it
 * can place the cursor, has lookUpStrings fill the TermStrings, then puts back the description
 * that was current before. The lookups work on terminfo's current description, so they must run
 * between setupterm and del_curterm. An absent string capability is an empty string throughout.
 */
#include "terminal/terminfo_strings.h"

#include <cstdlib>

#include "terminal/keydecode.h"
#include "terminal/terminfo_api.h"
#include "terminal/termstrings.h"

namespace {

// The PC's colour numbers order blue, green, red from the lowest bit, as setf does; setaf
// counts red, green, blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string capability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr gives null for an absent capability and -1 for a name that is not a string
  // capability; both become empty, so callers have one case to test.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::string();
  return value;
}

// Delays ("$<5>") are for real serial lines, which the program never drives; no terminal
// emulator needs them, and only tputs would know what to do with them.
std::string withoutPadding(const char* text) {
  std::string out;
  // tiparm can return null when it fails; that too ends as an empty string.
  if (text == nullptr) return out;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while ((*end >= '0' && *end <= '9') || *end == '.' || *end == '*' || *end == '/') ++end;
      // Only a closed delay is dropped: "ab$<5/>c" gives "abc", while "$<5" without its ">" is
      // kept as text. p stops on the ">" and the loop steps past it.
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string expanded(const std::string& format) {
  return withoutPadding(format.c_str());
}

std::string expanded(const std::string& format, int a) {
  return format.empty() ? std::string() : withoutPadding(tiparm(format.c_str(), a));
}

std::string expanded(const std::string& format, int a, int b) {
  return format.empty() ? std::string() : withoutPadding(tiparm(format.c_str(), a, b));
}

// moves[n] for 1 <= n < count: the shorter of the counted and the repeated one-step move.
void lookUpMoves(const char* counted, const char* oneStep, std::string* moves, int count) {
  std::string format = capability(counted);
  std::string step = expanded(capability(oneStep));
  // moves[0] is left as it was, empty in a fresh TermStrings.
  for (int n = 1; n < count; ++n) {
    std::string byCount = expanded(format, n);
    // On equal length the counted move wins. With a one-byte step and a four-byte counted move, n
    // = 3 repeats the step and n = 4 takes the counted form. If both are missing, the entry is
    // empty.
    if (!step.empty() && (byCount.empty() || step.size() * n < byCount.size())) {
      moves[n].clear();
      for (int k = 0; k < n; ++k) moves[n] += step;
    } else {
      moves[n] = byCount;
    }
  }
}

void lookUpColours(TermStrings* out) {
  std::string setaf = capability("setaf"), setab = capability("setab");
  std::string setf = capability("setf"), setb = capability("setb");
  // The two pairs are never mixed: setaf without setab falls back to setf and setb, or to no
  // colours.
  bool ansi = !setaf.empty() && !setab.empty();
  out->hasColours = tigetnum("colors") >= 8 && (ansi || (!setf.empty() && !setb.empty()));
  if (!out->hasColours) return;
  for (int colour = 0; colour < 8; ++colour) {
    // The PC's colour 1, blue, goes to setaf as 4 but to setf unchanged.
    out->foreground[colour] = ansi ? expanded(setaf, kAnsiColour[colour]) : expanded(setf, colour);
    out->background[colour] = ansi ? expanded(setab, kAnsiColour[colour]) : expanded(setb, colour);
  }
  out->defaultColours = expanded(capability("op"));
}

void lookUpStrings(TermStrings* out) {
  std::string cup = capability("cup");
  // Parameters count from 0, as cup expects; a terminal that counts from 1 has the increment (%i)
  // in its own format.
  for (int row = 0; row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      out->cursorAddress[row][column] = expanded(cup, row, column);
  out->home = expanded(capability("home"));
  std::string hpa = capability("hpa"), vpa = capability("vpa");
  for (int column = 0; column < kScreenColumns; ++column)
    out->columnAddress[column] = expanded(hpa, column);
  for (int row = 0; row < kScreenRows; ++row) out->rowAddress[row] = expanded(vpa, row);
  lookUpMoves("cuf", "cuf1", out->right, kScreenColumns);
  lookUpMoves("cub", "cub1", out->left, kScreenColumns);
  lookUpMoves("cuu", "cuu1", out->up, kScreenRows);
  lookUpMoves("cud", "cud1", out->down, kScreenRows);
  out->carriageReturn = expanded(capability("cr"));
  out->newLine = expanded(capability("ind"));
  if (out->newLine.empty()) out->newLine = expanded(capability("nel"));
  out->clearScreen = expanded(capability("clear"));
  out->clearToLineEnd = expanded(capability("el"));
  out->plain = expanded(capability("sgr0"));
  // Without sgr0 a look once set could never be taken back: such a terminal gets none at all.
  if (!out->plain.empty()) {
    out->blink = expanded(capability("blink"));
    out->reverse = expanded(capability("rev"));
    lookUpColours(out);
  }
  // Must follow the lookups above, since it builds look[] from those pieces; it also runs when
  // they were left empty.
  setLooks(out);
  out->hideCursor = expanded(capability("civis"));
  out->showCursor = expanded(capability("cnorm"));
  // Both or neither: a cursor hidden with no way to show it would stay hidden.
  if (out->hideCursor.empty() || out->showCursor.empty()) out->hideCursor = out->showCursor = "";
  out->lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  out->audibleBell = expanded(capability("bel"));
  // tigetnum is negative for a missing number, which becomes 0 here.
  out->lines = tigetnum("lines") > 0 ? tigetnum("lines") : 0;
  out->columns = tigetnum("cols") > 0 ? tigetnum("cols") : 0;
  for (std::size_t i = 0; i < kKeyCapabilityCount; ++i) {
    std::string key = capability(kKeyCapabilities[i]);
    // Absent keys are skipped, so no empty string gets into the list.
    if (!key.empty()) out->keyStrings.emplace_back(kKeyCapabilities[i], key);
  }
}

}  // namespace

bool loadTermStrings(const char* term, int fd, TermStrings* out, std::string* err) {
  if (term == nullptr) term = std::getenv("TERM");
  std::string name = term != nullptr ? term : "";
  // Only for the messages: an unset TERM reads "(unset)", an empty one "TERM=".
  std::string named = "TERM=" + (term != nullptr ? name : std::string("(unset)"));
  if (name.empty()) {
    *err = "The terminal type is not set: " + named + ".";
    return false;
  }
  // A description of our own, whatever else the process has set up, and gone again after.
  TERMINAL* previous = set_curterm(nullptr);
  int status = 0;
  // With a status pointer, setupterm returns its error; with null it would print a message and
  // exit the program.
  if (setupterm(name.c_str(), fd, &status) != 0) {
    set_curterm(previous);
    *err = status == -1 ? "The terminal descriptions (terminfo) cannot be found: " + named + "."
                        : "This terminal type is unknown: " + named + ".";
    return false;
  }
  // Checked before *out is touched, so every failure leaves the caller's strings as they were.
  bool placesCursor = !capability("cup").empty();
  if (placesCursor) {
    *out = TermStrings();
    lookUpStrings(out);
  }
  // set_curterm returns the description it replaces, so this restores the previous one and frees
  // ours in one step. The strings in *out are copies and outlive it.
  del_curterm(set_curterm(previous));  // frees the description just read, which cannot fail
  if (!placesCursor) {
    *err = "This terminal cannot place its cursor, which the game needs: " + named + ".";
    return false;
  }
  return true;
}
