#include "terminal/keysequence.h"

#include <algorithm>

#include "console/terminal.h"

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

std::string specialKey() {
  return std::string(kSpecialKey);
}

// The application keypad: digits, signs and Enter after Escape O.
char keypadCharacter(unsigned char final) {
  if (final >= 'j' && final <= 'y') return "*+,-./0123456789"[final - 'j'];
  if (final == 'X') return '=';
  if (final == 'M') return '\r';
  return 0;
}

// rxvt ends its shifted editing keys with '$', an intermediate byte: "Escape [ 3 $" is Shift-Del.
bool isRxvtShifted(std::string_view parameters) {
  return !parameters.empty() && parameters[0] >= '0' && parameters[0] <= '9' &&
         parameters.find_first_not_of("0123456789;") == std::string_view::npos;
}

// A CSI or SS3 sequence: bytes begin with Escape and introducer; csi allows intermediates. Every
// one is the special key but the application keypad's, which types the character on the key.
std::size_t decodeControlSequence(std::string_view bytes, bool final, bool csi,
                                  std::string* key) {
  std::size_t size = bytes.size();
  std::size_t limit = std::min(size, kLongestSequence);
  std::size_t end = 2;
  for (; end < limit; ++end) {
    unsigned char b = static_cast<unsigned char>(bytes[end]);
    if (isFinalByte(b) || (csi && b == '$' && isRxvtShifted(bytes.substr(2, end - 2)))) {
      char keypad = csi ? 0 : keypadCharacter(b);
      *key = keypad != 0 ? std::string(1, keypad) : specialKey();
      return end + 1;
    }
    if (!(csi ? isInnerByte(b) : b >= 0x30 && b <= 0x3F)) break;
  }
  // Escape and the introducer alone are Alt with it; a sequence begun and cut is one key.
  if (end < limit || end == kLongestSequence) {
    *key = specialKey();
    return end;
  }
  if (!final) return 0;
  *key = specialKey();
  return size;
}

std::size_t decodeCsi(std::string_view bytes, bool final, std::string* key) {
  std::size_t size = bytes.size();
  if (size >= 3 && bytes[2] == '[') {
    // The Linux console's F1-F5: Escape [ [ A-E; any other printable byte ends it as well.
    if (size == 3 && !final) return 0;
    *key = specialKey();
    if (size == 3) return 3;
    unsigned char fourth = static_cast<unsigned char>(bytes[3]);
    return fourth >= 0x20 && fourth <= 0x7E ? 4 : 3;
  }
  if (size >= 3 && bytes[2] == 'M') {
    // X10 mouse: Escape [ M and three bytes of button and position, of any value.
    if (size < 6 && !final) return 0;
    *key = specialKey();
    return std::min<std::size_t>(size, 6);
  }
  return decodeControlSequence(bytes, final, true, key);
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
      *key = specialKey();
      return end + 1;
    }
    if (b == kEscape) {
      if (end + 1 == bytes.size() && !final) return 0;  // the start of Escape \ perhaps
      *key = specialKey();
      return end + 1 < bytes.size() && bytes[end + 1] == '\\' ? end + 2 : end;
    }
  }
  if (!final) return 0;
  // Escape and the introducer alone, with nothing after them for a while, are Alt with it; more
  // is a string cut short. Either is one key.
  *key = specialKey();
  return bytes.size();
}

std::size_t decodeIntroduced(std::string_view bytes, bool final, std::string* key) {
  if (bytes[1] == '[') return decodeCsi(bytes, final, key);
  return decodeControlSequence(bytes, final, false, key);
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
  if (second == '[' || second == 'O') return decodeIntroduced(bytes, final, key);
  if (isControlStringStart(second)) return decodeControlString(bytes, final, key);
  if (second == kEscape) {
    // Escape before a whole sequence is Alt with that key (rxvt's Alt-Up: Escape Escape [ A);
    // before anything else the first Escape is a key of its own.
    if (size == 2 && !final) return 0;
    if (size >= 3 && (bytes[2] == '[' || bytes[2] == 'O')) {
      std::string inner;
      std::size_t taken = decodeIntroduced(bytes.substr(1), final, &inner);
      if (taken == 0) return 0;
      if (taken > 2) {
        *key = specialKey();
        return taken + 1;
      }
    }
    *key = escapeKey();
    return 1;
  }
  if ((second >= 0x20 && second <= 0x7F) || second == 0x08 || second == '\r' || second == '\n' ||
      second == '\t') {
    *key = specialKey();  // Alt with a character, Backspace, Enter or Tab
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
  *key = specialKey();
  return decoded == Decoded::complete ? 1 + length : 2;
}

std::string keypadKeyText(std::string_view bytes) {
  if (bytes.size() != 3 || bytes[0] != kEscape || bytes[1] != 'O') return std::string();
  char ch = keypadCharacter(static_cast<unsigned char>(bytes[2]));
  return ch == 0 ? std::string() : std::string(1, ch);
}
