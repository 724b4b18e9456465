#include "terminal/keydecode.h"

#include <algorithm>
#include <iterator>

#include "terminal/keysequence.h"

// The cursor and editing keys, with Shift and xterm's modifier digits (3 Alt, 4 Alt+Shift,
// 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt), the keypad, and the function keys as terminfo counts them,
// twelve to each set of modifiers.
const char* const kKeyCapabilities[] = {
    "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend",  "kpp",   "knp",   "kich1", "kdch1",
    "kb2",   "kbeg",  "ka1",   "ka3",   "kc1",   "kc3",   "kcbt",  "kent",  "kbs",   "kri",
    "kind",  "kUP",   "kDN",   "kLFT",  "kRIT",  "kHOM",  "kEND",  "kPRV",  "kNXT",  "kIC",
    "kDC",   "kUP3",  "kDN3",  "kLFT3", "kRIT3", "kHOM3", "kEND3", "kPRV3", "kNXT3", "kIC3",
    "kDC3",  "kUP4",  "kDN4",  "kLFT4", "kRIT4", "kHOM4", "kEND4", "kPRV4", "kNXT4", "kIC4",
    "kDC4",  "kUP5",  "kDN5",  "kLFT5", "kRIT5", "kHOM5", "kEND5", "kPRV5", "kNXT5", "kIC5",
    "kDC5",  "kUP6",  "kDN6",  "kLFT6", "kRIT6", "kHOM6", "kEND6", "kPRV6", "kNXT6", "kIC6",
    "kDC6",  "kUP7",  "kDN7",  "kLFT7", "kRIT7", "kHOM7", "kEND7", "kPRV7", "kNXT7", "kIC7",
    "kDC7",  "kf1",   "kf2",   "kf3",   "kf4",   "kf5",   "kf6",   "kf7",   "kf8",   "kf9",
    "kf10",  "kf11",  "kf12",  "kf13",  "kf14",  "kf15",  "kf16",  "kf17",  "kf18",  "kf19",
    "kf20",  "kf21",  "kf22",  "kf23",  "kf24",  "kf25",  "kf26",  "kf27",  "kf28",  "kf29",
    "kf30",  "kf31",  "kf32",  "kf33",  "kf34",  "kf35",  "kf36",  "kf37",  "kf38",  "kf39",
    "kf40",  "kf41",  "kf42",  "kf43",  "kf44",  "kf45",  "kf46",  "kf47",  "kf48",  "kf49",
    "kf50",  "kf51",  "kf52",  "kf53",  "kf54",  "kf55",  "kf56",  "kf57",  "kf58",  "kf59",
    "kf60",  "kf61",  "kf62",  "kf63",
};
const std::size_t kKeyCapabilityCount = std::size(kKeyCapabilities);

