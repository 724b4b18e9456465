#include "console/keysequence.h"

#include <algorithm>

#include "console/keycodes.h"

namespace {

constexpr char kEscape = '\x1b';

// Longer reports than any a key or a mouse sends; a sequence still open there is cut.
constexpr std::size_t kLongestSequence = 32;

bool isFinalByte(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}
// Parameter bytes 0x30-0x3F and intermediate bytes 0x20-0x2F.
bool isInnerByte(unsigned char b) {
  return b >= 0x20 && b <= 0x3F;
}

std::string escapeKey() {
  return std::string(1, kEscape);
}

// The first two numbers of a parameter text such as "1;5" (0 where missing; a sub-parameter
// after ':' does not count), a private marker before them, and whether intermediates came.
struct Parameters {
  int first = 0;
  int second = 0;
  int count = 0;
  char marker = 0;
  bool intermediates = false;
};

Parameters parametersOf(std::string_view text) {
  Parameters parameters;
  if (!text.empty() && text[0] >= 0x3C && text[0] <= 0x3F) {
    parameters.marker = text[0];
    text.remove_prefix(1);
  }
  int field = 0;
  bool sub = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      int* number = field == 0 ? &parameters.first : field == 1 ? &parameters.second : nullptr;
      if (number != nullptr && !sub) *number = std::min(*number * 10 + (c - '0'), 99999);
    } else if (c == ';') {
      ++field;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c < 0x30) {
      parameters.intermediates = true;
    }
  }
  parameters.count = text.empty() ? 0 : field + 1;
  return parameters;
}

// A key's modifier stands second ("1;5D"), or alone ("5D") in older terminals.
KeyModifiers modifiersOf(const Parameters& parameters, bool alt) {
  KeyModifiers modifiers =
      xtermModifiers(parameters.count >= 2 ? parameters.second : parameters.first);
  modifiers.alt = modifiers.alt || alt;
  return modifiers;
}

// The cursor keys by final byte: xterm's A-D, H, F, and E or G for the keypad's centre.
bool cursorKeyOf(unsigned char final, CursorKey* key) {
  static constexpr struct {
    char final;
    CursorKey key;
  } kKeys[] = {{'A', CursorKey::up},     {'B', CursorKey::down},  {'C', CursorKey::right},
               {'D', CursorKey::left},   {'H', CursorKey::home},  {'F', CursorKey::end},
               {'E', CursorKey::centre}, {'G', CursorKey::centre}};
  for (const auto& entry : kKeys)
    if (entry.final == final) {
      *key = entry.key;
      return true;
    }
  return false;
}

// rxvt's arrows with a lower-case final: Shift after Escape [, Ctrl after Escape O.
constexpr CursorKey kLowerCaseArrows[] = {CursorKey::up, CursorKey::down, CursorKey::right,
                                          CursorKey::left};

