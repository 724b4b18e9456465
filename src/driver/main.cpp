#include <cstdio>
#include <string>

#include "console/encoding.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "driver/commandline.h"
#include "driver/commandtail.h"
#include "driver/rankingcommand.h"
#include "driver/run.h"
#include "driver/stdfds.h"
#include "records/disk.h"

namespace {

// The usage and the version may go into a pipe; a failed write is the one thing to report.
int writeOut(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::perror("klavo: standard output");
  return 1;
}

}  // namespace

// Everything the command line can settle is settled before the terminal is taken and before
// any file is opened.
int main(int argc, char** argv) {
  RealDisk disk;
  // Before anything is opened: a file must never become standard error by chance. Without
  // /dev/null there is nowhere safe to put a message, nor to run.
  if (!openStandardDescriptors()) return 1;
  std::string arguments = joinArguments(argc, argv);
  switch (commandRequest(arguments)) {
    case CommandRequest::usage:
      return writeOut(kUsageText);
    case CommandRequest::version:
      return writeOut(kVersionText);
    case CommandRequest::ranking:
      // Without the terminal: the signals keep their own ways, so Ctrl-C ends it at once.
      return printRanking(disk);
    case CommandRequest::unknownOption:
      // A mistyped option, not a name: a player once stored stays in the registry for good.
      std::fputs(unknownOptionText(arguments).c_str(), stderr);
      return 2;
    case CommandRequest::play:
      break;
  }

  // A game needs its files and the lookups under them; too few descriptors would make a lookup
  // fail without a word, so the limit is told before anything is opened.
  std::string err;
  if (!makeRoomForDescriptors(&err)) {
    std::fprintf(stderr, "klavo: %s\n", err.c_str());
    return 1;
  }

  // The locale and its character set are set up once, here: the command line is read in them,
  // and the terminal speaks them.
  std::string localeErr;
  bool localeInstalled = useUserLocale(&localeErr);
  Encoding encoding;
  if (!openLocaleEncoding(&encoding, &err)) {
    std::fprintf(stderr, "klavo: %s\n", err.c_str());
    return 1;
  }
  CommandTail tail;
  if (!readCommandTail(encoding, arguments, &tail, &err)) {
    std::fprintf(stderr, "klavo: %s\n", err.c_str());
    if (!localeInstalled) std::fprintf(stderr, "klavo: %s\n", localeErr.c_str());
    return 2;
  }

  if (!terminalStart(&encoding, &err)) {
    std::fprintf(stderr, "klavo: %s\n", err.c_str());
    return 1;
  }
  static Screen screen;
  return runProgram(screen, tail, disk);
}
