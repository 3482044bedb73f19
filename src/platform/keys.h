// The key vocabulary: PC keystrokes by name, and the helpers for the key
// families (ctrl-letters, alt-letters and digits, the function keys with
// shift, ctrl and alt). A keystroke has the character code in its low byte
// and the scan code in its high byte; an extended key has character code 0.
#pragma once
#include <array>
#include <cstdint>

#include "platform/keyboard.h"

namespace kelp {

constexpr Keystroke keystroke(unsigned scan, unsigned ch) {
  return static_cast<Keystroke>(((scan & 0xFF) << 8) | (ch & 0xFF));
}
constexpr uint8_t charCode(Keystroke k) { return static_cast<uint8_t>(k & 0xFF); }
constexpr uint8_t scanCode(Keystroke k) { return static_cast<uint8_t>(k >> 8); }
constexpr bool isExtended(Keystroke k) { return charCode(k) == 0; }
// In UTF-8 text a typed character that is not ASCII arrives as the
// keystrokes of its bytes, scan code 0: this is one of the bytes after the
// first, which a command key reader passes over (the character is one key).
constexpr bool continuesTypedCharacter(Keystroke k) {
  return scanCode(k) == 0 && charCode(k) >= 0x80 && charCode(k) <= 0xBF;
}

// Scan codes of the letter keys A to Z.
constexpr std::array<uint8_t, 26> LetterScan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr uint8_t letterScan(char letter) {
  const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 0x20) : letter;
  return LetterScan[static_cast<size_t>(upper - 'A')];
}

// ctrl-A to ctrl-Z: the control character with its letter's scan code.
constexpr Keystroke ctrl(char letter) {
  const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 0x20) : letter;
  return keystroke(letterScan(upper), static_cast<unsigned>(upper - '@'));
}

// alt-A to alt-Z and alt-0 to alt-9: extended keys.
constexpr Keystroke alt(char c) {
  if (c >= '1' && c <= '9') return keystroke(0x78u + static_cast<unsigned>(c - '1'), 0);
  if (c == '0') return keystroke(0x81, 0);
  return keystroke(letterScan(c), 0);
}

// F1 to F10, alone and with shift, ctrl or alt.
constexpr Keystroke fn(int n) { return keystroke(0x3Au + static_cast<unsigned>(n), 0); }
constexpr Keystroke shiftFn(int n) { return keystroke(0x53u + static_cast<unsigned>(n), 0); }
constexpr Keystroke ctrlFn(int n) { return keystroke(0x5Du + static_cast<unsigned>(n), 0); }
constexpr Keystroke altFn(int n) { return keystroke(0x67u + static_cast<unsigned>(n), 0); }

// The second cursor pad's keys arrive with character code 0xE0; the key
// queue turns it into 0, so the names below are the keys as taken.
constexpr Keystroke grayPad(Keystroke k) { return static_cast<Keystroke>(k | 0xE0); }

constexpr Keystroke Esc = keystroke(0x01, 0x1B);
constexpr Keystroke Backspace = keystroke(0x0E, 0x08);
constexpr Keystroke Tab = keystroke(0x0F, 0x09);
constexpr Keystroke ShiftTab = keystroke(0x0F, 0);
constexpr Keystroke Enter = keystroke(0x1C, 0x0D);
constexpr Keystroke Space = keystroke(0x39, ' ');

constexpr Keystroke F1 = fn(1), F2 = fn(2), F3 = fn(3), F4 = fn(4), F5 = fn(5), F6 = fn(6),
                    F7 = fn(7), F8 = fn(8), F9 = fn(9), F10 = fn(10);
constexpr Keystroke F11 = keystroke(0x85, 0), F12 = keystroke(0x86, 0);

constexpr Keystroke Home = keystroke(0x47, 0);
constexpr Keystroke Up = keystroke(0x48, 0);
constexpr Keystroke PgUp = keystroke(0x49, 0);
constexpr Keystroke Left = keystroke(0x4B, 0);
constexpr Keystroke Right = keystroke(0x4D, 0);
constexpr Keystroke End = keystroke(0x4F, 0);
constexpr Keystroke Down = keystroke(0x50, 0);
constexpr Keystroke PgDn = keystroke(0x51, 0);
constexpr Keystroke Ins = keystroke(0x52, 0);
constexpr Keystroke Del = keystroke(0x53, 0);

constexpr Keystroke CtrlLeft = keystroke(0x73, 0);
constexpr Keystroke CtrlRight = keystroke(0x74, 0);
constexpr Keystroke CtrlEnd = keystroke(0x75, 0);
constexpr Keystroke CtrlPgDn = keystroke(0x76, 0);
constexpr Keystroke CtrlHome = keystroke(0x77, 0);
constexpr Keystroke CtrlPgUp = keystroke(0x84, 0);

}  // namespace kelp
