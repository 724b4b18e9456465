// The key texts of the keys that type no character: the PC's scan codes for cursor, editing,
// function and Alt keys with their modifiers, stable codes of our own for what the PC keyboard
// lacks, and the key that each terminfo key capability names.
#pragma once

#include "terminal/wall.h"

#include <string>
#include <string_view>

// Code 0 and a second byte: how the PC reports a key that types no character.
std::string specialKey(unsigned char code);

// The keys the PC keyboard lacks; their second bytes lie above every PC scan code.
inline constexpr unsigned char kOtherSequenceCode = 0xF0;  // a well-formed sequence we do not know
inline constexpr unsigned char kCutSequenceCode = 0xF1;    // a sequence that stopped half-way
inline constexpr unsigned char kPasteStartCode = 0xF2;
inline constexpr unsigned char kPasteEndCode = 0xF3;
inline constexpr unsigned char kMouseCode = 0xF4;
inline constexpr unsigned char kFocusInCode = 0xF5;
inline constexpr unsigned char kFocusOutCode = 0xF6;
inline constexpr unsigned char kOtherAltCode = 0xF7;  // Alt with a character the PC has no code for

// Shift-Tab, which terminals call back-tab.
inline constexpr unsigned char kBackTabCode = 0x0F;

enum class CursorKey { up, down, left, right, home, end, pageUp, pageDown, insert, del, centre };

struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool control = false;
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); Meta counts as Alt.
KeyModifiers xtermModifiers(int parameter);

// With Alt the PC has a code of its own, else with Ctrl; Shift changes nothing.
std::string cursorKeyText(CursorKey key, KeyModifiers modifiers);
// F1-F12, by Alt, else Ctrl, else Shift; F13-F20 are Shift-F1 to Shift-F8, as terminfo counts.
std::string functionKeyText(int number, KeyModifiers modifiers);
// Escape and then ch: Alt with a letter, digit or sign of the PC keyboard (either case, shifted
// signs as their key), Backspace, Enter or Tab; another character gives kOtherAltCode.
std::string altKeyText(unsigned char ch);

// The key a terminfo key capability stands for (kcuu1, kf13, kLFT5, kent, kbs, ...); empty for
// a name the decoder does not know.
std::string capabilityKeyText(std::string_view name);
