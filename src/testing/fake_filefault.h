// The file-fault seam for tests: the chosen kind of call fails once with errnoValue, after skip
// calls of that kind have succeeded. A failing write may first store shortBytes of its data, as
// a full disk does. With stop set the process ends at once at that call instead, with status
// kFaultStopStatus and nothing cleaned up, as if killed: the files then show what they held just
// before the call, or, for a write with shortBytes, with that much of it stored, as a kill in the
// middle leaves it.
#pragma once

#include "records/filefault.h"

struct FileFault {
  FileCall call = FileCall::none;
  int errnoValue = 0;
  int skip = 0;
  int shortBytes = 0;
  bool stop = false;
};
constexpr int kFaultStopStatus = 86;
extern FileFault fileFault;
