// The write in place of a file that may not be replaced: in a directory with the sticky bit only
// a file's owner may rename another file over it, but whoever may write it may overwrite it.
#pragma once

#include <string>

#include "records/records.h"

// Copies the whole of source over the file under name, as openRegular opens it, under the
// registry's writers' lock: the file holds the old text, nothing, or the first part of the new,
// never both; without room for the new beside the old, the old stays whole.
bool writeInPlace(Records& records, const std::string& name, int source, std::string* err);
