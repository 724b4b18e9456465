#include "console/terminal.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  terminalStart();
  return runProgram(argc, argv);
}