// The keys of "Escape [ n ~": the editing keys, the function keys as VT220 numbers them.
std::string tildeKeyText(const Parameters& parameters, unsigned char final, bool alt) {
  KeyModifiers modifiers = xtermModifiers(parameters.second);
  // rxvt marks Ctrl, Ctrl+Shift and Shift by the final byte.
  if (final == '^' || final == '@') modifiers.control = true;
  if (final == '$' || final == '@') modifiers.shift = true;
  modifiers.alt = modifiers.alt || alt;
  static constexpr CursorKey kEditingKeys[] = {
      CursorKey::home,   CursorKey::insert,   CursorKey::del,  CursorKey::end,
      CursorKey::pageUp, CursorKey::pageDown, CursorKey::home, CursorKey::end};
  static constexpr int kFunctionKeys[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                          23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  int number = parameters.first;
  if (number >= 1 && number <= 8) return cursorKeyText(kEditingKeys[number - 1], modifiers);
  for (int key = 0; key < 20; ++key)
    if (kFunctionKeys[key] == number) return functionKeyText(key + 1, modifiers);
  if (final == '~' && number == 200) return specialKey(kPasteStartCode);
  if (final == '~' && number == 201) return specialKey(kPasteEndCode);
  return specialKey(kOtherSequenceCode);
}

std::string csiKeyText(const Parameters& parameters, unsigned char final, bool alt) {
  if (parameters.marker == '<' && (final == 'M' || final == 'm')) return specialKey(kMouseCode);
  if (parameters.marker != 0 || parameters.intermediates) return specialKey(kOtherSequenceCode);
  if (final == 'M') return specialKey(kMouseCode);  // rxvt's "Escape [ b ; x ; y M"
  if (parameters.count == 0 && final == 'I') return specialKey(kFocusInCode);
  if (parameters.count == 0 && final == 'O') return specialKey(kFocusOutCode);
  if (final == '~' || final == '^' || final == '@' || final == '$')
    return tildeKeyText(parameters, final, alt);
  KeyModifiers modifiers = modifiersOf(parameters, alt);
  CursorKey key;
  if (cursorKeyOf(final, &key)) return cursorKeyText(key, modifiers);
  if (final >= 'P' && final <= 'S') return functionKeyText(final - 'P' + 1, modifiers);
  if (final == 'Z') return specialKey(kBackTabCode);
  if (final >= 'a' && final <= 'd') {
    modifiers.shift = true;
    return cursorKeyText(kLowerCaseArrows[final - 'a'], modifiers);
  }
  return specialKey(kOtherSequenceCode);
}

// The application keypad: digits, signs and Enter after Escape O.
char keypadCharacter(unsigned char final) {
  if (final >= 'j' && final <= 'y') return "*+,-./0123456789"[final - 'j'];
  if (final == 'X') return '=';
  if (final == 'M') return '\r';
  return 0;
}

std::string ss3KeyText(const Parameters& parameters, unsigned char final, bool alt) {
  if (char ch = keypadCharacter(final))
    return alt ? altKeyText(static_cast<unsigned char>(ch)) : std::string(1, ch);
  KeyModifiers modifiers = modifiersOf(parameters, alt);
  CursorKey key;
  if (cursorKeyOf(final, &key)) return cursorKeyText(key, modifiers);
  if (final >= 'P' && final <= 'S') return functionKeyText(final - 'P' + 1, modifiers);
  if (final >= 'a' && final <= 'd') {
    modifiers.control = true;
    return cursorKeyText(kLowerCaseArrows[final - 'a'], modifiers);
  }
  return specialKey(kOtherSequenceCode);
}

// rxvt ends its shifted editing keys with '$', an intermediate byte: "Escape [ 3 $" is Shift-Del.
bool isRxvtShifted(std::string_view parameters) {
  return !parameters.empty() && parameters[0] >= '0' && parameters[0] <= '9' &&
         parameters.find_first_not_of("0123456789;") == std::string_view::npos;
}

// A CSI or SS3 sequence: bytes begin with Escape and introducer; csi allows intermediates.
std::size_t decodeControlSequence(std::string_view bytes, bool final, bool csi, bool alt,
                                  std::string* key) {
  std::size_t size = bytes.size();
  std::size_t limit = std::min(size, kLongestSequence);
  std::size_t end = 2;
  for (; end < limit; ++end) {
    unsigned char b = static_cast<unsigned char>(bytes[end]);
    std::string_view inner = bytes.substr(2, end - 2);
    if (isFinalByte(b) || (csi && b == '$' && isRxvtShifted(inner))) {
      Parameters parameters = parametersOf(inner);
      *key = csi ? csiKeyText(parameters, b, alt) : ss3KeyText(parameters, b, alt);
      return end + 1;
    }
    if (!(csi ? isInnerByte(b) : b >= 0x30 && b <= 0x3F)) break;
  }
  if (end < limit || end == kLongestSequence) {
    // Escape and the introducer alone are Alt with it; a sequence begun is one key.
    *key =
        end == 2 ? altKeyText(static_cast<unsigned char>(bytes[1])) : specialKey(kCutSequenceCode);
    return end;
  }
  if (!final) return 0;
  *key =
      size == 2 ? altKeyText(static_cast<unsigned char>(bytes[1])) : specialKey(kCutSequenceCode);
  return size;
}

std::size_t decodeCsi(std::string_view bytes, bool final, bool alt, std::string* key) {
  std::size_t size = bytes.size();
  if (size >= 3 && bytes[2] == '[') {
    // The Linux console's F1-F5: Escape [ [ A-E.
    if (size == 3) {
      if (!final) return 0;
      *key = specialKey(kCutSequenceCode);
      return 3;
    }
    unsigned char fourth = static_cast<unsigned char>(bytes[3]);
    if (fourth >= 'A' && fourth <= 'E') {
      *key = functionKeyText(fourth - 'A' + 1, KeyModifiers{false, alt, false});
      return 4;
    }
    *key = specialKey(fourth >= 0x20 && fourth <= 0x7E ? kOtherSequenceCode : kCutSequenceCode);
    return fourth >= 0x20 && fourth <= 0x7E ? 4 : 3;
  }
  if (size >= 3 && bytes[2] == 'M') {
    // X10 mouse: Escape [ M and three bytes of button and position, of any value.
    if (size < 6 && !final) return 0;
    *key = specialKey(size < 6 ? kCutSequenceCode : kMouseCode);
    return std::min<std::size_t>(size, 6);
  }
  return decodeControlSequence(bytes, final, true, alt, key);
}

// A control string: an operating system command, a device control string, an application
// program command or a privacy message (Escape and ], P, _ or ^), such as a title a terminal
// reports or a paste holds. Everything up to its terminator (BEL, or Escape \) is one key, and
// so is a string that CAN or SUB cancels or another Escape ends; until one of them comes, a
// string may still grow, however long.
bool isControlStringStart(unsigned char second) {
  return second == ']' || second == 'P' || second == '_' || second == '^';
}

std::size_t decodeControlString(std::string_view bytes, bool final, std::string* key) {
  for (std::size_t end = 2; end < bytes.size(); ++end) {
    unsigned char b = static_cast<unsigned char>(bytes[end]);
    if (b == 0x07 || b == 0x18 || b == 0x1A) {
      *key = specialKey(kOtherSequenceCode);
      return end + 1;
    }
    if (b == kEscape) {
      if (end + 1 == bytes.size() && !final) return 0;  // the start of Escape \ perhaps
      *key = specialKey(kOtherSequenceCode);
      return end + 1 < bytes.size() && bytes[end + 1] == '\\' ? end + 2 : end;
    }
  }
  if (!final) return 0;
  // Escape and the introducer alone, with nothing after them for a while, are Alt with it.
  *key = bytes.size() == 2 ? altKeyText(static_cast<unsigned char>(bytes[1]))
                           : specialKey(kCutSequenceCode);
  return bytes.size();
}

std::size_t decodeIntroduced(std::string_view bytes, bool final, bool alt, std::string* key) {
  if (bytes[1] == '[') return decodeCsi(bytes, final, alt, key);
  return decodeControlSequence(bytes, final, false, alt, key);
}

}  // namespace

