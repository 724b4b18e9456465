/*
 * Sets the UTF-8 locale, then opens a curses screen on /dev/null, returning false at the first of
 * these steps that fails; a terminal without colours still counts as started.
 */
#include "null_curses.h"

#include <clocale>
#include <cstdio>

#include "console/curses_api.h"
#include "console/curses_colour.h"

bool startFuzzCurses(const char* terminalType) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) return false;
  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  if (out == nullptr || in == nullptr) return false;
  if (newterm(terminalType, out, in) == nullptr) return false;
  if (has_colors() && start_color() == OK) setupColourPairs(use_default_colors() == OK);
  return true;
}
