// klavo.lis: every registry record as one text line of plain numbers.
#pragma once

#include <string>

#include "records/records.h"

// Writes klavo.lis afresh from klavo.who; a wait for the registry's lock shows on the records'
// screen, when they have one.
bool exportPlayerList(Records& records, std::string* err);
