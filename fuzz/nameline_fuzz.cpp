// The name prompt: any keys typed into the line input, and any line through the name-line rules
// and the normalisation to the registry's 8 bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/lineinput.h"
#include "console/screen.h"
#include "driver/signin.h"
#include "testing/fake_terminal.h"

namespace {

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "name line: %s\n", what);
  std::abort();
}

bool isLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

void checkRules(const std::string& line) {
  std::string nameText = "unset";
  if (parseNameLine(line, &nameText)) {
    require(line.find(nameText) != std::string::npos, "name text is not a piece of the line");
  } else {
    require(nameText == "unset", "an invalid line changed the name text");
    nameText = line;  // normalisation must cope with anything
  }
  std::string name = registryName(nameText);
  require(name.size() == 8, "name is not 8 bytes");
  require(registryName(name) == name, "the registry name of a registry name differs");
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (isLeadByte(c)) {
      ++i;  // its second byte is no letter
      continue;
    }
    require(!(c >= 'a' && c <= 'z'), "a lower-case letter is left");
  }
}

// Bytes as a terminal sends them, a tenth of a second apart, for the fake's key decoder: a lead
// byte brings the byte after it. Ctrl-C, which ends the program, is left out wherever it stands,
// the second byte of a pair included: the decoder reads a byte that ends no pair as a key of its
// own. Enter ends the line.
void typeKeys(const std::string& bytes) {
  resetFakeConsole();
  std::string typed;
  for (char c : bytes)
    if (c != '\x03') typed += c;
  double at = 36000;
  for (size_t i = 0; i < typed.size(); ++i) {
    bool pair = isLeadByte(static_cast<unsigned char>(typed[i])) && i + 1 < typed.size();
    size_t length = pair ? 2 : 1;
    scriptKey(at += 0.1, typed.substr(i, length));
    i += length - 1;
  }
  scriptKey(at + 0.1, "\r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    checkRules(bytes);
    return 0;
  }
  typeKeys(bytes);
  static Screen screen;
  resetScreen(screen);
  moveCursor(screen, 1 + data[0] % 25, 1 + (data[0] >> 1) % 80);
  std::string line = readLine(screen);
  require(line.size() <= static_cast<size_t>(kLineInputLimit), "line beyond the limit");
  require(screen.row >= screen.top && screen.row <= screen.bottom, "cursor row outside");
  require(screen.column == 1, "Enter left the cursor off column 1");
  checkRules(line);
  return 0;
}
