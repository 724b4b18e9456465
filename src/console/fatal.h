// The one way out on failure: removes the temporary file, restores the terminal, reports and
// exits non-zero.
#pragma once

#include <string>

[[noreturn]] void fatal(const std::string& message);
// The same but for the exit: removes the temporary file, restores the terminal and reports;
// returns the exit status, 1.
int reportFailure(const std::string& message);

// The message of a file operation refused by the system: it names the operation and its error
// number, "(ERR=61)" style, mapped from errno; advice, when given, follows on a line of its own.
std::string fileErrorText(const std::string& what, int errnoValue,
                          const std::string& advice = std::string());
int dosErrorNumber(int errnoValue);
