// The key decoder: whatever curses hands over, a character of any value or a key code with
// curses' name of it, becomes no key, one of the PC's special keys, Enter, Backspace or Shift-JIS
// bytes that stand for the character typed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/curses_api.h"
#include "console/curses_keys.h"
#include "console/curses_text.h"
#include "console/screen.h"
#include "null_curses.h"

namespace {

void require(bool ok, const char* what, int status, unsigned value) {
  if (ok) return;
  std::fprintf(stderr, "keys: %s (status %d, value %#x)\n", what, status, value);
  std::abort();
}

bool isLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool isTrailByte(unsigned char b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The character the screen shows for the bytes of a key.
wchar_t shownCharacter(const std::string& bytes) {
  Cell cells[2];
  Glyph glyphs[2];
  for (size_t i = 0; i < bytes.size(); ++i) cells[i].ch = static_cast<unsigned char>(bytes[i]);
  decodeRow(cells, static_cast<int>(bytes.size()), glyphs);
  return glyphs[0].ch;
}

void checkKey(int status, unsigned value) {
  std::string key = keyTextOf(status, value);
  if (key.empty() || key == "\r" || key == "\x08") return;
  require(key.size() <= 2, "key text longer than two bytes", status, value);
  unsigned char first = static_cast<unsigned char>(key[0]);
  if (key.size() == 2 && first == 0) return;  // a special key and its scan code
  require(status == OK, "a key code became a character", status, value);
  if (key.size() == 2) {
    require(isLeadByte(first) && isTrailByte(static_cast<unsigned char>(key[1])),
            "two bytes that are no Shift-JIS character", status, value);
  } else {
    require(first < 0x80 || (first >= 0xA1 && first <= 0xDF), "a single byte of no character",
            status, value);
  }
  // What the screen shows for the key types the same key again.
  if (first >= 0x20 && first != 0x7F) {
    wchar_t shown = shownCharacter(key);
    require(shown != L'?' || key == "?", "a typed character the screen cannot show", status, value);
    require(shiftJisOf(shown) == key, "the character shown types other bytes", status, value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!startFuzzCurses("xterm-256color")) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 5 <= size; at += 5) {
    unsigned value;
    std::memcpy(&value, data + at + 1, sizeof value);
    switch (data[at] % 4) {
      case 0:  // a character, any value at all
        checkKey(OK, value);
        break;
      case 1:  // a character of the Basic Multilingual Plane, where Shift-JIS lies
        checkKey(OK, value & 0xFFFF);
        break;
      case 2:  // a key code curses knows, with its own name
        checkKey(KEY_CODE_YES, KEY_MIN + value % (KEY_MAX - KEY_MIN + 1));
        break;
      default:  // a key code past curses' own, as a terminal's extended keys are
        checkKey(KEY_CODE_YES, KEY_MAX + 1 + value % 1024);
        break;
    }
  }
  // Names of extended keys as a terminal description may spell them.
  if (size > 1 && data[0] == 0xFF) {
    std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string key = decodedKeyText(KEY_MAX + 1, name.c_str());
    require(key.empty() || (key.size() == 2 && key[0] == '\0'),
            "a named key that is no special key", KEY_CODE_YES, 0);
  }
  return 0;
}
