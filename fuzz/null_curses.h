// A curses screen for the fuzz targets: a terminal of the given type that writes to /dev/null,
// with colours started as the program starts them, and the UTF-8 locale the program runs in.
#pragma once

bool startFuzzCurses(const char* terminalType);
