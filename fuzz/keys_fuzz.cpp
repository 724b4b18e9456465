// The key decoder: any bytes from the terminal, in any locale's encoding, with or without the
// terminal's key strings, arriving in any pieces. Every call takes what it may and no more,
// every key is a key text the program knows, and the pieces never change the keys.
//
// Input: a byte of settings (bits 0-2 the encoding, bit 3 xterm's key strings, bit 4 key strings
// of the input's own, bit 5 a final call at every piece's end), a byte that seeds the sizes of
// the pieces, then, with bit 4, a count and that many strings of a length byte and bytes; the
// rest is what the terminal sends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/encoding.h"
#include "terminal/keydecode.h"
#include "console/shiftjis.h"

namespace {

void require(bool ok, const char* what, std::string_view bytes) {
  if (ok) return;
  std::fprintf(stderr, "keys: %s, at", what);
  for (unsigned char b : bytes.substr(0, 40)) std::fprintf(stderr, " %02x", b);
  std::fprintf(stderr, "\n");
  std::abort();
}

const char* const kCodesets[] = {"UTF-8",     "EUC-JP", "ISO-8859-1", "ANSI_X3.4-1968",
                                 "SHIFT_JIS", nullptr,  "UTF-8",      "GB18030"};

const std::vector<std::pair<std::string, std::string>> kXtermStrings = {
    {"kcuu1", "\x1bOA"},    {"kcub1", "\x1bOD"},   {"khome", "\x1bOH"}, {"kend", "\x1bOF"},
    {"kpp", "\x1b[5~"},     {"kdch1", "\x1b[3~"},  {"kb2", "\x1bOu"},   {"kent", "\x1bOM"},
    {"kbs", "\x7f"},        {"kf1", "\x1bOP"},     {"kf5", "\x1b[15~"}, {"kf13", "\x1b[1;2P"},
    {"kLFT5", "\x1b[1;5D"}, {"kUP3", "\x1b[1;3A"}, {"kcbt", "\x1b[Z"},  {"kf63", "\x1b[1;4R"},
};

KeyDecoder& decoderFor(unsigned settings) {
  static KeyDecoder decoders[8];
  static bool opened[8] = {};
  unsigned index = settings & 7;
  if (!opened[index]) {
    std::string err;
    if (kCodesets[index] != nullptr &&
        !openEncoding(kCodesets[index], &decoders[index].encoding, &err))
      std::abort();
    opened[index] = true;
  }
  return decoders[index];
}

bool isKeyText(const std::string& key, bool multibyte) {
  if (key == kForeignKey) return true;
  unsigned char first = static_cast<unsigned char>(key[0]);
  if (first == 0) return key == kSpecialKey;
  if (key.size() == 1 && first < 0x80) return first != 0 && first != '\n' && first != 0x7F;
  if (!multibyte) return false;
  if (key.size() == 1) return first >= 0xA1 && first <= 0xDF;
  char32_t ch = 0;
  return key.size() == 2 && isLeadByte(first) && characterOfShiftJis(key, &ch);
}

// Escape is a key of its own only where nothing could make it part of another.
bool escapeMayStandBefore(std::string_view rest) {
  if (rest.empty()) return true;
  unsigned char next = static_cast<unsigned char>(rest[0]);
  return next < 0x20 && next != 0x08 && next != '\r' && next != '\n' && next != '\t';
}

// One call, checked.
std::size_t decodeChecked(const KeyDecoder& decoder, std::string_view bytes, bool final,
                          bool multibyte, std::string* key) {
  std::size_t taken = decodeKey(decoder, bytes, final, key);
  require(taken <= bytes.size(), "took more than there was", bytes);
  require(taken != 0 || !final || bytes.empty(), "took nothing with final", bytes);
  require((taken == 0) == key->empty(), "a key without bytes or bytes without a key", bytes);
  if (taken == 0) return 0;
  require(isKeyText(*key, multibyte), "no key text", bytes);
  if (*key == "\x1b")
    require(escapeMayStandBefore(bytes.substr(taken)), "Escape before a key's bytes", bytes);
  return taken;
}

// The keys of stream as they come in pieces of the sizes seed gives; finalEachPiece calls with
// final at every piece's end, as a caller whose wait ran out does.
std::vector<std::string> keysInPieces(const KeyDecoder& decoder, std::string_view stream,
                                      unsigned seed, bool finalEachPiece, bool multibyte) {
  std::vector<std::string> keys;
  std::string buffer;
  std::size_t next = 0;
  unsigned state = seed * 2654435761u + 1;
  while (next < stream.size() || !buffer.empty()) {
    if (buffer.empty() || next < stream.size()) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      std::size_t piece = 1 + state % 16;
      if (seed == 0) piece = stream.size();
      std::size_t take = std::min(piece, stream.size() - next);
      buffer.append(stream.substr(next, take));
      next += take;
    }
    bool final = next == stream.size() || finalEachPiece;
    std::string key;
    for (;;) {
      std::size_t taken = decodeChecked(decoder, buffer, final, multibyte, &key);
      if (taken == 0) break;
      keys.push_back(key);
      buffer.erase(0, taken);
      if (buffer.empty()) break;
    }
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  unsigned settings = data[0];
  unsigned seed = data[1];
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  KeyDecoder& decoder = decoderFor(settings);
  std::vector<std::pair<std::string, std::string>> strings;
  if (settings & 8) strings = kXtermStrings;
  if ((settings & 16) && !input.empty()) {
    std::size_t count = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    for (std::size_t i = 0; i < count && !input.empty(); ++i) {
      std::size_t length =
          std::min<std::size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
      strings.emplace_back(kKeyCapabilities[i % kKeyCapabilityCount],
                           std::string(input.substr(1, length)));
      input.remove_prefix(1 + length);
    }
  }
  setKeyStrings(&decoder, strings);
  bool multibyte = kCodesets[settings & 7] != nullptr && (settings & 7) != 3;

  // Whole, then in pieces: a key split across reads is the same key.
  std::vector<std::string> whole = keysInPieces(decoder, input, 0, false, multibyte);
  std::vector<std::string> pieces = keysInPieces(decoder, input, seed | 1, false, multibyte);
  require(whole == pieces, "pieces changed the keys", input);
  // A caller whose every wait runs out still loses no byte and gets no stray key.
  keysInPieces(decoder, input, seed | 1, (settings & 32) != 0, multibyte);
  return 0;
}
