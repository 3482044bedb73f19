/*
 * Turns bytes into code page 437 glyphs and code points back into bytes, with one table, kGlyphs,
 * serving both directions. A byte indexes the table directly; a code point is looked for by
 * decoding the entries of the upper half until one matches. shownName builds on that search: it
 * walks a host name one UTF-8 sequence at a time and emits exactly one output byte per character,
 * or per byte that begins no valid sequence. Nothing here keeps state between calls.
 */
#include "platform/cp437.h"

#include <array>
#include <utility>

#include "platform/utf8.h"

namespace kelp {

namespace {

// Byte 0 shows as a blank; 0x01-0x1F and 0x7F show their graphic glyphs, not
// control codes, since the console draws every byte.
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 00
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 20
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 30
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 40
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 50
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 60
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 70
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",  // F0
};

// The code point of a short UTF-8 sequence known to be well formed.
char32_t decodeUtf8(std::string_view s) {
  // The lead byte gives the length and its own payload bits, and each later byte adds six more.
  // For "é", C3 A9: 0x03 shifted left by 6 is 0xC0, and with 0x29 that makes 0xE9. An empty s must
  // not be passed, since s[0] is read first.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return b0;
  char32_t cp = 0;
  size_t len = 0;
  if (b0 >= 0xF0) { cp = b0 & 0x07; len = 4; }
  else if (b0 >= 0xE0) { cp = b0 & 0x0F; len = 3; }
  else { cp = b0 & 0x1F; len = 2; }
  for (size_t i = 1; i < len && i < s.size(); ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

// One UTF-8 sequence at s[i]: its code point and length, or length 0 when
// the bytes there are not a valid sequence (overlong, surrogate, cut short).
std::pair<uint32_t, size_t> sequenceAt(std::string_view s, size_t i) {
  const auto seq = utf8SequenceAt(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i);
  return {static_cast<uint32_t>(seq.cp), seq.length};
}

}  // namespace

std::string_view cp437Glyph(uint8_t b) { return kGlyphs[b]; }

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2592 takes this branch: 0xE0 | 2, 0x80 | 0x16 and 0x80 | 0x12 give E2 96 92.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int cp437ByteOf(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  // The search starts at 0x80, so a glyph found only in 0x00-0x1F or at 0x7F yields -1: "☺" has no
  // byte here although cp437Glyph(1) shows it. U+00E9 stops at 0x82.
  for (int b = 0x80; b <= 0xFF; ++b)
    if (decodeUtf8(kGlyphs[static_cast<size_t>(b)]) == cp) return b;
  return -1;
}

std::string shownName(std::string_view hostName) {
  std::string out;
  out.reserve(hostName.size());
  const std::string_view s = hostName;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      out += (b < 0x20 || b == 0x7F) ? '?' : static_cast<char>(b);
      ++i;
      continue;
    }
    const auto [cp, len] = sequenceAt(s, i);
    if (len == 0) {
      // Only one byte is skipped, so a valid character right after a broken one is still
      // recognised.
      out += '?';
      ++i;
      continue;
    }
    const int shown = cp437ByteOf(cp);
    // A valid sequence of several bytes encodes at least 0x80, so the lookup gives either an
    // upper-half byte or -1.
    out += shown >= 0x80 ? static_cast<char>(shown) : '?';
    i += len;
  }
  return out;
}

}  // namespace kelp
