// The one place that includes terminfo (ncurses' libtinfo): the terminal layer's lookup of its
// strings. Curses itself is never used.
#pragma once

#include "terminal/wall.h"

#include <term.h>

// term.h defines these as macros over the terminal description; ours are ordinary names.
#undef lines
#undef columns
