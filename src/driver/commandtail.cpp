#include "driver/commandtail.h"

#include "console/shiftjis.h"

std::string joinArguments(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

CommandTail parseCommandTail(std::string_view tail) {
  size_t start = tail.find_first_not_of(' ');
  tail.remove_prefix(start == std::string_view::npos ? tail.size() : start);
  // CR or NUL ends the tail, even right after a lead byte.
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  std::string text = upperCased(tail, false);

  CommandTail result;
  size_t p = text.find("-NT");
  if (p != std::string::npos) {
    // Whatever follows the switch is dropped, even a name.
    result.monochrome = true;
    text = std::string(withoutTrailingBlanks(std::string_view(text).substr(0, p), false));
  }
  result.name = text;
  return result;
}
