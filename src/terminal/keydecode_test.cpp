#include "terminal/keydecode.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/terminal.h"

namespace {

using Keys = std::vector<std::string>;
using Strings = std::vector<std::pair<std::string, std::string>>;

const std::string kSpecial(kSpecialKey);
const std::string kEscape = "\x1b";
const std::string kForeign = kForeignKey;

// Some of xterm-256color's key strings, as tigetstr gives them.
const Strings kXtermStrings = {
    {"kcuu1", "\x1bOA"},    {"kcud1", "\x1bOB"},    {"kcub1", "\x1bOD"},    {"kcuf1", "\x1bOC"},
    {"khome", "\x1bOH"},    {"kend", "\x1bOF"},     {"kpp", "\x1b[5~"},     {"knp", "\x1b[6~"},
    {"kich1", "\x1b[2~"},   {"kdch1", "\x1b[3~"},   {"kb2", "\x1bOu"},      {"ka1", "\x1bOw"},
    {"kbeg", "\x1bOE"},     {"kcbt", "\x1b[Z"},     {"kent", "\x1bOM"},     {"kbs", "\x7f"},
    {"kri", "\x1b[1;2A"},   {"kind", "\x1b[1;2B"},  {"kLFT", "\x1b[1;2D"},  {"kDN", "\x1b[1;2B"},
    {"kUP5", "\x1b[1;5A"},  {"kLFT3", "\x1b[1;3D"}, {"kLFT5", "\x1b[1;5D"}, {"kHOM5", "\x1b[1;5H"},
    {"kDC5", "\x1b[3;5~"},  {"kNXT7", "\x1b[6;7~"}, {"kf1", "\x1bOP"},      {"kf2", "\x1bOQ"},
    {"kf5", "\x1b[15~"},    {"kf10", "\x1b[21~"},   {"kf12", "\x1b[24~"},   {"kf13", "\x1b[1;2P"},
    {"kf17", "\x1b[15;2~"}, {"kf36", "\x1b[24;5~"}, {"kf40", "\x1b[1;6S"},  {"kf49", "\x1b[1;3P"},
    {"kf63", "\x1b[1;4R"},
};

// The Linux console's, which differ most from xterm's.
const Strings kLinuxStrings = {
    {"kf1", "\x1b[[A"}, {"kf5", "\x1b[[E"}, {"khome", "\x1b[1~"},
    {"kcbt", "\x1b\t"}, {"kb2", "\x1b[G"},  {"kbs", "\x7f"},
};

// Strings no terminal sends, to tell the terminal's strings from the grammar: Enter where the
// grammar reads F1, keys the grammar reads as Alt and a letter, one string inside another, two
// names for one string, and strings the decoder refuses (a cursor key on Enter's byte, a
// printable start, a name it does not ask for).
const Strings kMadeUpStrings = {
    {"kent", "\x1bOP"}, {"khome", "\x1b#h"}, {"kf1", "\x1bz"},  {"kf2", "\x1bzz"},
    {"kcud1", "\n"},    {"kcuf1", "x1"},      {"kf3", "\x1b[1~"}, {"kbs", "\x1b[1~"},
    {"kxyz", "\x1b#x"},
};

// One decoder for each locale and terminal of the tests, opened once.
const KeyDecoder& decoder(const std::string& name) {
  static struct Decoders {
    std::map<std::string, KeyDecoder> byName;
    ~Decoders() {
      for (auto& entry : byName) closeEncoding(&entry.second.encoding);
    }
  } decoders;
  auto found = decoders.byName.find(name);
  if (found != decoders.byName.end()) return found->second;
  KeyDecoder& made = decoders.byName[name];
  std::string codeset = name.substr(0, name.find('+'));
  if (codeset != "none") {
    std::string err;
    EXPECT_TRUE(openEncoding(codeset.c_str(), &made.encoding, &err)) << err;
  }
  if (name.ends_with("+xterm")) setKeyStrings(&made, kXtermStrings);
  if (name.ends_with("+linux")) setKeyStrings(&made, kLinuxStrings);
  if (name.ends_with("+madeup")) setKeyStrings(&made, kMadeUpStrings);
  return made;
}

// Every key of bytes as a caller reads them that has them all: when the decoder waits for more,
// nothing more comes.
Keys keysOf(const KeyDecoder& decoder, std::string_view bytes) {
  Keys keys;
  while (!bytes.empty()) {
    std::string key;
    std::size_t taken = decodeKey(decoder, bytes, false, &key);
    if (taken == 0) taken = decodeKey(decoder, bytes, true, &key);
    EXPECT_GT(taken, 0u);
    EXPECT_FALSE(key.empty());
    if (taken == 0) break;
    keys.push_back(key);
    bytes.remove_prefix(taken);
  }
  return keys;
}

// The same bytes arriving one by one: whenever the decoder waits, the next byte comes.
Keys keysByteByByte(const KeyDecoder& decoder, std::string_view bytes) {
  Keys keys;
  std::string buffer;
  std::size_t next = 0;
  while (next < bytes.size() || !buffer.empty()) {
    if (buffer.empty()) buffer += bytes[next++];
    std::string key;
    std::size_t taken = decodeKey(decoder, buffer, next == bytes.size(), &key);
    if (taken == 0) {
      buffer += bytes[next++];
      continue;
    }
    keys.push_back(key);
    buffer.erase(0, taken);
  }
  return keys;
}

struct Case {
  const char* decoder;
  const char* what;
  std::string bytes;
  Keys keys;
};

void checkCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.decoder) + ": " + c.what);
    EXPECT_EQ(keysOf(decoder(c.decoder), c.bytes), c.keys);
    EXPECT_EQ(keysByteByByte(decoder(c.decoder), c.bytes), c.keys);
  }
}

