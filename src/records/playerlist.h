// klavo.lis: every registry record as one text line of plain numbers.
#pragma once

void exportPlayerList();