std::size_t decodeEscapeSequence(const Encoding& encoding, std::string_view bytes, bool final,
                                 std::string* key) {
  std::size_t size = bytes.size();
  if (size == 1) {
    if (!final) return 0;
    *key = escapeKey();
    return 1;
  }
  unsigned char second = static_cast<unsigned char>(bytes[1]);
  if (second == '[' || second == 'O') return decodeIntroduced(bytes, final, false, key);
  if (isControlStringStart(second)) return decodeControlString(bytes, final, key);
  if (second == kEscape) {
    // Escape before a whole sequence is Alt with that key (rxvt's Alt-Up: Escape Escape [ A);
    // before anything else the first Escape is a key of its own.
    if (size == 2 && !final) return 0;
    if (size >= 3 && (bytes[2] == '[' || bytes[2] == 'O')) {
      std::string inner;
      std::size_t taken = decodeIntroduced(bytes.substr(1), final, true, &inner);
      if (taken == 0) return 0;
      if (taken > 2) {
        *key = inner;
        return taken + 1;
      }
    }
    *key = escapeKey();
    return 1;
  }
  if ((second >= 0x20 && second <= 0x7F) || second == 0x08 || second == '\r' || second == '\n' ||
      second == '\t') {
    *key = altKeyText(second);
    return 2;
  }
  if (second < 0x80) {
    // Before Ctrl-C or another control key Escape stands alone, and the control key follows.
    *key = escapeKey();
    return 1;
  }
  // Alt with a character beyond ASCII, or with a byte that starts none.
  char32_t ch = 0;
  std::size_t length = 0;
  Decoded decoded = decodeCharacter(encoding, bytes.substr(1), &ch, &length);
  if (decoded == Decoded::incomplete && !final) return 0;
  *key = specialKey(kOtherAltCode);
  return decoded == Decoded::complete ? 1 + length : 2;
}

std::string keypadKeyText(std::string_view bytes) {
  if (bytes.size() != 3 || bytes[0] != kEscape || bytes[1] != 'O') return std::string();
  char ch = keypadCharacter(static_cast<unsigned char>(bytes[2]));
  return ch == 0 ? std::string() : std::string(1, ch);
}
