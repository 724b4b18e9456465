// The descriptors the program starts with: standard input, output and error as descriptors 0-2
// before it opens any file, and room under the limit on open files for all it opens.
#pragma once

#include <sys/resource.h>

#include <string>

// Opens /dev/null onto each of descriptors 0-2 that is closed, so that no file the program opens
// later becomes one of them. False when it cannot: there is then nowhere safe for a message.
bool openStandardDescriptors();

// The most descriptors a run has open at once: 0-2, two files of its own, and two that a user
// lookup opens under them.
constexpr rlim_t kDescriptorsNeeded = 7;

// Whether the limit on open files leaves room for kDescriptorsNeeded, raising a soft limit where
// the hard one allows; false, with the message for the player in err, where it does not.
bool makeRoomForDescriptors(std::string* err);
