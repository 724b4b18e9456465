/*
 * Tests the key texts on two levels. The plain tests hand codes, names and characters straight to
 * the conversion functions, with no terminal. The fixture starts curses on a pseudo-terminal,
 * writes bytes at the master end as a terminal would, and collects what wget_wch and keyTextOf
 * make of them. Texts holding a scan code are built with an explicit length of 2, because their
 * first byte is zero.
 */
#include "console/curses_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "console/curses_api.h"

TEST(CursesKeysTest, DecodedKeysBecomeScanCodes) {
  // Scan codes appear as the characters of the same value: 'H' is 0x48, ';' is 0x3B. The codes
  // above KEY_MAX are arbitrary, as only the name identifies an extended key.
  const struct {
    int code;
    const char* name;
    std::string text;
  } cases[] = {
      {KEY_UP, nullptr, std::string("\0H", 2)},
      {KEY_DOWN, nullptr, std::string("\0P", 2)},
      {KEY_LEFT, nullptr, std::string("\0K", 2)},
      {KEY_RIGHT, nullptr, std::string("\0M", 2)},
      {KEY_SLEFT, nullptr, std::string("\0K", 2)},
      {KEY_DC, nullptr, std::string("\0S", 2)},
      {KEY_F(1), nullptr, std::string("\0;", 2)},
      {KEY_F(10), nullptr, std::string("\0D", 2)},
      {KEY_F(12), nullptr, std::string("\0\x86", 2)},
      {KEY_F(13), nullptr, std::string("\0T", 2)},   // Shift-F1
      {KEY_F(36), nullptr, std::string("\0\x8a", 2)},  // Ctrl-F12
      {KEY_BACKSPACE, nullptr, "\x08"},
      {KEY_ENTER, nullptr, "\r"},
      {KEY_MAX + 7, "kUP5", std::string("\0\x8d", 2)},   // Ctrl-Up
      {KEY_MAX + 8, "kLFT3", std::string("\0\x9b", 2)},  // Alt-Left
      {KEY_MAX + 9, "kDN2", std::string("\0P", 2)},      // Shift-Down
      {KEY_MAX + 10, "kxIN", ""},                        // focus in: no key
      {KEY_F(40), nullptr, ""},
      {KEY_MOUSE, "KEY_MOUSE", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodedKeyText(c.code, c.name), c.text) << "code " << c.code;
}

TEST(CursesKeysTest, TypedCharactersBecomeKeyTexts) {
  const struct {
    wchar_t ch;
    std::string text;
  } cases[] = {
      {L'a', "a"},       {L'\x1b', "\x1b"}, {L'\r', "\r"},           {L'\n', "\r"},
      {L'\x7f', "\x08"}, {L'\x08', "\x08"}, {L'\x03', "\x03"},       {L'ａ', "\x82\x81"},
      {L'ｶ', "\xb6"},    {L'é', ""},        {L'\0', std::string("\0\x03", 2)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(characterKeyText(c.ch), c.text) << "character " << int(c.ch);
}

// Curses' own decoding, fed with the bytes a terminal sends, over a pseudo-terminal.
class CursesKeysOnTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, since a later setlocale may overwrite the text it returned.
    locale_ = std::setlocale(LC_CTYPE, nullptr);
    // Set before curses starts, because it decodes multibyte input by the locale.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Lets the draining loop in keysOf end when nothing is left, instead of blocking.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    // Each stream owns a duplicate, so closing it in TearDown leaves slave_ to be closed
    // separately.
    input_ = fdopen(dup(slave_), "r");
    output_ = fdopen(dup(slave_), "w");
    screen_ = newterm("xterm", output_, input_);
    ASSERT_NE(screen_, nullptr);
    set_term(screen_);
    // Raw mode hands Ctrl-C over as byte 3 instead of raising a signal.
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // A lone Escape counts as a key after 25 ms without a following byte, well within the 150 ms
    // that keysOf waits.
    set_escdelay(25);
    defineFallbackKeys();
  }

  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, so the screen and the streams may not
    // exist. Curses ends first, as it still writes to output_.
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (input_ != nullptr) fclose(input_);
    if (output_ != nullptr) fclose(output_);
    close(master_);
    close(slave_);
    std::setlocale(LC_CTYPE, locale_.c_str());
  }

  // The key texts the terminal's bytes give, read as the program reads them.
  std::vector<std::string> keysOf(const std::string& bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    std::vector<std::string> keys;
    for (;;) {
      // The wait starts afresh for each key; 150 ms without one yields ERR and ends the list.
      wtimeout(stdscr, 150);
      wint_t value = 0;
      int status = wget_wch(stdscr, &value);
      if (status == ERR) break;
      keys.push_back(keyTextOf(status, value));
    }
    // Curses' own output collects at the master end; it is read away so that it cannot fill the
    // pseudo-terminal over many cases.
    char drain[4096];
    while (read(master_, drain, sizeof drain) > 0) {
    }
    return keys;
  }

  std::string locale_;
  int master_ = -1, slave_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  SCREEN* screen_ = nullptr;
};

TEST_F(CursesKeysOnTerminalTest, TerminalSequencesBecomeKeys) {
  using Keys = std::vector<std::string>;
  // Empty texts are collected too, so a character without a Shift-JIS form shows as "" and not as
  // a missing key.
  const struct {
    const char* what;
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"lone Escape", "\x1b", {"\x1b"}},
      {"Escape then a letter", "\x1bq", {"\x1b", "q"}},
      {"up in keypad mode", "\x1bOA", {std::string("\0H", 2)}},
      {"up in normal cursor mode", "\x1b[A", {std::string("\0H", 2)}},
      {"arrows", "\x1bOB\x1bOD\x1bOC",
       {std::string("\0P", 2), std::string("\0K", 2), std::string("\0M", 2)}},
      {"F1 and F5", "\x1bOP\x1b[15~", {std::string("\0;", 2), std::string("\0?", 2)}},
      {"Delete", "\x1b[3~", {std::string("\0S", 2)}},
      {"Ctrl-Up", "\x1b[1;5A", {std::string("\0\x8d", 2)}},
      {"Backspace and Enter", "\x7f\r", {"\x08", "\r"}},
      {"Ctrl-C", "\x03", {"\x03"}},
      {"UTF-8 letters", "T\xc3\xa9", {"T", ""}},
      {"full-width letters", "ＡＢ", {"\x82\x60", "\x82\x61"}},
      {"kanji and half-width kana", "再ｱ", {"\x8d\xc4", "\xb1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keysOf(c.bytes), c.keys) << c.what;
}
