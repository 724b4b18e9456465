// The run order: start-up, sign-in, the play-again loop with the midnight guard, the ranking.
#pragma once

struct CommandTail;
struct Screen;

// Returns the exit status of a normal end; failures end the program on their own. The screen is
// the caller's so that its last state can be looked at. The command tail is read before the
// terminal is taken, so that a tail the game cannot use is refused without it.
int runProgram(Screen& screen, const CommandTail& tail);
