/*
 * Sorts the joined arguments by their first word and, for a game, turns them into a parsed command
 * tail or a message saying why the name is refused. Both the sorting and the unknown-option
 * message take that word from the same helper, so the word reported is the one that was judged.
 * Reading the tail converts the whole text to Shift-JIS first, parses it second and checks the
 * parsed name for control bytes last. Nothing here prints or exits: results go back as values and
 * strings.
 */
#include "driver/commandline.h"

#include <cstdio>

#include "console/encoding.h"
#include "console/shiftjis.h"
#include "records/record.h"

// The synopsis must stay first and end at the first blank line, because unknownOptionText cuts the
// text there.
const char kUsageText[] =
    "Usage: klavo [NAME] [-NT]\n"
    "       klavo --ranking\n"
    "       klavo --help | -h | --version\n"
    "\n"
    "KLAVOR-STADIA 1.40, a one-minute typing game for an 80 x 25 terminal.\n"
    "\n"
    "  NAME   play as this player, without the name question and its confirmation\n"
    "  -NT    monochrome: every colour shows as white; whatever follows is ignored\n"
    "Both may come in any order and letter case; without a name the game asks.\n"
    "A name that begins with \"-\" is typed at the prompt.\n"
    "\n"
    "  --ranking   print the ranking of the players of the current directory, as\n"
    "              klavo.rnk would hold it now, every name in full; no game is\n"
    "              played and no file is written\n"
    "\n"
    "Files, in the current directory:\n"
    "  klavo.who   the player registry, with its journal klavo.who.jnl\n"
    "  klavo.rnk   the ranking, written after the last game\n"
    "  klavo.lis   the player list, written for the name ALLLIST\n"
    "\n"
    "The manual: man 6 klavo (in the source tree: man -l doc/klavo.6).\n";

const char kVersionText[] = "klavo (KLAVOR-STADIA) 1.40\n";

namespace {

std::string hexByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

// What a name may hold, in words a player knows: the characters that have a place in the
// registry's Shift-JIS. ASCII alone, as the message is written in any locale.
const char kNameLetters[] =
    "A name may hold the letters A to Z in either case, digits, spaces and the signs of an "
    "English keyboard, Japanese kana and kanji, and Greek and Cyrillic letters.";

// A control byte as a player would type it.
std::string keyOfControl(unsigned char b) {
  // Adding '@' (0x40) turns 0x01 into "Ctrl-A" and 0x1F into "Ctrl-_". Delete needs its own case,
  // as 0x7F + 0x40 is 0xBF, which is not ASCII.
  switch (b) {
    case '\t':
      return "a Tab";
    case '\n':
      return "a line break";
    case 0x1B:
      return "Escape";
    case 0x7F:
      return "Delete";
    default:
      return std::string("Ctrl-") + static_cast<char>(b + '@');
  }
}

// The locale's character set as its players call it.
std::string codesetName(const std::string& codeset) {
  return codeset == "ANSI_X3.4-1968" ? "ASCII" : codeset;
}

// The tail's first word, as the command-tail rule reads the tail.
std::string_view firstWord(std::string_view arguments) {
  std::string_view tail = tailText(arguments);
  // Without a blank, find gives npos and substr keeps the whole tail; an empty tail gives an empty
  // word, which commandRequest takes as a game.
  return tail.substr(0, tail.find(' '));
}

// The switch in any case, with or without more behind it.
bool beginsWithSwitch(std::string_view word) {
  // Only as many characters as the switch has are compared, so a shorter word never matches.
  return upperCased(word.substr(0, kMonochromeSwitch.size()), false) == kMonochromeSwitch;
}

}  // namespace

CommandRequest commandRequest(std::string_view arguments) {
  std::string_view word = firstWord(arguments);
  if (word == "--help" || word == "-h") return CommandRequest::usage;
  if (word == "--version") return CommandRequest::version;
  if (word == "--ranking") return CommandRequest::ranking;
  // The long options are matched exactly and in lower case above, so "--HELP" ends up here as
  // unknown.
  if (!word.empty() && word[0] == '-' && !beginsWithSwitch(word))
    return CommandRequest::unknownOption;
  return CommandRequest::play;
}

std::string unknownOptionText(std::string_view arguments) {
  std::string_view first = firstWord(arguments);
  std::string word = printableText(first.data(), first.size());
  std::string_view usage = kUsageText;
  // The + 1 keeps the first of the two line breaks, so the synopsis ends its last line and the
  // hint starts on a new one.
  std::string_view synopsis = usage.substr(0, usage.find("\n\n") + 1);
  return "klavo: unrecognized option '" + word + "'\n" + std::string(synopsis) +
         "Try 'klavo --help' for more information.\n";
}

bool readCommandTail(const Encoding& encoding, std::string_view arguments, CommandTail* tail,
                     std::string* err) {
  // The whole tail first, as the command-tail rule reads Shift-JIS bytes.
  std::string shiftJis;
  TextStop stop;
  if (!shiftJisOfText(encoding, arguments, &shiftJis, &stop)) {
    // A zero length marks a byte that could not be read as text, so it is shown in hex; otherwise
    // the span is a readable character and is quoted as typed.
    if (stop.length == 0)
      *err = "byte " + hexByte(static_cast<unsigned char>(arguments[stop.at])) +
             " of the command line is no letter in " + codesetName(encoding.codeset) +
             ", the locale's way of writing text: play in the locale of your terminal (LANG or "
             "LC_ALL).";
    else
      *err = std::string(arguments.substr(stop.at, stop.length)) +
             " cannot be part of a player's name.\n" + kNameLetters;
    return false;
  }

  CommandTail parsed = parseCommandTail(shiftJis);
  // Looking at single bytes works on Shift-JIS because no byte of a two-byte character is below
  // 0x40 or equal to 0x7F.
  for (char c : parsed.name) {
    unsigned char b = static_cast<unsigned char>(c);
    if (isControlByte(b)) {
      *err = "a player's name cannot hold a key such as Tab, Enter or Escape, and this one holds " +
             keyOfControl(b) + ".\n" + kNameLetters;
      return false;
    }
  }
  *tail = parsed;
  // The caller's tail is assigned only once every check has passed; after a refusal it is
  // unchanged.
  return true;
}
