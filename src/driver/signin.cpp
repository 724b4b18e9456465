/*
 * Turns a command-line or typed name into an 8-byte registry name, looks it up and builds the line
 * shown for the player. signIn runs one loop: a typed name passes typedNameText, registryName, the
 * lookup and askOk, and a no starts the loop again, while a command-line name goes through once
 * without questions. A failed list export or lookup ends it with false and leaves *playerLine
 * unset.
 */
#include "driver/signin.h"

#include <cstring>
#include <string_view>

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

std::string typedNameText(Screen& screen) {
  for (;;) {
    writeText(screen, "Your Name? (or[CR])");
    std::string nameText;
    if (parseNameLine(readLine(screen), &nameText)) return nameText;
    writeLine(screen, kReenter);
  }
}

}  // namespace

std::string registryName(const std::string& nameText) {
  std::string name = upperCased(nameText, true);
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

bool signIn(Screen& screen, Registry& registry, const std::string& commandName,
            std::string* playerLine, std::string* err) {
  for (;;) {
    clearScreen(screen);
    screen.cursorVisible = true;  // the player types here
    std::string name = registryName(commandName.empty() ? typedNameText(screen) : commandName);
    std::string_view stripped = withoutTrailingBlanks(name, true);
    // The list is written only for the exact name ALLLIST, and before "OK? (Y/N)", so answering no
    // does not undo it.
    if (stripped.empty()) {
      name = kGuestName;
    } else if (stripped == "ALLLIST" && !exportPlayerList(*registry.records, err)) {
      return false;
    }
    // lookupPlayer takes no name of its own, so registry.current must hold it first.
    std::memcpy(registry.current.name, name.data(), sizeof registry.current.name);
    if (!lookupPlayer(registry, err)) return false;

    if (registry.registered)
      writeLine(screen,
                name + " : Entered on " +
                    printableText(registry.current.entryDate, sizeof registry.current.entryDate));
    else
      writeLine(screen, name + " : New Entry");

    if (commandName.empty() && !askOk(screen)) continue;
    *playerLine = "  PLAYER'S NAME: " + name + "  ";
    return true;
  }
}
