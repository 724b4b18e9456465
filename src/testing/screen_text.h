// A screen model's rows as the tests read them.
#pragma once

#include <string>

#include "console/screen.h"

// One row's bytes, all 80 of them.
inline std::string rowText(const Screen& screen, int row) {
  std::string text(kScreenColumns, ' ');
  for (int column = 1; column <= kScreenColumns; ++column)
    text[column - 1] = static_cast<char>(charAt(screen, row, column));
  return text;
}
