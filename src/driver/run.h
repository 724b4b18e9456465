// The run order: start-up, sign-in, the play-again loop with the midnight guard, the ranking.
#pragma once

struct Screen;

// Returns the exit status of a normal end; failures end the program on their own. The screen is
// the caller's so that its last state can be looked at.
int runProgram(Screen& screen, int argc, char** argv);
