/* The floor of the benchmark's comparison: a program that reads a key and writes one byte, in
   the terminal's raw mode, and nothing else. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios mode;
  tcgetattr(0, &mode);
  cfmakeraw(&mode);
  tcsetattr(0, TCSANOW, &mode);
  char key;
  while (read(0, &key, 1) == 1) write(1, "x", 1);
  return 0;
}
