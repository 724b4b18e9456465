/*
 * Each hold saves the mask it found and its release restores that mask, so nested holds must be
 * released innermost first.
 */
#include "console/signalhold.h"

#include <initializer_list>

namespace {

// Nesting depth, not a flag: an inner release must leave signalsHeld() true.
int holds = 0;

}  // namespace

HeldSignals holdSignals() {
  sigset_t all;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
    sigdelset(&all, fault);
  HeldSignals held;
  sigprocmask(SIG_BLOCK, &all, &held.before);
  ++holds;
  return held;
}

void releaseSignals(const HeldSignals& held) {
  --holds;
  sigprocmask(SIG_SETMASK, &held.before, nullptr);
}

bool signalsHeld() {
  return holds > 0;
}
