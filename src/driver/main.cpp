#include "console/screen.h"
#include "console/terminal.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  terminalStart();
  static Screen screen;
  return runProgram(screen, argc, argv);
}