TEST(KeyDecodeTest, EscapeAloneAndBeforeACharacter) {
  checkCases({
      {"UTF-8", "lone Escape", "\x1b", {kEscape}},
      {"UTF-8", "Escape then a letter is Alt", "\x1bq", {kSpecial}},
      {"UTF-8", "Alt with a capital", "\x1bQ", {kSpecial}},
      {"UTF-8",
       "Alt rows",
       "\x1b"
       "a\x1bl\x1bz\x1bm",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "Alt digits",
       "\x1b"
       "1\x1b"
       "9\x1b"
       "0",
       {kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "Alt signs, shifted as their key",
       "\x1b-\x1b!\x1b?",
       {kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "Alt-Backspace, Alt-Enter, Alt-Tab",
       "\x1b\x7f\x1b\r\x1b\t",
       {kSpecial, kSpecial, kSpecial}},
      {"UTF-8", "Alt with a sign the PC has no code for", "\x1b#", {kSpecial}},
      {"UTF-8", "Alt with a character beyond ASCII", "\x1b\xc3\xa9", {kSpecial}},
      {"UTF-8",
       "Alt with a byte that starts no character",
       "\x1b\xff"
       "a",
       {kSpecial, "a"}},
      {"UTF-8", "Escape [ and Escape O alone are Alt", "\x1b[", {kSpecial}},
      {"UTF-8", "Escape O alone", "\x1bO", {kSpecial}},
      {"UTF-8", "Escape then Ctrl-C: both", "\x1b\x03", {kEscape, "\x03"}},
      {"UTF-8", "Escape twice", "\x1b\x1b", {kEscape, kEscape}},
      {"UTF-8",
       "Escape before a sequence is Alt (rxvt)",
       "\x1b\x1b[A\x1b\x1bOD",
       {kSpecial, kSpecial}},
      {"UTF-8", "Escape before Alt-[", "\x1b\x1b[", {kEscape, kSpecial}},
  });
}

TEST(KeyDecodeTest, ControlSequencesAreOneKeyEach) {
  checkCases({
      {"UTF-8", "Ctrl-Left", "\x1b[1;5D", {kSpecial}},
      {"UTF-8", "Home and End as VT220 and tmux send them", "\x1b[1~\x1b[4~", {kSpecial, kSpecial}},
      {"UTF-8", "rxvt's Home and End", "\x1b[7~\x1b[8~", {kSpecial, kSpecial}},
      {"UTF-8",
       "editing keys",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "editing keys with modifiers",
       "\x1b[3;5~\x1b[5;3~\x1b[2;2~",
       {kSpecial, kSpecial, kSpecial}},
      {"UTF-8", "F5 and F12", "\x1b[15~\x1b[24~", {kSpecial, kSpecial}},
      {"UTF-8",
       "F-keys with Shift, Ctrl, Alt",
       "\x1b[15;2~\x1b[24;5~\x1b[1;3P\x1b[23;3~",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "VT220's F13 and F20 are Shift-F1 and Shift-F8",
       "\x1b[25~\x1b[34~",
       {kSpecial, kSpecial}},
      {"UTF-8", "the Linux console's F1 and F5", "\x1b[[A\x1b[[E", {kSpecial, kSpecial}},
      {"UTF-8",
       "arrows in normal cursor mode",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "Home, End, centre",
       "\x1b[H\x1b[F\x1b[E\x1b[G",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "arrows with modifiers",
       "\x1b[1;2B\x1b[1;3D\x1b[1;7A\x1b[1;9C\x1b[5D",
       {kSpecial, kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8", "back-tab", "\x1b[Z", {kSpecial}},
      {"UTF-8",
       "rxvt's Shift and Ctrl forms",
       "\x1b[3$\x1b[5^\x1b[c\x1bOd",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "bracketed paste",
       "\x1b[200~ab\x1b[201~",
       {kSpecial, "a", "b", kSpecial}},
      {"UTF-8",
       "keys of no PC: an unknown number, kitty's form, a report",
       "\x1b[99~\x1b[97;5u\x1b[?1;2c",
       {kSpecial, kSpecial, kSpecial}},
      {"UTF-8", "SS3 arrows and F1-F4", "\x1bOA\x1bOP\x1bOS", {kSpecial, kSpecial, kSpecial}},
      {"UTF-8", "SS3 with modifiers", "\x1bO5C\x1bO2P\x1bO1;5H", {kSpecial, kSpecial, kSpecial}},
      {"UTF-8",
       "application keypad types its characters",
       "\x1bOp\x1bOy\x1bOk\x1bOn\x1bOX\x1bOM",
       {"0", "9", "+", ".", "=", "\r"}},
      {"UTF-8",
       "a run of special keys as tmux sends them",
       "\x1b[1~\x1b[4~\x1b[15~\x1b[1;5D\x1b[5~",
       {kSpecial, kSpecial, kSpecial, kSpecial, kSpecial}},
  });
}

TEST(KeyDecodeTest, MouseFocusAndCutSequences) {
  checkCases({
      {"UTF-8", "X10 mouse", "\x1b[M !!a", {kSpecial, "a"}},
      {"UTF-8",
       "X10 mouse far right: bytes of no character",
       "\x1b[M\xe0\xff\xff",
       {kSpecial}},
      {"UTF-8", "X10 mouse of Escape bytes", "\x1b[M\x1b\x1b\x1b", {kSpecial}},
      {"UTF-8",
       "SGR mouse press and release",
       "\x1b[<0;12;5M\x1b[<0;12;5m",
       {kSpecial, kSpecial}},
      {"UTF-8", "rxvt mouse", "\x1b[32;12;5M", {kSpecial}},
      {"UTF-8", "focus in and out", "\x1b[I\x1b[O", {kSpecial, kSpecial}},
      {"UTF-8", "a sequence cut at the end", "\x1b[1;5", {kSpecial}},
      {"UTF-8", "a sequence cut by Ctrl-C", "\x1b[1;5\x03", {kSpecial, "\x03"}},
      {"UTF-8", "a sequence cut by Escape", "\x1b[1\x1b[A", {kSpecial, kSpecial}},
      {"UTF-8", "an SS3 cut", "\x1bO5", {kSpecial}},
      {"UTF-8", "Escape O and a control key", "\x1bO\x01", {kSpecial, "\x01"}},
      {"UTF-8", "an X10 mouse cut", "\x1b[M!", {kSpecial}},
      {"UTF-8", "the Linux console's form cut", "\x1b[[", {kSpecial}},
  });
}

// A title report or a pasted control string is one key, not text for the name prompt.
TEST(KeyDecodeTest, ControlStringsAreOneKeyUpToTheirTerminator) {
  checkCases({
      {"UTF-8", "OSC ended by BEL", "\x1b]0;title\x07" "a", {kSpecial, "a"}},
      {"UTF-8", "OSC ended by ST", "\x1b]2;a b\x1b\\b", {kSpecial, "b"}},
      {"UTF-8", "DCS, APC and PM", "\x1bP1$r0m\x1b\\\x1b_x\x07\x1b^y\x07",
       {kSpecial, kSpecial, kSpecial}},
      {"UTF-8", "a long title", "\x1b]0;" + std::string(300, 'T') + "\x07", {kSpecial}},
      {"UTF-8", "cancelled by CAN", "\x1b]0;ti\x18" "a", {kSpecial, "a"}},
      {"UTF-8", "ended by another sequence", "\x1b]0;ti\x1b[A", {kSpecial, kSpecial}},
      {"UTF-8", "cut at the end", "\x1b]0;ti", {kSpecial}},
      {"UTF-8", "Escape and ] alone are Alt", "\x1b]", {kSpecial}},
  });
}

TEST(KeyDecodeTest, OverLongSequenceIsCutWithoutWaiting) {
  std::string bytes = "\x1b[" + std::string(40, '1') + "~";
  std::string key;
  EXPECT_EQ(decodeKey(decoder("UTF-8"), bytes.substr(0, 31), false, &key), 0u);
  EXPECT_EQ(decodeKey(decoder("UTF-8"), bytes.substr(0, 32), false, &key), 32u);
  EXPECT_EQ(key, kSpecial);
  EXPECT_EQ(decodeKey(decoder("UTF-8"), bytes, false, &key), 32u);
}

TEST(KeyDecodeTest, WaitsOnlyForWhatCanGrow) {
  const struct {
    const char* decoder;
    std::string bytes;
    bool waits;
  } cases[] = {
      {"UTF-8", "\x1b", true},           {"UTF-8", "\x1b[", true},
      {"UTF-8", "\x1b[1;5", true},       {"UTF-8", "\x1bO", true},
      {"UTF-8", "\x1b\x1b", true},       {"UTF-8", "\x1b[M!!", true},
      {"UTF-8", "\xe3\x81", true},       {"UTF-8", "\x1b\xe3", true},
      {"EUC-JP", "\x8e", true},          {"UTF-8", "\x1bq", false},
      {"UTF-8", "\x1b[A", false},        {"UTF-8", "a", false},
      {"UTF-8", "\x1b\x03", false},      {"UTF-8", "\xff", false},
      {"UTF-8", "\x03", false},          {"UTF-8+madeup", "\x1bz", true},
      {"UTF-8+madeup", "\x1bzq", false},
  };
  for (const auto& c : cases) {
    std::string key = "unchanged";
    std::size_t taken = decodeKey(decoder(c.decoder), c.bytes, false, &key);
    EXPECT_EQ(taken == 0, c.waits) << c.decoder << " " << testing::PrintToString(c.bytes);
    if (taken == 0) {
      EXPECT_EQ(key, "");
    }
    EXPECT_GT(decodeKey(decoder(c.decoder), c.bytes, true, &key), 0u);
  }
}

TEST(KeyDecodeTest, SequenceSplitAcrossTwoReads) {
  std::string key;
  EXPECT_EQ(decodeKey(decoder("UTF-8"), "\x1b[1;", false, &key), 0u);
  EXPECT_EQ(decodeKey(decoder("UTF-8"), "\x1b[1;5Dx", false, &key), 6u);
  EXPECT_EQ(key, kSpecial);
  EXPECT_EQ(decodeKey(decoder("UTF-8"), "\xef\xbd", false, &key), 0u);
  EXPECT_EQ(decodeKey(decoder("UTF-8"), "\xef\xbd\x94", false, &key), 3u);
  EXPECT_EQ(key, "\x82\x94");
}

TEST(KeyDecodeTest, TypedCharacters) {
  checkCases({
      {"UTF-8", "ASCII", "aZ 7~", {"a", "Z", " ", "7", "~"}},
      {"UTF-8", "Enter as CR, LF or both", "\r\n\r\n", {"\r", "\r", "\r", "\r"}},
      {"UTF-8", "Backspace as DEL or ^H", "\x7f\x08", {"\x08", "\x08"}},
      {"UTF-8", "Ctrl-C and Tab are keys", "\x03\t", {"\x03", "\t"}},
      {"UTF-8", "Ctrl-@", std::string("\0", 1), {kSpecial}},
      {"UTF-8", "full-width letters", "\xef\xbd\x94\xef\xbc\xa1", {"\x82\x94", "\x82\x60"}},
      {"UTF-8",
       "kanji, kana, half-width kana",
       "\xe5\x86\x8d\xe3\x81\x82\xe3\x82\xab\xef\xbd\xb1",
       {"\x8d\xc4", "\x82\xa0", "\x83\x4a", "\xb1"}},
      {"UTF-8",
       "no Shift-JIS form: e-acute, euro, emoji",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       {kForeign, kForeign, kForeign}},
      {"UTF-8", "a letter, then one with no form", "T\xc3\xa9", {"T", kForeign}},
      {"UTF-8",
       "a byte that starts nothing",
       "\xff"
       "a",
       {kForeign, "a"}},
      {"UTF-8", "Latin-1's e-acute in UTF-8, then a letter", "\xe9t", {kForeign, "t"}},
      {"UTF-8", "a lone lead byte at the end", "\xe9", {kForeign}},
      {"UTF-8", "a character cut by a key", "\xe3\x81\x1b[A", {kForeign, kForeign, kSpecial}},
      {"UTF-8",
       "a run of invalid bytes loses nothing",
       "\xff\xfe\x80q\x03",
       {kForeign, kForeign, kForeign, "q", "\x03"}},
      {"EUC-JP",
       "kana, full-width letter, half-width kana",
       "\xa4\xa2\xa3\xf4\x8e\xb6",
       {"\x82\xa0", "\x82\x94", "\xb6"}},
      {"EUC-JP",
       "invalid and cut bytes",
       "\xff"
       "a\xa4",
       {kForeign, "a", kForeign}},
      {"ISO-8859-1", "e-acute has no Shift-JIS form", "\xe9t", {kForeign, "t"}},
      {"ISO-8859-1", "signs both sets have", "\xd7\xb0", {"\x81\x7e", "\x81\x8b"}},
      {"ISO-8859-1",
       "a C1 control is no character typed",
       "\x9b"
       "A",
       {kForeign, "A"}},
      {"ANSI_X3.4-1968",
       "every byte beyond ASCII",
       "a\xe9\xa4\xa2",
       {"a", kForeign, kForeign, kForeign}},
      {"none", "a decoder without an encoding reads ASCII", "a\xc3\xa9", {"a", kForeign, kForeign}},
      {"SHIFT_JIS", "Shift-JIS as it is", "\x82\x94\xb1", {"\x82\x94", "\xb1"}},
  });
}

// The keys a terminal names in its terminfo entry: the special key, but Backspace, Enter and the
// keypad's characters.
TEST(KeyDecodeTest, TerminfoStringsGiveTheirKeys) {
  checkCases({
      {"UTF-8+xterm",
       "arrows",
       "\x1bOA\x1bOB\x1bOD\x1bOC",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8+xterm", "Shift-Left, Shift-Down", "\x1b[1;2D\x1b[1;2B", {kSpecial, kSpecial}},
      {"UTF-8+xterm", "Delete", "\x1b[3~", {kSpecial}},
      {"UTF-8+xterm", "F1, F10, F12", "\x1bOP\x1b[21~\x1b[24~", {kSpecial, kSpecial, kSpecial}},
      {"UTF-8+xterm", "Shift-F1, Shift-F5", "\x1b[1;2P\x1b[15;2~", {kSpecial, kSpecial}},
      {"UTF-8+xterm", "Ctrl-F12, Ctrl-Shift-F4", "\x1b[24;5~\x1b[1;6S", {kSpecial, kSpecial}},
      {"UTF-8+xterm", "Alt-F1, Alt-Shift-F3", "\x1b[1;3P\x1b[1;4R", {kSpecial, kSpecial}},
      {"UTF-8+xterm",
       "Ctrl-Up, Alt-Left, Ctrl-Left, Ctrl-Home",
       "\x1b[1;5A\x1b[1;3D\x1b[1;5D\x1b[1;5H",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8+xterm", "Ctrl-Delete, Ctrl-Alt-PgDn", "\x1b[3;5~\x1b[6;7~", {kSpecial, kSpecial}},
      {"UTF-8+xterm", "Home and End in keypad mode", "\x1bOH\x1bOF", {kSpecial, kSpecial}},
      {"UTF-8+xterm", "Backspace and keypad Enter", "\x7f\x1bOM", {"\x08", "\r"}},
      {"UTF-8+xterm",
       "keypad 7 and 5 with NumLock on, centre without",
       "\x1bOw\x1bOu\x1bOE",
       {"7", "5", kSpecial}},
      {"UTF-8+xterm", "back-tab", "\x1b[Z", {kSpecial}},
      {"UTF-8+xterm",
       "keys the entry does not name still decode",
       "\x1b[1~\x1b[4~\x1b[A",
       {kSpecial, kSpecial, kSpecial}},
  });
}

TEST(KeyDecodeTest, TerminfoStringsComeBeforeTheGrammar) {
  checkCases({
      {"UTF-8+madeup", "a string the grammar reads otherwise", "\x1bOP", {"\r"}},
      {"UTF-8", "... which the grammar alone reads as F1", "\x1bOP", {kSpecial}},
      {"UTF-8+madeup", "a made-up string", "\x1b#h", {kSpecial}},
      {"UTF-8", "... Alt-# and a letter without it", "\x1b#h", {kSpecial, "h"}},
      {"UTF-8+madeup", "the longest match", "\x1bzz\x1bz", {kSpecial, kSpecial}},
      {"UTF-8+madeup", "a string inside another", "\x1bzq", {kSpecial, "q"}},
      {"UTF-8+madeup", "the first of two names for one string", "\x1b[1~", {kSpecial}},
      {"UTF-8+madeup", "a one-byte cursor key is refused: LF stays Enter", "\n", {"\r"}},
      {"UTF-8+madeup", "a string that starts printable is refused", "x1", {"x", "1"}},
      {"UTF-8+madeup", "a name the decoder does not know is refused", "\x1b#x", {kSpecial, "x"}},
      {"UTF-8+linux",
       "the Linux console",
       "\x1b[[A\x1b[[E\x1b[1~\x1b[G",
       {kSpecial, kSpecial, kSpecial, kSpecial}},
      {"UTF-8+linux", "back-tab as Escape and Tab", "\x1b\t", {kSpecial}},
      {"UTF-8", "... which is Alt-Tab elsewhere", "\x1b\t", {kSpecial}},
  });
}

TEST(KeyDecodeTest, EveryCapabilityAskedForHasAKey) {
  Strings strings;
  std::set<std::string> names;
  for (std::size_t i = 0; i < kKeyCapabilityCount; ++i) {
    EXPECT_TRUE(names.insert(kKeyCapabilities[i]).second) << kKeyCapabilities[i];
    strings.emplace_back(kKeyCapabilities[i], "\x1b\x01" + std::to_string(i));
  }
  KeyDecoder decoder;
  setKeyStrings(&decoder, strings);
  for (std::size_t i = 0; i < kKeyCapabilityCount; ++i) {
    std::string bytes = "\x1b\x01" + std::to_string(i);
    std::string key;
    std::size_t taken = decodeKey(decoder, bytes, true, &key);
    SCOPED_TRACE(kKeyCapabilities[i]);
    EXPECT_EQ(taken, bytes.size());
    std::string_view name = kKeyCapabilities[i];
    EXPECT_EQ(key, name == "kent" ? "\r" : name == "kbs" ? "\x08" : kSpecial);
  }
}

}  // namespace
