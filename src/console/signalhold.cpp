#include "console/signalhold.h"

#include <initializer_list>

namespace {

// Holds in force; the signal mask itself is the process's, so this count is too.
int holds = 0;

sigset_t heldSet() {
  sigset_t all;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
    sigdelset(&all, fault);
  return all;
}

}  // namespace

// sigprocmask fails only for a `how` it does not know, and SIG_BLOCK and SIG_SETMASK it knows.
SignalHold::SignalHold() {
  sigset_t all = heldSet();
  sigprocmask(SIG_BLOCK, &all, &before);
  ++holds;
}

SignalHold::~SignalHold() {
  --holds;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void holdSignalsForGood() {
  sigset_t all = heldSet();
  sigprocmask(SIG_BLOCK, &all, nullptr);
  ++holds;
}

bool signalsHeld() {
  return holds > 0;
}
