// Holding the signals that would end the program, for work that must be through, whole, when it
// ends: a record write, the copy of a file in place, the program's own end. Faults of the
// program itself (SIGSEGV and its kin) cannot wait, and a SIGKILL never does.
#pragma once

#include <signal.h>

// Every signal but the faults waits while a SignalHold lives; holds may nest, each giving back
// the mask it found.
struct SignalHold {
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  sigset_t before;
};

// The same for the rest of the program's life: for its end, which gives the terminal back
// whatever arrives meanwhile.
void holdSignalsForGood();
// Whether a hold is in force: a wait for keys then lets no signal through either.
bool signalsHeld();
