// The run order: start-up, sign-in, the play-again loop with the midnight guard, the ranking.
#pragma once

// Returns the exit status of a normal end; failures end the program on their own.
int runProgram(int argc, char** argv);
