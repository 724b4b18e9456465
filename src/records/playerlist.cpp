/*
 * Scans the registry in file order and gathers one line per record in a new file that replaces
 * klavo.lis only at the commit.
 */
#include "records/playerlist.h"

#include <string>

#include "console/numtext.h"
#include "records/record.h"
#include "records/regfile.h"
#include "records/textfile.h"

namespace {

const char kListName[] = "klavo.lis";

// The numbers bring their own blanks, one after and one before, where a minus sign takes its
// place: 2 and 120 give " 2  120 ".
std::string listLine(const PlayerRecord& record) {
  std::string line = printableText(record.name, sizeof record.name);
  line += printableText(record.entryDate, sizeof record.entryDate);
  line += plainInt(record.gamesPlayed);
  line += plainInt(record.totalHits);
  line += plainInt(record.totalMisses);
  line += plainInt(record.bestScore);
  line += plainSingle(record.recentAverage);
  line += plainInt(record.lastScore);
  line += plainInt(record.previousScore);
  line += "\r\n";
  return line;
}

}  // namespace

void exportPlayerList(Screen* screen) {
  RegistryFile registry = openRegistry(false, screen);
  TextFileOut list = createTextFile(kListName, &registry.status, screen);
  RecordScan scan = startScan(registry);
  long number;
  while (const unsigned char* bytes = nextRecord(scan, &number))
    addText(list, listLine(decodeRecord(bytes, kRecordSize)));
  // Closed before the commit, so that a failure here ends the program with the old list still in
  // place.
  closeRegistry(registry);
  commitTextFile(list, nullptr);
}
