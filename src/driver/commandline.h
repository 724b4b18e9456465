// The command line before the terminal is taken: the usage, the version and an unknown option,
// which end the program at once, and the command tail of a game, read from the locale's encoding
// into Shift-JIS.
#pragma once

#include <string>
#include <string_view>

#include "driver/commandtail.h"

struct Encoding;

enum class CommandRequest { play, usage, version, ranking, unknownOption };

// What the first word of the tail asks for, the tail read as the command-tail rule reads it
// (leading blanks skipped, the end at CR or NUL): "-h" or "--help" the usage, "--version" the
// version and "--ranking" the ranking, whatever follows; any other word that begins with "-" and
// is not the switch (which is "-NT" in any case, with or without more behind it) is an unknown
// option. Every other tail is a game's, so a name that begins with "-" can only be typed at the
// prompt.
CommandRequest commandRequest(std::string_view arguments);

extern const char kUsageText[];
extern const char kVersionText[];

// For an unknown option: the message that names the first word, the short usage and where the
// rest is, for standard error. Control bytes of the word show as "?".
std::string unknownOptionText(std::string_view arguments);

// The arguments, joined and in encoding, as Shift-JIS through the command-tail rule. False, with
// the reason in err, for bytes that are no character of encoding, a character without a Shift-JIS
// form, or a name with a control byte (below 32, or 127), which would move the cursor of every
// ranking display and break the ranking's lines.
bool readCommandTail(const Encoding& encoding, std::string_view arguments, CommandTail* tail,
                     std::string* err);
