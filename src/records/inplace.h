// The write in place of a file that may not be replaced: in a directory with the sticky bit only
// a file's owner may rename another file over it, but whoever may write it may overwrite it.
#pragma once

#include <string>

#include "records/records.h"

// Copies the whole of source, a finished file of the program's, over the file under name, as
// openRegular opens it, under the registry's writers' lock (lockWriters), never a lock on the
// file itself. At every moment the file holds the old text, nothing, or the first part of the
// new, never the old and the new together: room for the new is asked for first, so that a full
// disk or `ulimit -f` leaves the old file whole; a failure or a Ctrl-C in the middle of the copy
// leaves it empty.
bool writeInPlace(Records& records, const std::string& name, int source, std::string* err);
