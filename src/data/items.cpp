#include "data/items.h"

#include <algorithm>
#include <string_view>

#include "data/itemdata.h"
#include "data/random.h"

namespace {

std::string_view trimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

void loadItemPoolFrom(ItemPool& pool, int itemCount, int digitCount, const char* const* items) {
  pool.itemCount = itemCount;
  pool.digitCount = digitCount;
  pool.entries.assign(static_cast<size_t>(itemCount) * kItemWidth, ' ');
  for (int i = 0; i < itemCount; ++i) {
    std::string_view item = trimBlanks(items[i]);
    std::copy_n(item.begin(), std::min<size_t>(item.size(), kItemWidth),
                pool.entries.begin() + static_cast<size_t>(i) * kItemWidth);
  }
}

void loadItemPool(ItemPool& pool) {
  loadItemPoolFrom(pool, kStoredItemCount, kStoredDigitCount, kStoredItems);
}

void releaseItemPool(ItemPool& pool) {
  pool.itemCount = 0;
  pool.digitCount = 0;
  std::vector<char>().swap(pool.entries);  // clear() would keep the memory
}

std::string itemText(const ItemPool& pool, int entry) {
  std::string_view field(pool.entries.data() + static_cast<size_t>(entry - 1) * kItemWidth,
                         kItemWidth);
  size_t last = field.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view() : field.substr(0, last + 1));
}

int drawEntry(double r, int n) {
  // r < 1 keeps r * n below n: a double below 1 is at most 1 - 2^-53, and the product rounds
  // to something below n for every n of the pool's size.
  return static_cast<int>(r * n) + 1;
}

std::string drawItem(const ItemPool& pool, Random& random, int n) {
  return itemText(pool, drawEntry(nextRandom(random), n));
}
