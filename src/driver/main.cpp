#include "console/screen.h"
#include "console/terminal.h"
#include "driver/run.h"
#include "driver/stdfds.h"

int main(int argc, char** argv) {
  openStandardDescriptors();
  terminalStart();
  static Screen screen;
  return runProgram(screen, argc, argv);
}
