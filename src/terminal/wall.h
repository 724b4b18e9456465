// Included first by every header of the terminal driver: the core library (the game, its records
// and the console they draw on) talks to the terminal through the seam in console/terminal.h
// alone, and the build refuses anything else.
#pragma once

#ifdef KLAVO_CORE_LIBRARY
#error "the terminal driver belongs to the program and its tests, never to the core library"
#endif
