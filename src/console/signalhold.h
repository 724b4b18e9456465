// Holding the signals that would end the program, for work that must be through, whole, when it
// ends: a record write, the copy of a file in place, the program's own end. Faults of the
// program itself (SIGSEGV and its kin) cannot wait, and a SIGKILL never does.
#pragma once

#include <signal.h>

struct HeldSignals {
  sigset_t before;
};

// Every signal but the faults waits from here to releaseSignals; holds may nest.
HeldSignals holdSignals();
void releaseSignals(const HeldSignals& held);
// Whether a hold is in force: a wait for keys then lets no signal through either.
bool signalsHeld();
