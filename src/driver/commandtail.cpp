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
  size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;

  // Upper case, stopping at CR or NUL; the second byte of a double-byte character is no letter.
  std::string text;
  for (size_t i = start; i < tail.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(tail[i]);
    if (c == '\r' || c == '\0') break;
    if (isLeadByte(c) && i + 1 < tail.size()) {
      unsigned char next = static_cast<unsigned char>(tail[i + 1]);
      if (next == '\r' || next == '\0') {
        text += static_cast<char>(c);
        break;
      }
      text += static_cast<char>(c);
      text += static_cast<char>(next);
      ++i;
      continue;
    }
    text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
  }

  CommandTail result;
  size_t p = text.find("-NT");
  if (p != std::string::npos) {
    // Whatever follows the switch is dropped, even a name.
    result.monochrome = true;
    text.resize(p);
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  result.name = text;
  return result;
}
