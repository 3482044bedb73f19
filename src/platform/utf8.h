// One well-formed UTF-8 sequence: the rule for what is one character (no
// overlong form, no surrogate, nothing past U+10FFFF), kept in one place for
// the text, the names and the keys.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kelp {

struct Utf8Sequence {
  char32_t cp = 0;
  size_t length = 0;  // 0: the bytes at p are no whole, valid sequence
};

// The sequence that starts at p, n bytes being there (n >= 1).
inline Utf8Sequence utf8SequenceAt(const uint8_t* p, size_t n) {
  const uint8_t b0 = p[0];
  size_t length = 0;
  char32_t cp = 0, min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return {};
  }
  if (length > n) return {};
  for (size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return {};
    cp = cp << 6 | (p[k] & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

}  // namespace kelp
