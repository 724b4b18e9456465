/*
 * Tests the stored typing material and the drawing of items from it. Most tests use a fixture that
 * loads the built-in pool afresh and compare it with fixed counts, lengths and texts, while the
 * load tests fill a pool of their own. The drawing tests seed the generator with constants, so
 * their statistical bounds see the same sequence on each run.
 */
#include "data/items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/itemdata.h"
#include "data/random.h"

namespace {

class ItemPoolTest : public testing::Test {
 protected:
  void SetUp() override { loadItemPool(pool); }

  // Both ends are included and count from 1, as itemText does.
  std::vector<std::string> texts(int first, int last) const {
    std::vector<std::string> result;
    for (int entry = first; entry <= last; ++entry) result.push_back(itemText(pool, entry));
    return result;
  }
  // The split at 200 is written out here instead of read from the pool;
  // CountsComeFromTheStoredData checks that the two agree.
  std::vector<std::string> digitStrings() const { return texts(1, 200); }
  std::vector<std::string> words() const { return texts(201, 2316); }

  ItemPool pool;
};

// An empty text gives false, since all_of alone is true for it and a blank entry would pass as a
// digit string or a word.
bool allOf(const std::string& text, char low, char high) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [&](char c) { return c >= low && c <= high; });
}

// A length that does not occur has no key, so comparing whole tables also catches an item of an
// unexpected length.
std::map<int, int> lengthTable(const std::vector<std::string>& items) {
  std::map<int, int> table;
  for (const std::string& item : items) ++table[static_cast<int>(item.size())];
  return table;
}

TEST_F(ItemPoolTest, CountsComeFromTheStoredData) {
  EXPECT_EQ(pool.itemCount, 2316);
  EXPECT_EQ(pool.digitCount, 200);
  EXPECT_EQ(pool.entries.size(), size_t{2316} * kItemWidth);
}

TEST_F(ItemPoolTest, DigitStringsHaveTheirLengthsZerosAndRepeats) {
  std::vector<std::string> digits = digitStrings();
  for (const std::string& item : digits) EXPECT_TRUE(allOf(item, '0', '9')) << item;
  // The counts add up to the 200 digit strings: 33 + 24 + 34 + 40 + 32 + 37.
  EXPECT_EQ(lengthTable(digits), (std::map<int, int>{{1, 33}, {2, 24}, {3, 34}, {4, 40}, {5, 32}, {6, 37}}));
  EXPECT_EQ(std::count_if(digits.begin(), digits.end(), [](auto& s) { return s[0] == '0'; }), 27);
  EXPECT_EQ(std::count(digits.begin(), digits.end(), "0"), 3);
  for (const char* zeroed : {"08", "0482", "0900", "00", "08878", "0031"})
    EXPECT_NE(std::find(digits.begin(), digits.end(), zeroed), digits.end()) << zeroed;
  // Repeated texts belong to the material: 200 entries hold 175 different texts, so 25 entries
  // repeat an earlier one.
  EXPECT_EQ(std::set<std::string>(digits.begin(), digits.end()).size(), 175u);
}

TEST_F(ItemPoolTest, FixedEntriesAtBothEndsOfBothKinds) {
  EXPECT_EQ(texts(1, 10), (std::vector<std::string>{"849", "64", "8", "40363", "79", "4", "193",
                                                     "91", "727295", "2"}));
  EXPECT_EQ(itemText(pool, 200), "22");
  EXPECT_EQ(itemText(pool, 201), "ABACK");
  EXPECT_EQ(itemText(pool, 2316), "ZOOLOGICAL");
}

TEST_F(ItemPoolTest, WordsAreDistinctUpperCaseAndInAlphabeticalOrder) {
  std::vector<std::string> list = words();
  for (const std::string& word : list) EXPECT_TRUE(allOf(word, 'A', 'Z')) << word;
  // Strictly less, so one pass proves both the order and that no word occurs twice. list[0] is
  // entry 201, which makes list[i] entry 201 + i.
  for (size_t i = 1; i < list.size(); ++i)
    EXPECT_LT(list[i - 1], list[i]) << "entry " << 201 + i;
}

TEST_F(ItemPoolTest, WordLengthsFollowTheTable) {
  // These counts add up to 2116, the number of entries from 201 to 2316.
  EXPECT_EQ(lengthTable(words()),
            (std::map<int, int>{{2, 13}, {3, 91}, {4, 259}, {5, 305}, {6, 347}, {7, 318}, {8, 253},
                                {9, 197}, {10, 145}, {11, 86}, {12, 60}, {13, 28}, {14, 11},
                                {15, 2}, {16, 1}}));
}

TEST_F(ItemPoolTest, TheWordsOfTheRareLengthsAndTheNamedWords) {
  std::vector<std::string> list = words();
  auto ofLength = [&](size_t length) {
    std::vector<std::string> result;
    std::copy_if(list.begin(), list.end(), std::back_inserter(result),
                 [&](auto& w) { return w.size() == length; });
    return result;
  };
  EXPECT_EQ(ofLength(2), (std::vector<std::string>{"AM", "DO", "GO", "IS", "ME", "MY", "NO", "OF",
                                                    "OH", "PM", "SO", "UH", "UP"}));
  EXPECT_EQ(ofLength(15), (std::vector<std::string>{"CONGRATULATIONS", "MATERIALIZATION"}));
  EXPECT_EQ(ofLength(16), (std::vector<std::string>{"SHORTSIGHTEDNESS"}));
  std::set<std::string> all(list.begin(), list.end());
  for (const char* word :
       {"ABANDON", "AMUSING", "BAKERY", "BREAKDOWN", "CHAIR", "COMMISSION", "COUNSEL",
        "DEPARTMENT", "DOUBLY", "ENTIRE", "FATIGUE", "FRESHMAN", "HYDRAULIC", "INVITATION",
        "LIBERATION", "MEASURE", "NATION", "ORE", "PERIL", "POSTSCRIPT", "PUT", "REOPENING", "SAP",
        "SHORTEN", "SOURCE", "STRIPS", "TEAM", "TRAGEDY", "VESSEL", "WRESTLING", "YOURSELF", "ZEAL"})
    EXPECT_EQ(all.count(word), 1u) << word;
}

