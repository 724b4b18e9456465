// The one place that includes curses: wide-character ncurses with its terminfo layer.
#pragma once

#ifdef KLAVO_CORE_LIBRARY
#error "curses and terminfo belong to the terminal layer, never to the core library"
#endif

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

// term.h defines these as macros over the terminal description; ours are ordinary names.
#undef lines
#undef columns
