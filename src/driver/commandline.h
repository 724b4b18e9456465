// The command line before the terminal is taken: the usage and the version, which end the
// program at once, and the command tail of a game, read from the locale's encoding into Shift-JIS.
#pragma once

#include <string>
#include <string_view>

#include "driver/commandtail.h"

struct Encoding;

enum class CommandRequest { play, usage, version };

// The usage for a tail of exactly "--help" or "-h", the version for exactly "--version"; every
// other tail, "--HELP" and "--help taro" too, is a game's.
CommandRequest commandRequest(std::string_view arguments);

extern const char kUsageText[];
extern const char kVersionText[];

// The arguments, joined and in encoding, as Shift-JIS through the command-tail rule. False, with
// the reason in err, for bytes that are no character of encoding, a character without a Shift-JIS
// form, or a name with a control byte (below 32, or 127), which would move the cursor of every
// ranking display and break the ranking's lines.
bool readCommandTail(const Encoding& encoding, std::string_view arguments, CommandTail* tail,
                     std::string* err);
