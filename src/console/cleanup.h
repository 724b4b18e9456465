// The one temporary file the program may have open at a time, removed on every way out that
// still runs code: a fatal error, a signal, the end of the program.
#pragma once

// Remembers path (relative to the current directory, as the program never changes it) until
// forgetTemporaryFile; a path too long to remember is not removed.
void rememberTemporaryFile(const char* path);
void forgetTemporaryFile();
// Removes the remembered file, if any, and forgets it. Safe in a signal handler: one unlink of a
// fixed buffer, no allocation.
void removeTemporaryFile();
