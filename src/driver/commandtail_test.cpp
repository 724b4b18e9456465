#include "driver/commandtail.h"

#include <gtest/gtest.h>

namespace {

struct TailCase {
  const char* tail;
  bool monochrome;
  const char* name;
};

TEST(CommandTail, NameAndSwitchInAnyOrderAndCase) {
  const TailCase cases[] = {
      {"taro -nt", true, "TARO"},
      {"-NT taro", true, ""},  // whatever follows the switch is dropped
      {"ab-ntcd", true, "AB"},
      {"   ", false, ""},
      {"taro   ", false, "TARO   "},  // trailing blanks stay without the switch
      {"", false, ""},
      {"  hanako", false, "HANAKO"},
      {"-nT", true, ""},
      {"taro\rignored", false, "TARO"},
      {"-N T", false, "-N T"},
  };
  for (const TailCase& c : cases) {
    CommandTail tail = parseCommandTail(c.tail);
    EXPECT_EQ(tail.monochrome, c.monochrome) << "|" << c.tail << "|";
    EXPECT_EQ(tail.name, c.name) << "|" << c.tail << "|";
  }
}

TEST(CommandTail, SecondByteOfDoubleByteCharacterIsNoLetter) {
  // 0x82 0x61 is a full-width letter; 0x61 must not become 0x41.
  CommandTail tail = parseCommandTail("\x82\x61x");
  EXPECT_EQ(tail.name, "\x82\x61X");
  EXPECT_FALSE(tail.monochrome);
  // The byte after a lead byte keeps its case, so "-" lead "n" "t" holds no switch.
  CommandTail hidden = parseCommandTail("-\x82nt");
  EXPECT_FALSE(hidden.monochrome);
  EXPECT_EQ(hidden.name, "-\x82nT");
}

TEST(CommandTail, ArgumentsJoinedBySingleSpaces) {
  const char* argv[] = {"klavo", "taro", "-nt"};
  EXPECT_EQ(joinArguments(3, const_cast<char**>(argv)), "taro -nt");
  EXPECT_EQ(joinArguments(1, const_cast<char**>(argv)), "");
}

}  // namespace
