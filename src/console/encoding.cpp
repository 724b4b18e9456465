#include "console/encoding.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One character through cd: false when cd cannot take it whole. CP932 and the locales' sets are
// stateless, but a failed call may still leave a shift state behind: reset it every time.
bool convertOne(iconv_t cd, const char* in, std::size_t inSize, char* out, std::size_t* outSize,
                int* error) {
  *error = 0;
  if (cd == kNoConverter) {
    *error = EILSEQ;
    return false;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  std::size_t outLeft = *outSize;
  std::size_t result = iconv(cd, &inPtr, &inSize, &outPtr, &outLeft);
  if (result == static_cast<std::size_t>(-1) || inSize != 0) {
    *error = result == static_cast<std::size_t>(-1) ? errno : E2BIG;
    return false;
  }
  // Flush a shift sequence a stateful set may still owe.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  *outSize -= outLeft;
  return true;
}

iconv_t shiftJisToUnicode() {
  static iconv_t cd = iconv_open("WCHAR_T", "CP932");
  return cd;
}

iconv_t unicodeToShiftJis() {
  static iconv_t cd = iconv_open("CP932", "WCHAR_T");
  return cd;
}

bool fromWide(iconv_t cd, char32_t ch, std::string* bytes) {
  wchar_t in = static_cast<wchar_t>(ch);
  char out[16];
  std::size_t outSize = sizeof out;
  int error = 0;
  if (!convertOne(cd, reinterpret_cast<const char*>(&in), sizeof in, out, &outSize, &error) ||
      outSize == 0)
    return false;
  bytes->assign(out, outSize);
  return true;
}

// The longest character of any multibyte set the system knows.
constexpr std::size_t kLongestCharacter = 8;

}  // namespace

bool useUserLocale() {
  bool installed = std::setlocale(LC_ALL, "") != nullptr;
  if (!installed) {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') {
        name = value;
        break;
      }
    }
    if (name != nullptr &&
        (strcasestr(name, "utf-8") != nullptr || strcasestr(name, "utf8") != nullptr))
      std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  // Numbers are written with a decimal point whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  return installed;
}

bool openEncoding(const char* codeset, Encoding* encoding) {
  Encoding opened;
  opened.codeset = codeset;
  opened.toUnicode = iconv_open("WCHAR_T", codeset);
  opened.fromUnicode = iconv_open(codeset, "WCHAR_T");
  if (opened.toUnicode == kNoConverter || opened.fromUnicode == kNoConverter) {
    closeEncoding(&opened);
    return false;
  }
  closeEncoding(encoding);
  *encoding = opened;
  return true;
}

void closeEncoding(Encoding* encoding) {
  if (encoding->toUnicode != kNoConverter) iconv_close(encoding->toUnicode);
  if (encoding->fromUnicode != kNoConverter) iconv_close(encoding->fromUnicode);
  encoding->toUnicode = encoding->fromUnicode = kNoConverter;
}

Decoded decodeCharacter(const Encoding& encoding, std::string_view bytes, char32_t* ch,
                        std::size_t* length) {
  if (bytes.empty()) return Decoded::incomplete;
  if (static_cast<unsigned char>(bytes[0]) < 0x80 && encoding.toUnicode != kNoConverter) {
    // Every set a terminal uses keeps ASCII as it is; the common case needs no conversion.
    *ch = static_cast<unsigned char>(bytes[0]);
    *length = 1;
    return Decoded::complete;
  }
  // Growing prefixes: the first that converts is the character; a set that needs more bytes says
  // so until the prefix is as long as any character may be.
  std::size_t limit = bytes.size() < kLongestCharacter ? bytes.size() : kLongestCharacter;
  for (std::size_t n = 1; n <= limit; ++n) {
    wchar_t out[2];
    std::size_t outSize = sizeof out;
    int error = 0;
    if (convertOne(encoding.toUnicode, bytes.data(), n, reinterpret_cast<char*>(out), &outSize,
                   &error)) {
      if (outSize != sizeof(wchar_t)) return Decoded::invalid;
      *ch = static_cast<char32_t>(out[0]);
      *length = n;
      return Decoded::complete;
    }
    if (error != EINVAL) return Decoded::invalid;
  }
  return limit < kLongestCharacter ? Decoded::incomplete : Decoded::invalid;
}

bool encodeCharacter(const Encoding& encoding, char32_t ch, std::string* bytes) {
  if (ch < 0x80 && encoding.fromUnicode != kNoConverter) {
    bytes->assign(1, static_cast<char>(ch));
    return true;
  }
  return fromWide(encoding.fromUnicode, ch, bytes);
}

bool shiftJisOfCharacter(char32_t ch, std::string* bytes) {
  if (ch < 0x80) {
    bytes->assign(1, static_cast<char>(ch));
    return true;
  }
  return fromWide(unicodeToShiftJis(), ch, bytes);
}

bool characterOfShiftJis(std::string_view bytes, char32_t* ch) {
  if (bytes.empty() || bytes.size() > 2) return false;
  wchar_t out[2];
  std::size_t outSize = sizeof out;
  int error = 0;
  if (!convertOne(shiftJisToUnicode(), bytes.data(), bytes.size(), reinterpret_cast<char*>(out),
                  &outSize, &error) ||
      outSize != sizeof(wchar_t))
    return false;
  *ch = static_cast<char32_t>(out[0]);
  return true;
}

bool shiftJisOfText(const Encoding& encoding, std::string_view text, std::string* shiftJis,
                    TextStop* stop) {
  shiftJis->clear();
  for (std::size_t at = 0; at < text.size();) {
    char32_t ch = 0;
    std::size_t length = 0;
    std::string bytes;
    bool whole = decodeCharacter(encoding, text.substr(at), &ch, &length) == Decoded::complete;
    if (!whole || !shiftJisOfCharacter(ch, &bytes)) {
      if (stop != nullptr) *stop = TextStop{at, whole ? length : 0};
      return false;
    }
    *shiftJis += bytes;
    at += length;
  }
  return true;
}
