/*
 * Turns the registry into a text list in one pass: records are scanned in file order, formatted
 * into a block on the stack and handed on a block at a time. The new list takes its name only in
 * the last step, so a failure before that leaves the old one standing.
 */
#include "records/playerlist.h"

#include <string_view>

#include "console/numtext.h"
#include "records/record.h"
#include "records/regfile.h"
#include "records/textfile.h"

namespace {

const char kListName[] = "klavo.lis";

// A line holds the two text fields, eight plain numbers and CR LF.
constexpr size_t kLongestListLine = 8 + 10 + 8 * kLongestPlainText + 2;

char* putListLine(char* out, const PlayerRecord& record) {
  out = putPrintableText(out, record.name, sizeof record.name);
  out = putPrintableText(out, record.entryDate, sizeof record.entryDate);
  out = putPlainInt(out, record.gamesPlayed);
  out = putPlainInt(out, record.totalHits);
  out = putPlainInt(out, record.totalMisses);
  out = putPlainInt(out, record.bestScore);
  out = putPlainSingle(out, record.recentAverage);
  out = putPlainInt(out, record.lastScore);
  out = putPlainInt(out, record.previousScore);
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

bool exportPlayerList(Records& records, std::string* err) {
  RegistryFile registry;
  TextFileOut list;
  RecordScan scan;
  if (!openRegistry(records, false, &registry, err) ||
      !createTextFile(records, kListName, &registry.status, &list, err) ||
      !startScan(registry, 1, &scan, err))
    return false;
  char block[1 << 14];
  char* end = block;
  long number;
  while (const unsigned char* bytes = nextRecord(scan, &number)) {
    // Checked before formatting, since putListLine has no bound of its own: a block without room
    // for a longest line is emptied first.
    if (end + kLongestListLine > block + sizeof block) {
      if (!addText(list, std::string_view(block, end - block), err)) return false;
      end = block;
    }
    end = putListLine(end, decodeRecord(bytes, kRecordSize));
  }
  // A null from nextRecord means the end or a failed read; scanSucceeded tells which before the
  // last, part-filled block goes out.
  return scanSucceeded(scan, err) && addText(list, std::string_view(block, end - block), err) &&
         closeRegistry(registry, err) && commitTextFile(list, nullptr, err);
}