namespace {

constexpr unsigned char kEscapeByte = 0x1B;

bool isControl(unsigned char b) {
  return b < 0x20 || b == 0x7F;
}

std::string controlKeyText(unsigned char c) {
  if (c == '\r' || c == '\n') return "\r";
  if (c == 0x08 || c == 0x7F) return "\x08";
  if (c == 0) return std::string(kSpecialKey);  // Ctrl-@, which types no character
  return std::string(1, static_cast<char>(c));
}

// The key a capability's string gives; empty for a name not asked for.
std::string capabilityKey(std::string_view name) {
  if (name == "kent") return "\r";
  if (name == "kbs") return "\x08";
  const char* const* end = kKeyCapabilities + kKeyCapabilityCount;
  if (std::find(kKeyCapabilities, end, name) == end) return std::string();
  return std::string(kSpecialKey);
}

bool byBytes(const KeyString& known, std::string_view bytes) {
  return known.bytes < bytes;
}

// The longest of the terminal's strings that begins bytes: its length, or 0. *grows when bytes
// are the start of a longer one.
std::size_t matchKeyString(const KeyDecoder& decoder, std::string_view bytes, bool* grows,
                           std::string* key) {
  const std::vector<KeyString>& known = decoder.keyStrings;
  // Those that begin with bytes sort right after bytes itself.
  auto at = std::lower_bound(known.begin(), known.end(), bytes, byBytes);
  if (at != known.end() && at->bytes == bytes) ++at;
  *grows = at != known.end() && at->bytes.compare(0, bytes.size(), bytes) == 0;
  for (std::size_t length : decoder.keyStringLengths) {
    if (length > bytes.size()) continue;
    std::string_view front = bytes.substr(0, length);
    auto match = std::lower_bound(known.begin(), known.end(), front, byBytes);
    if (match != known.end() && match->bytes == front) {
      *key = match->key;
      return length;
    }
  }
  return 0;
}

// A character of the locale's encoding, which begins with a byte beyond ASCII.
std::size_t decodeCharacterKey(const Encoding& encoding, std::string_view bytes, bool final,
                               std::string* key) {
  char32_t ch = 0;
  std::size_t length = 0;
  switch (decodeCharacter(encoding, bytes, &ch, &length)) {
    case Decoded::complete:
      // A C1 control of an 8-bit set is no key that types.
      if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || !shiftJisOfCharacter(ch, key))
        *key = kForeignKey;
      return length;
    case Decoded::incomplete:
      if (!final) return 0;
      break;
    case Decoded::invalid:
      break;
  }
  *key = kForeignKey;
  return 1;
}

}  // namespace

void setKeyStrings(KeyDecoder* decoder,
                   const std::vector<std::pair<std::string, std::string>>& strings) {
  decoder->keyStrings.clear();
  decoder->keyStringLengths.clear();
  std::fill(std::begin(decoder->keyStringStart), std::end(decoder->keyStringStart), false);
  for (const auto& named : strings) {
    const std::string& name = named.first;
    const std::string& bytes = named.second;
    std::string key = capabilityKey(name);
    if (key.empty() || bytes.empty() || !isControl(static_cast<unsigned char>(bytes[0]))) continue;
    if (bytes.size() < 2 && name != "kbs") continue;
    // The application keypad's own strings come with NumLock on and type its digits and signs;
    // as cursor keys it sends the cursor keys' strings. terminfo names some of them ka1, kb2, ...
    std::string keypad = keypadKeyText(bytes);
    if (!keypad.empty()) key = keypad;
    auto same = [&](const KeyString& known) { return known.bytes == bytes; };
    if (std::any_of(decoder->keyStrings.begin(), decoder->keyStrings.end(), same)) continue;
    decoder->keyStrings.push_back(KeyString{bytes, key});
    decoder->keyStringStart[static_cast<unsigned char>(bytes[0])] = true;
    if (std::find(decoder->keyStringLengths.begin(), decoder->keyStringLengths.end(),
                  bytes.size()) == decoder->keyStringLengths.end())
      decoder->keyStringLengths.push_back(bytes.size());
  }
  std::sort(decoder->keyStrings.begin(), decoder->keyStrings.end(),
            [](const KeyString& a, const KeyString& b) { return a.bytes < b.bytes; });
  std::sort(decoder->keyStringLengths.rbegin(), decoder->keyStringLengths.rend());
}

std::size_t decodeKey(const KeyDecoder& decoder, std::string_view bytes, bool final,
                      std::string* key) {
  key->clear();
  if (bytes.empty()) return 0;
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (!isControl(first)) {
    if (first < 0x80) {
      key->assign(1, bytes[0]);
      return 1;
    }
    return decodeCharacterKey(decoder.encoding, bytes, final, key);
  }
  if (decoder.keyStringStart[first]) {
    bool grows = false;
    std::size_t taken = matchKeyString(decoder, bytes, &grows, key);
    if (grows && !final) {
      key->clear();
      return 0;
    }
    if (taken != 0) return taken;
  }
  if (first == kEscapeByte) {
    std::size_t taken = decodeEscapeSequence(decoder.encoding, bytes, final, key);
    if (taken == 0) key->clear();
    return taken;
  }
  *key = controlKeyText(first);
  return 1;
}
