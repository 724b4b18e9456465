// klavo.lis: every registry record as one text line of plain numbers.
#pragma once

struct Screen;

// A wait for the registry's lock shows on screen, when one is given.
void exportPlayerList(Screen* screen);
