#include "driver/signin.h"

#include <cstring>

#include "console/keyboard.h"
#include "console/lineinput.h"
#include "console/screen.h"
#include "console/shiftjis.h"
#include "records/playerlist.h"
#include "records/registry.h"

namespace {

// "再入力してください" in Shift-JIS.
const char kReenter[] =
    "\x8d\xc4\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";

// The name without trailing blanks, spaces or full-width spaces, read character by character so
// that the second byte of a double-byte character is never taken for a blank.
std::string strippedName(const std::string& name) {
  size_t keep = 0;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t width = (isLeadByte(c) && i + 1 < name.size()) ? 2 : 1;
    bool blank = c == ' ' || isFullWidthSpace(name, i);
    i += width;
    if (!blank) keep = i;
  }
  return name.substr(0, keep);
}

std::string typedNameText(Screen& screen) {
  for (;;) {
    writeText(screen, "Your Name? (or[CR])");
    std::string nameText;
    if (parseNameLine(readLine(screen), &nameText)) return nameText;
    writeLine(screen, kReenter);
  }
}

}  // namespace

std::string normaliseName(const std::string& nameText) {
  std::string name;
  for (size_t i = 0; i < nameText.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(nameText[i]);
    if (isLeadByte(c) && i + 1 < nameText.size()) {
      unsigned char next = static_cast<unsigned char>(nameText[i + 1]);
      if (c == 0x82 && next >= 0x81 && next <= 0x9A) next -= 0x21;  // full-width a-z
      name += static_cast<char>(c);
      name += static_cast<char>(next);
      ++i;
    } else {
      name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    }
  }
  // The cut counts bytes, so it may keep only the first byte of a double-byte character.
  name.resize(sizeof(PlayerRecord::name), ' ');
  return name;
}

bool askOk(Screen& screen) {
  selectColour(screen, 23);
  writeLine(screen, "OK? (Y/N)");
  selectColour(screen, 7);
  std::string key = waitForKey(screen);
  return key == "Y" || key == "y";
}

std::string signIn(Screen& screen, Registry& registry, const std::string& commandName) {
  for (;;) {
    clearScreen(screen);
    std::string name = normaliseName(commandName.empty() ? typedNameText(screen) : commandName);
    std::string stripped = strippedName(name);
    if (stripped.empty()) {
      name = kGuestName;
    } else if (stripped == "ALLLIST") {
      exportPlayerList(registry.screen);
    }
    std::memcpy(registry.current.name, name.data(), sizeof registry.current.name);
    lookupPlayer(registry);

    if (registry.registered)
      writeLine(screen,
                name + " : Entered on " +
                    printableText(registry.current.entryDate, sizeof registry.current.entryDate));
    else
      writeLine(screen, name + " : New Entry");

    if (commandName.empty() && !askOk(screen)) continue;
    return "  PLAYER'S NAME: " + name + "  ";
  }
}
