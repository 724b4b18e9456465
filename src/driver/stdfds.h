// The descriptors the program starts with: standard input, output and error as descriptors 0-2
// before it opens any file, and room under the limit on open files for all it opens.
#pragma once

#include <sys/resource.h>

#include <string>

// Opens /dev/null onto each of descriptors 0-2 that is closed, so that no file the program opens
// later becomes one of them: an error message would otherwise be written into klavo.who.
void openStandardDescriptors();

// The most descriptors the program has open at once: standard input, output and error; two files
// of its own (klavo.who and its journal, or the registry being ranked and the new ranking or list
// beside it); and two more that the C library opens for a moment under them, when it walks the
// user databases to learn whether a journal's owner is in the registry's group.
constexpr rlim_t kDescriptorsNeeded = 7;

// Whether the limit on open files (`ulimit -n`) leaves room for kDescriptorsNeeded; a soft limit
// below it is raised where the hard limit allows. False, with the message for the player in err,
// where it does not.
bool makeRoomForDescriptors(std::string* err);
