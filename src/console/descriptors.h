// Telling a set-up that failed for want of a descriptor from one that failed for its own reasons,
// so that the player is sent to the limit on open files, not to a terminal type or a character set.
#pragma once

#include <string>

// True, with what to raise or close in err, when the program can open no descriptor just now; a
// failure that wanted one then finds none here either.
bool noDescriptorLeft(std::string* err);
