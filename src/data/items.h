// The typing material: 200 digit strings, then 2116 words, as entries of 24 characters, and the
// random drawing of an item from the first N entries.
#pragma once

#include <string>
#include <vector>

struct Random;

constexpr int kItemWidth = 24;

struct ItemPool {
  int itemCount = 0;   // all items, as stored ahead of the data (2316)
  int digitCount = 0;  // digit strings, the pool size of bonus time (200)
  std::vector<char> entries;  // itemCount fields of kItemWidth bytes, blank padded
};

void loadItemPool(ItemPool& pool);
// Fills the pool from stored data laid out as the built-in table: blanks around each item are
// dropped and the rest padded to kItemWidth.
void loadItemPoolFrom(ItemPool& pool, int itemCount, int digitCount, const char* const* items);
void releaseItemPool(ItemPool& pool);
// Entry n (1-based) without its trailing blanks.
std::string itemText(const ItemPool& pool, int entry);
// An entry from 1..n, all equally likely, without its trailing blanks.
std::string drawItem(const ItemPool& pool, Random& random, int n);
// The entry (1..n) that a random value r in [0, 1) selects.
int drawEntry(double r, int n);
