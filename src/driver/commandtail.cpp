/*
 * Joins the arguments into one string, then trims and upper-cases it and splits it at the switch
 * into name and flag.
 */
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

std::string_view tailText(std::string_view arguments) {
  size_t start = arguments.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view tail = arguments.substr(start);
  // The explicit length 2 keeps the NUL in the set; without a match, npos takes everything.
  return tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
}

CommandTail parseCommandTail(std::string_view tail) {
  std::string text = upperCased(tailText(tail), false);

  CommandTail result;
  size_t p = text.find(kMonochromeSwitch);
  if (p != std::string::npos) {
    // Whatever follows the switch is dropped, even a name.
    result.monochrome = true;
    // Blanks go only here: "taro -nt" gives "TARO", but "taro " keeps its blank.
    text = std::string(withoutTrailingBlanks(std::string_view(text).substr(0, p), false));
  }
  result.name = text;
  return result;
}
