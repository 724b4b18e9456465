#include "console/encoding.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/descriptors.h"

namespace {

// One character through cd: false when cd cannot take it whole. CP932 and the locales' sets are
// stateless, but a failed call may still leave a shift state behind: reset it every time.
bool convertOne(iconv_t cd, const char* in, std::size_t inSize, char* out, std::size_t* outSize,
                int* error) {
  *error = 0;
  if (cd == kNoConverter) {
    *error = EILSEQ;
    return false;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a reset: it cannot fail on an open converter
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  std::size_t outLeft = *outSize;
  std::size_t result = iconv(cd, &inPtr, &inSize, &outPtr, &outLeft);
  if (result == static_cast<std::size_t>(-1) || inSize != 0) {
    *error = result == static_cast<std::size_t>(-1) ? errno : E2BIG;
    return false;
  }
  // Flush a shift sequence a stateful set may still owe.
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    *error = errno;
    return false;
  }
  *outSize -= outLeft;
  return true;
}

// CP932's converters, opened at the first use and closed at the program's end. A system without
// them has none to give: every conversion then fails, as for a character CP932 does not have.
const Encoding& shiftJis() {
  static const Encoding cp932 = [] {
    Encoding opened;
    std::string unused;
    openEncoding("CP932", &opened, &unused);
    return opened;
  }();
  return cp932;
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

// More bytes than a character takes in any set a terminal uses (UTF-8, EUC-TW and GB18030 take
// four at most): a prefix this long that converts to nothing starts no character.
constexpr std::size_t kLongestCharacter = 8;

}  // namespace

Encoding::Encoding(Encoding&& other) noexcept
    : codeset(std::move(other.codeset)),
      toUnicode(other.toUnicode),
      fromUnicode(other.fromUnicode) {
  other.toUnicode = other.fromUnicode = kNoConverter;
}

Encoding& Encoding::operator=(Encoding&& other) noexcept {
  if (this != &other) {
    closeEncoding(this);
    codeset = std::move(other.codeset);
    toUnicode = other.toUnicode;
    fromUnicode = other.fromUnicode;
    other.toUnicode = other.fromUnicode = kNoConverter;
  }
  return *this;
}

Encoding::~Encoding() {
  closeEncoding(this);
}

bool useUserLocale(std::string* err) {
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
    // A UTF-8 locale that is named but not installed is common, and its terminal still speaks
    // UTF-8. Where even C.UTF-8 is missing, the C locale stands: there is nothing else to try.
    if (name != nullptr &&
        (strcasestr(name, "utf-8") != nullptr || strcasestr(name, "utf8") != nullptr))
      std::setlocale(LC_CTYPE, "C.UTF-8");
    *err = "the locale that LANG or LC_ALL names is not installed; see locale -a.";
  }
  // Numbers are written with a decimal point whatever the user's locale says; the C locale is
  // always there to be set.
  std::setlocale(LC_NUMERIC, "C");
  return installed;
}

bool openEncoding(const char* codeset, Encoding* encoding, std::string* err) {
  Encoding opened;
  opened.codeset = codeset;
  opened.toUnicode = iconv_open("WCHAR_T", codeset);
  if (opened.toUnicode != kNoConverter) opened.fromUnicode = iconv_open(codeset, "WCHAR_T");
  if (opened.fromUnicode == kNoConverter) {
    *err = std::string("The character set ") + codeset +
           " cannot be converted: " + std::strerror(errno) + ".";
    return false;
  }
  *encoding = std::move(opened);
  return true;
}

void closeEncoding(Encoding* encoding) {
  // iconv_close fails only for a converter that is not open.
  if (encoding->toUnicode != kNoConverter) iconv_close(encoding->toUnicode);
  if (encoding->fromUnicode != kNoConverter) iconv_close(encoding->fromUnicode);
  encoding->toUnicode = encoding->fromUnicode = kNoConverter;
}

bool openLocaleEncoding(Encoding* encoding, std::string* err) {
  if (openEncoding(nl_langinfo(CODESET), encoding, err)) return true;
  // Only a set that cannot be converted plays in ASCII; one refused for want of descriptors is
  // no such. Every system converts ASCII.
  if (noDescriptorLeft(err)) return false;
  if (openEncoding("ANSI_X3.4-1968", encoding, err)) return true;
  *err = "The character set of the locale cannot be converted.";
  return false;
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
  return fromWide(shiftJis().fromUnicode, ch, bytes);
}

bool characterOfShiftJis(std::string_view bytes, char32_t* ch) {
  if (bytes.empty() || bytes.size() > 2) return false;
  wchar_t out[2];
  std::size_t outSize = sizeof out;
  int error = 0;
  if (!convertOne(shiftJis().toUnicode, bytes.data(), bytes.size(), reinterpret_cast<char*>(out),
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
