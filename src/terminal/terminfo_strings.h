// The frame writer's strings from the terminal's terminfo description (libtinfo): looked up and
// expanded once at start, so that nothing else in the program calls terminfo for output.
#pragma once

#include "terminal/wall.h"

#include <string>

struct TermStrings;

// Loads the description of term (TERM when null) for the terminal on fd. False with a message
// naming TERM when the type is unknown or the terminal cannot place its cursor. Leaves no
// terminfo state behind.
bool loadTermStrings(const char* term, int fd, TermStrings* out, std::string* err);
