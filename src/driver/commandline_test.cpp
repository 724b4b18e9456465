#include "driver/commandline.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/encoding.h"
#include "console/screen.h"
#include "driver/signin.h"
#include "records/registry.h"
#include "testing/fake_terminal.h"
#include "testing/signin_fixture.h"

namespace {

Encoding openedEncoding(const char* codeset) {
  Encoding encoding;
  std::string err;
  EXPECT_TRUE(openEncoding(codeset, &encoding, &err)) << err;
  return encoding;
}

TEST(CommandRequestTest, TheFirstWordDecidesBetweenAnOptionAndAGame) {
  struct Case {
    const char* arguments;
    CommandRequest request;
    bool monochrome;  // of a game's tail
    const char* name;
  } cases[] = {
      {"--help", CommandRequest::usage, false, ""},
      {"-h", CommandRequest::usage, false, ""},
      {"--version", CommandRequest::version, false, ""},
      // The first word alone decides, as the tail reads it: blanks before it skipped.
      {"--help taro", CommandRequest::usage, false, ""},
      {" --help", CommandRequest::usage, false, ""},
      {"--help ", CommandRequest::usage, false, ""},
      {"-h -nt", CommandRequest::usage, false, ""},
      {"--version -nt", CommandRequest::version, false, ""},
      {"--ranking", CommandRequest::ranking, false, ""},
      {"  --ranking taro -nt", CommandRequest::ranking, false, ""},
      // Options are words of their own, in their own case.
      {"-help", CommandRequest::unknownOption, false, ""},
      {"--HELP", CommandRequest::unknownOption, false, ""},
      {"-H", CommandRequest::unknownOption, false, ""},
      {"--versio", CommandRequest::unknownOption, false, ""},
      {"--helpme", CommandRequest::unknownOption, false, ""},
      {"--RANKING", CommandRequest::unknownOption, false, ""},
      {"--rank", CommandRequest::unknownOption, false, ""},
      {"--ranking=all", CommandRequest::unknownOption, false, ""},
      {"-", CommandRequest::unknownOption, false, ""},
      {"--", CommandRequest::unknownOption, false, ""},
      {"-n", CommandRequest::unknownOption, false, ""},
      {"-nx taro", CommandRequest::unknownOption, false, ""},
      {"   -x", CommandRequest::unknownOption, false, ""},
      {"-x\rtaro", CommandRequest::unknownOption, false, ""},
      // The switch first, in any case and with anything behind it, as the tail rule has it.
      {"-nt", CommandRequest::play, true, ""},
      {"-NT taro", CommandRequest::play, true, ""},
      {"-Nt", CommandRequest::play, true, ""},
      {"-ntTARO", CommandRequest::play, true, ""},
      {"-nt-help", CommandRequest::play, true, ""},
      {"-nt --help", CommandRequest::play, true, ""},
      // A first word that is a name: what follows it is the tail's, "-" or not.
      {"taro", CommandRequest::play, false, "TARO"},
      {"taro -nt", CommandRequest::play, true, "TARO"},
      {"taro --help", CommandRequest::play, false, "TARO --HELP"},
      {"taro -x", CommandRequest::play, false, "TARO -X"},
      {"taro --ranking", CommandRequest::play, false, "TARO --RANKING"},
      {"ta-ro", CommandRequest::play, false, "TA-RO"},
      {"\xef\xbc\x8dtaro", CommandRequest::play, false, "\x81\x7cTARO"},  // a full-width minus
      // A CR ends the tail before any word.
      {"\r-help", CommandRequest::play, false, ""},
      {"", CommandRequest::play, false, ""},
      {"   ", CommandRequest::play, false, ""},
  };
  Encoding utf8 = openedEncoding("UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.arguments)));
    EXPECT_EQ(commandRequest(c.arguments), c.request);
    if (c.request != CommandRequest::play) continue;
    CommandTail tail;
    std::string err;
    ASSERT_TRUE(readCommandTail(utf8, c.arguments, &tail, &err)) << err;
    EXPECT_EQ(tail.monochrome, c.monochrome);
    EXPECT_EQ(tail.name, c.name);
  }
  closeEncoding(&utf8);
}

TEST(CommandRequestTest, AnUnknownOptionIsNamedWithTheShortUsage) {
  const char expected[] =
      "klavo: unrecognized option '-help'\n"
      "Usage: klavo [NAME] [-NT]\n"
      "       klavo --ranking\n"
      "       klavo --help | -h | --version\n"
      "Try 'klavo --help' for more information.\n";
  EXPECT_EQ(unknownOptionText("-help"), expected);
  EXPECT_EQ(unknownOptionText("  -help taro -nt"), expected);
  // Control bytes of the word do not reach the terminal that shows standard error.
  EXPECT_EQ(
      unknownOptionText("-a\x1b[2Jb\x7f c").rfind("klavo: unrecognized option '-a?[2Jb?'\n", 0),
      0u);
}

TEST(CommandRequestTest, TextsAreShortAndExact) {
  EXPECT_STREQ(kVersionText, "klavo (KLAVOR-STADIA) 1.40\n");
  std::string usage = kUsageText;
  EXPECT_EQ(usage.rfind("Usage: klavo [NAME] [-NT]\n", 0), 0u);
  for (const char* part :
       {"-NT", "--ranking", "klavo.who", "klavo.rnk", "klavo.lis", "man 6 klavo"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  // Lines a terminal of 80 columns shows whole.
  for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
}

// A command-line name in the locale's encoding, and the Shift-JIS name it must become.
struct NameCase {
  const char* codeset;
  std::string arguments;
  std::string name;    // the command-line name, Shift-JIS
  std::string stored;  // the registry's 8 bytes
};

const NameCase kNameCases[] = {
    {"UTF-8", "taro", "TARO", "TARO    "},
    // Full-width letters are upper-cased by sign-in, not by the tail; katakana are cut by bytes.
    {"UTF-8", "ｔａｒｏタ", "\x82\x94\x82\x81\x82\x92\x82\x8f\x83\x5e",
     "\x82\x73\x82\x60\x82\x71\x82\x6e"},
    {"UTF-8", "taroツ", "TARO\x83\x63", "TARO\x83\x63  "},      // the c of tsu stays
    {"UTF-8", "　", "\x81\x40", "GUEST   "},                    // a full-width blank alone
    {"UTF-8", "abcdefgタ", "ABCDEFG\x83\x5e", "ABCDEFG\x83"},   // the cut keeps the lead byte
    {"UTF-8", "ﾀﾛｳ -nt", "\xc0\xdb\xb3", "\xc0\xdb\xb3     "},  // half-width katakana
    {"UTF-8", "山田 -nt", "\x8e\x52\x93\x63", "\x8e\x52\x93\x63    "},
    {"EUC-JP", "\xa3\xf4\xa3\xe1\xa3\xf2\xa3\xef\xa5\xbf",
     "\x82\x94\x82\x81\x82\x92\x82\x8f\x83\x5e", "\x82\x73\x82\x60\x82\x71\x82\x6e"},
    {"EUC-JP", "taro\xa5\xc4", "TARO\x83\x63", "TARO\x83\x63  "},
    {"EUC-JP", "\xa1\xa1", "\x81\x40", "GUEST   "},
    {"EUC-JP", "abcdefg\xa5\xbf", "ABCDEFG\x83\x5e", "ABCDEFG\x83"},
    {"EUC-JP", "\x8e\xc0\x8e\xdb\x8e\xb3", "\xc0\xdb\xb3", "\xc0\xdb\xb3     "},
    {"ISO-8859-1", "taro", "TARO", "TARO    "},
};

TEST(ReadCommandTailTest, NamesArriveInShiftJis) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + testing::PrintToString(c.arguments));
    Encoding encoding = openedEncoding(c.codeset);
    CommandTail tail;
    std::string err;
    EXPECT_TRUE(readCommandTail(encoding, c.arguments, &tail, &err)) << err;
    EXPECT_EQ(tail.name, c.name);
    closeEncoding(&encoding);
  }
}

