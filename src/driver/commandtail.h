// The command tail: a player name and the -NT switch, in any order and letter case.
#pragma once

#include <string>
#include <string_view>

struct CommandTail {
  bool monochrome = false;
  std::string name;  // empty when none was given
};

// The switch as the tail holds it once upper-cased.
inline constexpr std::string_view kMonochromeSwitch = "-NT";

// The program's arguments joined by single spaces.
std::string joinArguments(int argc, char** argv);
// What the command-tail rule reads of arguments: leading blanks skipped, the end at the first CR
// or NUL, even right after a lead byte.
std::string_view tailText(std::string_view arguments);
CommandTail parseCommandTail(std::string_view tail);
