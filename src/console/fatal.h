// The way out on failure: the temporary file removed, the terminal restored, the reason reported,
// status 1; and the texts of file errors.
#pragma once

#include <string>

// Removes the temporary file, restores the terminal and reports message; returns the exit status,
// 1, for the caller to end with.
int reportFailure(const std::string& message);
// The same, ending the program at once: for a failure below callers that could not go on.
[[noreturn]] void fatal(const std::string& message);

// The message of a file operation refused by the system: it names the operation and its error
// number, "(ERR=61)" style, mapped from errno; advice, when given, follows on a line of its own.
std::string fileErrorText(const std::string& what, int errnoValue,
                          const std::string& advice = std::string());
int dosErrorNumber(int errnoValue);