TEST(ReadCommandTailTest, RefusesWhatNoNameCanHold) {
  const std::string letters = "A name may hold the letters A to Z in either case";
  struct Case {
    const char* codeset;
    std::string arguments;
    std::string reason;  // a piece of the message
    bool namesLetters;   // and the message says which letters a name may hold
  } cases[] = {
      {"UTF-8", "ren\xc3\xa9", "\xc3\xa9 cannot be part of a player's name.\n", true},
      {"UTF-8", "\xe2\x82\xac", "\xe2\x82\xac cannot be part", true},          // the euro sign
      {"UTF-8", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80 cannot be part", true},  // an emoji
      {"UTF-8", "taro -nt \xc3\xa9", "\xc3\xa9 cannot be part",
       true},  // also where the tail would drop it
      {"UTF-8", "taro\xff", "byte 0xFF of the command line is no letter in UTF-8", false},
      {"UTF-8", "taro\xe3\x82", "byte 0xE3", false},  // cut inside a character
      {"UTF-8", "\xa3\xf4", "byte 0xA3", false},      // EUC-JP bytes in a UTF-8 locale
      // After characters whose Shift-JIS is shorter than the locale's bytes.
      {"UTF-8", "\xe3\x82\xbf\xe3\x83\xad\xc3\xa9", "\xc3\xa9 cannot be part", true},  // タロé
      {"UTF-8", "\xe3\x82\xbf\xff\xe3\x83\xad", "byte 0xFF", false},
      {"EUC-JP", "\x8f\xab\xb1", "\x8f\xab\xb1 cannot be part", true},  // EUC-JP's e-acute
      {"ANSI_X3.4-1968", "\xc3\xa9", "is no letter in ASCII,", false},
      {"UTF-8", "taro\nx", "this one holds a line break.\n", true},
      {"UTF-8", "ta\x1fro", "holds Ctrl-_.", true},  // the cursor codes of the ranking display
      {"UTF-8", "\x1c", "holds Ctrl-\\.", true},
      {"UTF-8", "taro\x7f", "holds Delete.", true},
      {"UTF-8", "ta\tro", "holds a Tab.", true},
      {"UTF-8", "ta\x1bro", "holds Escape.", true},
      {"UTF-8", "ta\x01ro", "holds Ctrl-A.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + testing::PrintToString(c.arguments));
    Encoding encoding = openedEncoding(c.codeset);
    CommandTail tail;
    tail.name = "untouched";
    std::string err;
    EXPECT_FALSE(readCommandTail(encoding, c.arguments, &tail, &err));
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(err.find(letters) != std::string::npos, c.namesLetters) << err;
    // In the player's words: no character-set terms.
    for (const char* term : {"Shift-JIS", "U+", "code point", "0x0", "0x1"})
      EXPECT_EQ(err.find(term), std::string::npos) << err;
    EXPECT_EQ(tail.name, "untouched");
    closeEncoding(&encoding);
  }
}

TEST(ReadCommandTailTest, ControlBytesTheRuleDropsAreNoName) {
  Encoding utf8 = openedEncoding("UTF-8");
  // CR ends the tail, and whatever follows -NT is dropped, so neither reaches the name.
  for (const char* arguments : {"taro\rx\n", "taro -nt \n\x1e"}) {
    CommandTail tail;
    std::string err;
    EXPECT_TRUE(readCommandTail(utf8, arguments, &tail, &err)) << err;
    EXPECT_EQ(tail.name, "TARO");
  }
  closeEncoding(&utf8);
}

// The registry name that sign-in makes of a command-line name, against the one that the same
// characters typed at the prompt make: one player, one record.
class CommandLineNameTest : public SignInFixture {};

TEST_F(CommandLineNameTest, StoredAsTheSameNameTypedAtThePrompt) {
  for (const NameCase& c : kNameCases) {
    std::string trace = std::string(c.codeset) + " " + testing::PrintToString(c.arguments);
    Encoding encoding = openedEncoding(c.codeset);
    CommandTail tail;
    std::string err;
    ASSERT_TRUE(readCommandTail(encoding, c.arguments, &tail, &err)) << trace << err;
    Registry fromCommandLine;
    signInAs(fromCommandLine, tail.name);
    EXPECT_EQ(std::string(fromCommandLine.current.name, 8), c.stored) << trace;

    // The terminal hands up each typed character as its Shift-JIS key; the switch is not typed.
    std::string typed = c.arguments.substr(0, c.arguments.find(" -nt"));
    double at = fakeClock().now + 1;
    for (std::string_view rest = typed; !rest.empty();) {
      char32_t ch = 0;
      size_t length = 0;
      std::string key;
      ASSERT_EQ(decodeCharacter(encoding, rest, &ch, &length), Decoded::complete) << trace;
      ASSERT_TRUE(shiftJisOfCharacter(ch, &key)) << trace;
      scriptKey(at += 0.1, key);
      rest.remove_prefix(length);
    }
    scriptKey(at += 0.1, "\r");
    scriptKey(at += 0.1, "y");
    Registry fromPrompt;
    signInAs(fromPrompt, "");
    EXPECT_EQ(std::string(fromPrompt.current.name, 8), c.stored) << trace;
    closeEncoding(&encoding);
  }
}

}  // namespace