TEST_F(ItemPoolTest, EveryItemFitsItsFieldWithoutBlanks) {
  // The stored texts themselves, so an item cut short by the field width would show here.
  for (int i = 0; i < kStoredItemCount; ++i) {
    std::string stored = kStoredItems[i];
    // The longest word has 16 characters, which leaves 8 blanks in its field of 24.
    EXPECT_LE(stored.size(), 16u) << stored;
    EXPECT_EQ(stored.find(' '), std::string::npos) << stored;
    EXPECT_EQ(itemText(pool, i + 1), stored);
  }
}

TEST(ItemPoolLoad, TrimsBlanksAroundItemsAndPadsTheField) {
  const char* const stored[] = {"  12 ", "7", " AB", "CD  "};
  ItemPool pool;
  loadItemPoolFrom(pool, 4, 2, stored);
  EXPECT_EQ(pool.itemCount, 4);
  EXPECT_EQ(pool.digitCount, 2);
  EXPECT_EQ(itemText(pool, 1), "12");
  EXPECT_EQ(itemText(pool, 2), "7");
  EXPECT_EQ(itemText(pool, 3), "AB");
  EXPECT_EQ(itemText(pool, 4), "CD");
  // Reads the raw field, because itemText strips trailing blanks and would not show whether all 22
  // padding bytes are there.
  EXPECT_EQ(std::string(pool.entries.begin(), pool.entries.begin() + kItemWidth),
            "12" + std::string(kItemWidth - 2, ' '));
}

TEST(ItemPoolLoad, ReleaseFreesTheEntries) {
  ItemPool pool;
  loadItemPool(pool);
  releaseItemPool(pool);
  EXPECT_EQ(pool.itemCount, 0);
  // The size would be 0 even if the memory were still held, so the capacity is what proves the
  // release.
  EXPECT_EQ(pool.entries.capacity(), 0u);
}

TEST_F(ItemPoolTest, BonusPoolDrawsOnlyDigitStringsAndReachesThemAll) {
  Random random;
  seedRandom(random, 7);
  std::set<int> seen;
  // Each of the 200 entries is expected about 100 times in 20000 draws, so one that stays unseen
  // points to a wrong range, not to chance.
  for (int i = 0; i < 20000; ++i) {
    int entry = drawEntry(nextRandom(random), pool.digitCount);
    ASSERT_GE(entry, 1);
    ASSERT_LE(entry, 200);
    seen.insert(entry);
  }
  EXPECT_EQ(seen.size(), 200u);
  for (int i = 0; i < 2000; ++i) {
    std::string item = drawItem(pool, random, pool.digitCount);
    ASSERT_TRUE(allOf(item, '0', '9')) << item;
  }
}

TEST_F(ItemPoolTest, FullPoolDrawsBothKindsInProportion) {
  Random random;
  seedRandom(random, 1983);
  const int draws = 100000;
  int digitDraws = 0;
  for (int i = 0; i < draws; ++i) {
    std::string item = drawItem(pool, random, pool.itemCount);
    ASSERT_FALSE(item.empty());
    ASSERT_EQ(item.find(' '), std::string::npos) << item;
    if (allOf(item, '0', '9'))
      ++digitDraws;
    else
      ASSERT_TRUE(allOf(item, 'A', 'Z')) << item;
  }
  // 200 of 2316 is 8.64 %; the spread of 100000 draws is about 0.09 %.
  EXPECT_NEAR(digitDraws / double(draws), 200.0 / 2316.0, 0.005);
}

TEST_F(ItemPoolTest, DrawnDigitStringKeepsItsLeadingZeros) {
  Random random;
  seedRandom(random, 11);
  std::string item;
  // The limit ends the loop if the text is never drawn, and the assertion after it then fails
  // instead of the test hanging.
  for (int i = 0; i < 100000 && item != "0031"; ++i) item = drawItem(pool, random, 200);
  ASSERT_EQ(item, "0031");
  EXPECT_EQ(item.size(), 4u);
}

TEST(DrawEntry, ValuesNearBothEndsStayWithinThePool) {
  // The largest double below 1. With n = 200 the product lies just under 200, is cut to 199, and
  // the added 1 gives entry 200.
  const double belowOne = std::nextafter(1.0, 0.0);
  for (int n = 1; n <= 2316; ++n) {
    ASSERT_EQ(drawEntry(0.0, n), 1);
    ASSERT_EQ(drawEntry(belowOne, n), n) << n;
    // All bits set is the highest input the generator's conversion can get, so this covers the top
    // of what nextRandom returns.
    ASSERT_EQ(drawEntry(unitFromBits(~uint64_t{0}), n), n) << n;
  }
  // 0.5 * 200 is exactly 100, and entries count from 1.
  EXPECT_EQ(drawEntry(0.5, 200), 101);
}

}  // namespace
