/*
 * Turns what wget_wch reports into key texts. The status decides the path: a typed character
 * passes a few control-key cases and then the Shift-JIS conversion, while a decoded key is tried
 * against fixed codes, a table, the function-key range and last its extended name. A key that
 * matches nothing gives an empty text. Special keys give two bytes of which the first is zero, so
 * texts must be handled by length, not as C strings.
 */
#include "console/curses_keys.h"

#include <cstring>

#include "console/curses_api.h"
#include "console/curses_text.h"

namespace {

// The braces build the string from two characters; building it from a C string would stop at the
// leading zero.
std::string special(unsigned char scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

struct CodeKey {
  int code;
  unsigned char scanCode;
};

constexpr CodeKey kCodeKeys[] = {
    {KEY_UP, 0x48},     {KEY_DOWN, 0x50},      {KEY_LEFT, 0x4B},   {KEY_RIGHT, 0x4D},
    {KEY_HOME, 0x47},   {KEY_END, 0x4F},       {KEY_PPAGE, 0x49},  {KEY_NPAGE, 0x51},
    {KEY_IC, 0x52},     {KEY_DC, 0x53},        {KEY_B2, 0x4C},     {KEY_A1, 0x47},
    {KEY_A3, 0x49},     {KEY_C1, 0x4F},        {KEY_C3, 0x51},     {KEY_BTAB, 0x0F},
    // With Shift the PC sends the same scan codes.
    {KEY_SR, 0x48},     {KEY_SF, 0x50},        {KEY_SLEFT, 0x4B},  {KEY_SRIGHT, 0x4D},
    {KEY_SHOME, 0x47},  {KEY_SEND, 0x4F},      {KEY_SPREVIOUS, 0x49}, {KEY_SNEXT, 0x51},
    {KEY_SIC, 0x52},    {KEY_SDC, 0x53},
};

// Function keys as terminfo numbers them: F1-F12, then with Shift, then with Ctrl.
unsigned char functionScanCode(int n) {
  static constexpr unsigned char kFirstTen[3] = {0x3B, 0x54, 0x5E};
  static constexpr unsigned char kLastTwo[3] = {0x85, 0x87, 0x89};
  if (n < 1 || n > 36) return 0;
  int group = (n - 1) / 12, index = (n - 1) % 12;
  // F11 and F12 do not continue the run of the first ten, so they have their own bases. For n =
  // 13, group 1 and index 0 give 0x54; for n = 36, group 2 and index 11 give 0x89 + 1 = 0x8A.
  return index < 10 ? kFirstTen[group] + index : kLastTwo[group] + (index - 10);
}

// Extended key names: a base such as "kUP" and a modifier digit (xterm's numbering: 2 Shift,
// 3 Alt, 5 Ctrl, combinations above).
struct NamedKey {
  const char* base;
  unsigned char plain, control, alt;
};

constexpr NamedKey kNamedKeys[] = {
    {"kUP", 0x48, 0x8D, 0x98},  {"kDN", 0x50, 0x91, 0xA0},  {"kLFT", 0x4B, 0x73, 0x9B},
    {"kRIT", 0x4D, 0x74, 0x9D}, {"kHOM", 0x47, 0x77, 0x97}, {"kEND", 0x4F, 0x75, 0x9F},
    {"kPRV", 0x49, 0x84, 0x99}, {"kNXT", 0x51, 0x76, 0xA1}, {"kIC", 0x52, 0x92, 0xA2},
    {"kDC", 0x53, 0x93, 0xA3},
};

std::string namedKeyText(const char* name) {
  for (const NamedKey& key : kNamedKeys) {
    size_t length = std::strlen(key.base);
    // No base is the beginning of another, so the first match settles the key and the order of the
    // table does not matter.
    if (std::strncmp(name, key.base, length) != 0) continue;
    const char* modifier = name + length;
    if (*modifier == '\0') return special(key.plain);
    if (modifier[1] != '\0' || *modifier < '2' || *modifier > '8') return std::string();
    // The digit is one more than the modifier bits: '5' gives 4, Ctrl, and '7' gives 6, Alt with
    // Ctrl, which counts as Alt because that bit is tested first.
    int bits = *modifier - '1';  // 1 Shift, 2 Alt, 4 Ctrl
    if (bits & 2) return special(key.alt);
    if (bits & 4) return special(key.control);
    return special(key.plain);
  }
  return std::string();
}

}  // namespace

std::string characterKeyText(wchar_t ch) {
  if (ch == L'\r' || ch == L'\n') return "\r";
  if (ch == 0x7F || ch == 0x08) return "\x08";
  if (ch == 0) return special(0x03);  // Ctrl-@
  return shiftJisOf(ch);
}

std::string decodedKeyText(int code, const char* name) {
  if (code == KEY_ENTER) return "\r";
  if (code == KEY_BACKSPACE) return "\x08";
  for (const CodeKey& key : kCodeKeys)
    if (key.code == code) return special(key.scanCode);
  // The bounds keep n within 1 to 36, where functionScanCode has an answer; higher function keys
  // go on to the name lookup, which finds no base for them.
  if (code >= KEY_F(1) && code <= KEY_F(36)) return special(functionScanCode(code - KEY_F0));
  if (name != nullptr) return namedKeyText(name);
  return std::string();
}

std::string keyTextOf(int status, unsigned value) {
  if (status == KEY_CODE_YES) return decodedKeyText(static_cast<int>(value), keyname(static_cast<int>(value)));
  if (status == OK) return characterKeyText(static_cast<wchar_t>(value));
  return std::string();
}

void defineFallbackKeys() {
  static const struct {
    const char* sequence;
    int code;
  } kFallbacks[] = {
      {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
      {"\033[H", KEY_HOME}, {"\033[F", KEY_END},  {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},
      {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT}, {"\033OH", KEY_HOME}, {"\033OF", KEY_END},
  };
  // key_defined gives 0 only for a sequence that is neither bound nor the start of a longer bound
  // one, so the terminal's own definitions stay in force. Curses must already be started.
  for (const auto& fallback : kFallbacks)
    if (key_defined(fallback.sequence) == 0) define_key(fallback.sequence, fallback.code);
}
