// The built-in typing material as the generator in tools/ writes it: the count of all items, the
// count of digit strings, then the items themselves (digit strings first).
#pragma once

extern const int kStoredItemCount;
extern const int kStoredDigitCount;
extern const char* const kStoredItems[];
