// The command line, settled before the terminal is taken: the usage, the version, an unknown
// option, and a game's command tail read from the locale's encoding into Shift-JIS.
#pragma once

#include <string>
#include <string_view>

#include "driver/commandtail.h"

struct Encoding;

enum class CommandRequest { play, usage, version, ranking, unknownOption };

// What the tail's first word asks for: "-h" or "--help" the usage, "--version" the version,
// "--ranking" the ranking, another word that begins with "-" but not with the switch an unknown
// option, all else a game.
CommandRequest commandRequest(std::string_view arguments);

extern const char kUsageText[];
extern const char kVersionText[];

// For standard error: the unknown option named, control bytes as "?", and the short usage.
std::string unknownOptionText(std::string_view arguments);

// The joined arguments, in encoding, through the command-tail rule as Shift-JIS. False, with the
// reason in err in a player's words, for a name the registry cannot hold: bytes that are no text
// of encoding, a character without a Shift-JIS form, a control byte.
bool readCommandTail(const Encoding& encoding, std::string_view arguments, CommandTail* tail,
                     std::string* err);
