// The control strings of the game screen: cursor steps of the large digits, the Escape key, the
// typing marker and the blank row.
#pragma once

#include <array>
#include <string_view>

#include "console/screen.h"

namespace controls_detail {
inline constexpr char kDigitRowStep[] = {kCursorDown, kCursorLeft, kCursorLeft,
                                         kCursorLeft, kCursorLeft, kCursorLeft};
inline constexpr char kDigitStep[] = {kCursorUp,   kCursorUp,   kCursorUp,   kCursorUp,
                                      kCursorUp,   kCursorLeft, kCursorLeft, kCursorLeft,
                                      kCursorLeft, kCursorLeft, kCursorLeft, kCursorLeft};
inline constexpr char kCursorMarker[] = {'_', kCursorLeft};
inline constexpr std::array<char, kScreenColumns> kBlankLine = [] {
  std::array<char, kScreenColumns> blanks{};
  blanks.fill(' ');
  return blanks;
}();
}  // namespace controls_detail

// After a 5-character row of a large digit: back to the digit's left column, one row lower.
inline constexpr std::string_view digitRowStep(controls_detail::kDigitRowStep, 6);
// From below a drawn digit's left column to the top-left cell of the digit to its left.
inline constexpr std::string_view digitStep(controls_detail::kDigitStep, 12);
inline constexpr std::string_view escapeKey = "\x1b";
// Leaves the underscore on the screen and the cursor resting on it.
inline constexpr std::string_view cursorMarker(controls_detail::kCursorMarker, 2);
inline constexpr std::string_view blankLine(controls_detail::kBlankLine.data(), kScreenColumns);
