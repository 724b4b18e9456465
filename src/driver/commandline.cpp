#include "driver/commandline.h"

#include <cstdio>

#include "console/encoding.h"

const char kUsageText[] =
    "Usage: klavo [NAME] [-NT]\n"
    "       klavo --help | -h | --version\n"
    "\n"
    "KLAVOR-STADIA 1.40, a one-minute typing game for an 80 x 25 terminal.\n"
    "\n"
    "  NAME   play as this player, without the name question and its confirmation\n"
    "  -NT    monochrome: every colour shows as white; whatever follows is ignored\n"
    "Both may come in any order and letter case; without a name the game asks.\n"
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

}  // namespace

CommandRequest commandRequest(std::string_view arguments) {
  if (arguments == "--help" || arguments == "-h") return CommandRequest::usage;
  if (arguments == "--version") return CommandRequest::version;
  return CommandRequest::play;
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
