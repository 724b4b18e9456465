// The write in place of a file that may not be replaced: in a directory with the sticky bit only
// a file's owner may rename another file over it, but whoever may write it may overwrite it.
#pragma once

#include <string>

struct Screen;

// Copies the whole of source, a finished file of the program's, over the file under name, as
// openRegular opens it, under the registry's writers' lock (lockWriters; the wait shows on
// screen, when given). Room for it is
// taken first, so that a full disk or `ulimit -f` leaves the file as it was; a failure or a
// Ctrl-C in the middle of the copy leaves it empty, never a mixture of the old and the new.
// Ends the program on failure.
void writeInPlace(const std::string& name, int source, Screen* screen);
