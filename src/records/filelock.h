// Record locks on the program's files, by which programs sharing a directory take turns, and
// the wait for a lock that another program holds, which the console shows on the screen.
#pragma once

#include <string>

#include "records/disk.h"

struct Screen;

// Locks the whole of fd, the file name (exclusive: for writing; otherwise shared), however long
// it grows, until it is closed. While another program holds a lock that does not go with this
// one, the console shows "Waiting for <name> ..." after a second and a Ctrl-C ends the wait; the
// screen itself stays as it is. The lock is taken within moments of its release: the holder's
// close wakes the wait. Without a screen the wait is silent.
bool lockFile(Disk& disk, int fd, const char* name, bool exclusive, Screen* screen,
              std::string* err);
