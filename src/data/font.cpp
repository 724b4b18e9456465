/*
 * Regroups a picture of ten digits side by side into separate rows for each digit, which fontRow
 * can read once loadDigitFont has filled them.
 */
#include "data/font.h"

#include <cstring>

namespace {

// Row by row, digits 0-9 across, exactly as the large digits are drawn.
const char* const kFontRows[5][10] = {
    {"#####", "    #", "#####", "#####", "#   #", "#####", "#####", "#####", "#####", "#####"},
    {"#   #", "    #", "    #", "    #", "#   #", "#    ", "#    ", "    #", "#   #", "#   #"},
    {"#   #", "    #", "#####", "#####", "#####", "#####", "#####", "    #", "#####", "#####"},
    {"#   #", "    #", "#    ", "    #", "    #", "    #", "#   #", "    #", "#   #", "    #"},
    {"#####", "    #", "#####", "#####", "    #", "#####", "#####", "    #", "#####", "    #"},
};

}  // namespace

void loadDigitFont(DigitFont& font) {
  for (int digit = 0; digit < 10; ++digit)
    for (int row = 0; row < 5; ++row) std::memcpy(font.rows[digit][row], kFontRows[row][digit], 5);
}

std::string_view fontRow(const DigitFont& font, int digit, int row) {
  // The stored rows have no terminating NUL, hence the explicit length; the view points into font
  // and must not outlive it.
  return std::string_view(font.rows[digit][row - 1], 5);
}
