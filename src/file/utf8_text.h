// UTF-8 text as the screen shows it: the one place where bytes of text
// become characters. A well-formed, printable sequence is one character of
// the columns wcwidth gives it (from a table made under C.UTF-8, so that
// the process's locale does not matter); any other byte is one column, its
// code-page glyph.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelp {

struct TextChar {
  char32_t cp = 0;
  uint8_t length = 0;  // bytes; 0 when the byte there shows as its glyph
  uint8_t width = 1;   // columns: 0 (a mark, joined to the character before), 1 or 2
};

// The character that starts at p (n bytes there, n >= 1).
TextChar decodeChar(const uint8_t* p, size_t n);
// The columns of a code point: -1 for one that is not printed, else 0 to 2.
int charWidth(char32_t cp);
// charWidth for each code point below 0x10000, for loops that look up many.
const int8_t* bmpWidthTable();
// Every code point from first to last is width columns wide.
bool widthsAll(char32_t first, char32_t last, int width);

// One piece of a line as shown: a byte's glyph (chars empty), or a
// character with the marks after it (an ASCII letter that takes marks is
// one too), at a column, from byte on for length bytes. A mark with
// nothing to join is a piece of width 0.
struct ShownPiece {
  int column = 0;
  int width = 1;
  size_t byte = 0;
  size_t length = 1;
  uint8_t glyph = 0;
  std::u32string chars;
};

// Calls f(piece) for each piece of text in order, columns from 0; f returns
// false to stop.
template <class F>
void forEachPiece(const uint8_t* text, size_t n, F f) {
  constexpr size_t MaxMarks = 8;  // more than this on one character are dropped
  ShownPiece p;
  bool open = false, takesMarks = false;
  int column = 0;
  for (size_t i = 0; i < n;) {
    const uint8_t b = text[i];
    const TextChar c = b < 0x80 ? TextChar{b, 1, 1} : decodeChar(text + i, n - i);
    const size_t length = c.length ? c.length : 1;
    if (c.length && c.width == 0 && b >= 0x80 && open && takesMarks) {
      if (p.chars.empty()) p.chars = std::u32string(1, p.glyph);
      if (p.chars.size() <= MaxMarks) p.chars += c.cp;
      p.length += length;
      i += length;
      continue;
    }
    if (open && !f(p)) return;
    p = ShownPiece{column, c.width, i, length, b, {}};
    takesMarks = (b >= 0x20 && b < 0x7F) || (c.length && b >= 0x80 && c.width > 0);
    if (c.length && b >= 0x80) p.chars = std::u32string(1, c.cp);
    open = true;
    column += c.width;
    i += length;
  }
  if (open) f(p);
}

// The columns of text (n bytes).
int textColumns(const uint8_t* text, size_t n);

}  // namespace kelp
