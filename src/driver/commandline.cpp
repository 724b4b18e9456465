#include "driver/commandline.h"

#include <cstdio>

#include "console/encoding.h"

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

std::string codePoint(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

// The tail's first word, as the command-tail rule reads the tail.
std::string_view firstWord(std::string_view arguments) {
  size_t start = arguments.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view tail = arguments.substr(start);
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  return tail.substr(0, tail.find(' '));
}

bool isSwitch(std::string_view word) {
  return word.size() >= 3 && word[0] == '-' && (word[1] == 'N' || word[1] == 'n') &&
         (word[2] == 'T' || word[2] == 't');
}

}  // namespace

CommandRequest commandRequest(std::string_view arguments) {
  std::string_view word = firstWord(arguments);
  if (word == "--help" || word == "-h") return CommandRequest::usage;
  if (word == "--version") return CommandRequest::version;
  if (word == "--ranking") return CommandRequest::ranking;
  if (!word.empty() && word[0] == '-' && !isSwitch(word)) return CommandRequest::unknownOption;
  return CommandRequest::play;
}

std::string unknownOptionText(std::string_view arguments) {
  std::string word(firstWord(arguments));
  for (char& c : word)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  std::string_view usage = kUsageText;
  std::string_view synopsis = usage.substr(0, usage.find("\n\n") + 1);
  return "klavo: unrecognized option '" + word + "'\n" + std::string(synopsis) +
         "Try 'klavo --help' for more information.\n";
}

bool readCommandTail(const Encoding& encoding, std::string_view arguments, CommandTail* tail,
                     std::string* err) {
  // The whole tail first, as the command-tail rule reads Shift-JIS bytes.
  std::string shiftJis;
  for (std::string_view rest = arguments; !rest.empty();) {
    char32_t ch = 0;
    std::size_t length = 0;
    std::string bytes;
    if (decodeCharacter(encoding, rest, &ch, &length) != Decoded::complete) {
      *err = "byte " + hexByte(static_cast<unsigned char>(rest[0])) +
             " on the command line is no character of the locale's character set, " +
             encoding.codeset + ".";
      return false;
    }
    if (!shiftJisOfCharacter(ch, &bytes)) {
      *err = std::string(rest.substr(0, length)) + " (" + codePoint(ch) +
             ") on the command line has no Shift-JIS form, so no player's name can hold it.";
      return false;
    }
    shiftJis += bytes;
    rest.remove_prefix(length);
  }

  CommandTail parsed = parseCommandTail(shiftJis);
  for (char c : parsed.name) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      *err =
          "a player's name cannot hold control characters, and this one holds " + hexByte(b) + ".";
      return false;
    }
  }
  *tail = parsed;
  return true;
}
