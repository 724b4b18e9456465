#include "terminal/keycodes.h"

#include <charconv>
#include <cstring>
#include <iterator>

namespace {

struct CursorCodes {
  const char* capability;  // the name terminfo gives the key with Shift, after its "k"
  unsigned char plain, control, alt;
};

// In CursorKey's order. The keypad's centre has no Alt code on the PC: it types nothing there.
constexpr CursorCodes kCursorCodes[] = {
    {"UP", 0x48, 0x8D, 0x98},  {"DN", 0x50, 0x91, 0xA0},  {"LFT", 0x4B, 0x73, 0x9B},
    {"RIT", 0x4D, 0x74, 0x9D}, {"HOM", 0x47, 0x77, 0x97}, {"END", 0x4F, 0x75, 0x9F},
    {"PRV", 0x49, 0x84, 0x99}, {"NXT", 0x51, 0x76, 0xA1}, {"IC", 0x52, 0x92, 0xA2},
    {"DC", 0x53, 0x93, 0xA3},  {"BEG", 0x4C, 0x8F, 0x4C},
};

// The keys of terminfo's plain names, Shift already in two of them.
constexpr struct {
  const char* name;
  CursorKey key;
  bool shift;
} kNamedCursorKeys[] = {
    {"kcuu1", CursorKey::up, false},
    {"kcud1", CursorKey::down, false},
    {"kcub1", CursorKey::left, false},
    {"kcuf1", CursorKey::right, false},
    {"khome", CursorKey::home, false},
    {"kend", CursorKey::end, false},
    {"kpp", CursorKey::pageUp, false},
    {"knp", CursorKey::pageDown, false},
    {"kich1", CursorKey::insert, false},
    {"kdch1", CursorKey::del, false},
    {"kb2", CursorKey::centre, false},
    {"kbeg", CursorKey::centre, false},
    // The keypad's corners, as the PC reads them with NumLock off.
    {"ka1", CursorKey::home, false},
    {"ka3", CursorKey::pageUp, false},
    {"kc1", CursorKey::end, false},
    {"kc3", CursorKey::pageDown, false},
    {"kri", CursorKey::up, true},
    {"kind", CursorKey::down, true},
};

// Alt with the PC keyboard's rows of letters, and its signs.
constexpr struct {
  const char* keys;
  unsigned char first;
} kAltRows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}, {"1234567890", 0x78},
                {"-=", 0x82},         {"[]", 0x1A},        {";'`", 0x27},     {"\\", 0x2B},
                {",./", 0x33},        {" ", 0x39}};

// A shifted sign is Alt with its key.
constexpr char kShiftedSigns[] = "!@#$%^&*()_+{}:\"~|<>?";
constexpr char kUnshiftedSigns[] = "1234567890-=[];'`\\,./";

// A number that is all of text; 0 otherwise.
int wholeNumber(std::string_view text) {
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

}  // namespace

std::string specialKey(unsigned char code) {
  return std::string{'\0', static_cast<char>(code)};
}

KeyModifiers xtermModifiers(int parameter) {
  KeyModifiers modifiers;
  if (parameter < 2) return modifiers;
  int bits = parameter - 1;
  modifiers.shift = bits & 1;
  modifiers.alt = bits & (2 | 8);
  modifiers.control = bits & 4;
  return modifiers;
}

std::string cursorKeyText(CursorKey key, KeyModifiers modifiers) {
  const CursorCodes& codes = kCursorCodes[static_cast<int>(key)];
  if (modifiers.alt) return specialKey(codes.alt);
  return specialKey(modifiers.control ? codes.control : codes.plain);
}

std::string functionKeyText(int number, KeyModifiers modifiers) {
  if (number > 12 && number <= 20) {
    number -= 12;
    modifiers.shift = true;
  }
  if (number < 1 || number > 20) return specialKey(kOtherSequenceCode);
  // F1-F10 in a run, F11 and F12 in another: plain, Shift, Ctrl, Alt.
  static constexpr unsigned char kFirstTen[4] = {0x3B, 0x54, 0x5E, 0x68};
  static constexpr unsigned char kLastTwo[4] = {0x85, 0x87, 0x89, 0x8B};
  int group = modifiers.alt ? 3 : modifiers.control ? 2 : modifiers.shift ? 1 : 0;
  return specialKey(number <= 10 ? kFirstTen[group] + (number - 1)
                                 : kLastTwo[group] + (number - 11));
}

std::string altKeyText(unsigned char ch) {
  if (ch == 0x08 || ch == 0x7F) return specialKey(0x0E);
  if (ch == '\r' || ch == '\n') return specialKey(0x1C);
  if (ch == '\t') return specialKey(0xA5);
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch != 0) {
    if (const char* shifted = std::strchr(kShiftedSigns, ch))
      ch = kUnshiftedSigns[shifted - kShiftedSigns];
    for (const auto& row : kAltRows)
      if (const char* at = std::strchr(row.keys, ch))
        return specialKey(row.first + (at - row.keys));
  }
  return specialKey(kOtherAltCode);
}

std::string capabilityKeyText(std::string_view name) {
  if (name == "kent") return "\r";
  if (name == "kbs") return "\x08";
  if (name == "kcbt") return specialKey(kBackTabCode);
  for (const auto& named : kNamedCursorKeys)
    if (name == named.name) return cursorKeyText(named.key, KeyModifiers{named.shift});
  if (name.size() < 2 || name[0] != 'k') return std::string();
  // kf1-kf63: twelve keys with nothing, Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
  if (name[1] == 'f') {
    int number = wholeNumber(name.substr(2));
    if (number < 1 || number > 63) return std::string();
    int group = (number - 1) / 12;
    KeyModifiers modifiers{group == 1 || group == 3 || group == 5, group >= 4,
                           group == 2 || group == 3};
    return functionKeyText((number - 1) % 12 + 1, modifiers);
  }
  // The extended names: kUP, kLFT, ... with Shift; kUP3, kLFT5, ... with xterm's modifier digit.
  for (int key = 0; key < static_cast<int>(std::size(kCursorCodes)); ++key) {
    std::string_view base = kCursorCodes[key].capability;
    if (name.substr(1, base.size()) != base) continue;
    std::string_view modifier = name.substr(1 + base.size());
    if (modifier.empty()) return cursorKeyText(static_cast<CursorKey>(key), KeyModifiers{true});
    if (modifier.size() != 1 || modifier[0] < '2' || modifier[0] > '8') return std::string();
    return cursorKeyText(static_cast<CursorKey>(key), xtermModifiers(modifier[0] - '0'));
  }
  return std::string();
}
