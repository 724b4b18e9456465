// The run order: start-up, sign-in, the play-again loop with the midnight guard, the ranking.
#pragma once

struct CommandTail;
struct Disk;
struct Screen;

// Returns the exit status: 0 at a normal end; 1 when the records failed, reported on standard
// error once the terminal is given back. The screen is the caller's so that its last state can
// be looked at; every file call of the records goes through disk. The command tail is read before
// the terminal is taken, so that a tail the game cannot use is refused without it.
int runProgram(Screen& screen, const CommandTail& tail, Disk& disk);
