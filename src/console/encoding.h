// The terminal's character set as the locale names it, and Shift-JIS (CP932), the program's own
// text bytes: each to and from Unicode through iconv, one character at a time.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The two converters of one character set, closed by their owner's end.
struct Encoding {
  std::string codeset;  // as nl_langinfo(CODESET) names it
  iconv_t toUnicode = kNoConverter;
  iconv_t fromUnicode = kNoConverter;

  Encoding() = default;
  Encoding(Encoding&& other) noexcept;
  Encoding& operator=(Encoding&& other) noexcept;
  ~Encoding();
};

// Takes the user's locale (LC_ALL, LC_CTYPE, LANG), numbers in the C form. False, with what to
// do in err, when the named locale is not installed; the C locale's character set then stands,
// or C.UTF-8's for a UTF-8 locale.
bool useUserLocale(std::string* err);

// Opens the converters of codeset in place of encoding's; false with the reason when the system
// has none for it, encoding as it was.
bool openEncoding(const char* codeset, Encoding* encoding, std::string* err);
// Closes them now rather than at the owner's end.
void closeEncoding(Encoding* encoding);
// The converters of the locale's character set, or of ASCII where the system cannot convert that
// set. False with the reason when the system has no descriptor left for them, or converts neither.
bool openLocaleEncoding(Encoding* encoding, std::string* err);

enum class Decoded { complete, incomplete, invalid };

// The first character of bytes in the encoding: complete with its code point and its length in
// bytes; incomplete when bytes stop inside a character; invalid when bytes[0] starts none.
Decoded decodeCharacter(const Encoding& encoding, std::string_view bytes, char32_t* ch,
                        std::size_t* length);
// The bytes of ch in the encoding; false when it has no form there.
bool encodeCharacter(const Encoding& encoding, char32_t ch, std::string* bytes);

// The Shift-JIS bytes of ch; false when CP932 has no form for it.
bool shiftJisOfCharacter(char32_t ch, std::string* bytes);
// The character of one Shift-JIS single byte or double-byte pair; false when it names none.
bool characterOfShiftJis(std::string_view bytes, char32_t* ch);

// Where a text stopped on its way to Shift-JIS: the offset of the character that did not go,
// and its length in bytes, 0 when no whole character of the encoding starts there.
struct TextStop {
  std::size_t at = 0;
  std::size_t length = 0;
};

// A whole text in the encoding as Shift-JIS; false at the first byte that starts no character
// or the first character without a Shift-JIS form, with what came before it in shiftJis and,
// when stop is given, where it stopped.
bool shiftJisOfText(const Encoding& encoding, std::string_view text, std::string* shiftJis,
                    TextStop* stop = nullptr);
