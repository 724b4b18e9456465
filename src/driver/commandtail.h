// The command tail: a player name and the -NT switch, in any order and letter case.
#pragma once

#include <string>
#include <string_view>

struct CommandTail {
  bool monochrome = false;
  std::string name;  // empty when none was given
};

// The program's arguments joined by single spaces.
std::string joinArguments(int argc, char** argv);
CommandTail parseCommandTail(std::string_view tail);
