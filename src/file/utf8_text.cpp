#include "file/utf8_text.h"

#include <algorithm>
#include <array>

#include "platform/utf8.h"

namespace kelp {

namespace {

struct WidthRange {
  char32_t first, last;
  int width;
};

constexpr WidthRange kWidths[] = {
#include "file/char_widths.inc"
};

// The code points below 0x800 (most alphabets' letters and marks) straight
// from an array.
constexpr size_t kDirect = 0x800;

constexpr std::array<int8_t, kDirect> makeDirect() {
  std::array<int8_t, kDirect> t{};
  for (size_t cp = 0; cp < kDirect; ++cp) t[cp] = 1;
  for (const WidthRange& r : kWidths)
    for (char32_t cp = r.first; cp <= r.last && cp < kDirect; ++cp) t[cp] = static_cast<int8_t>(r.width);
  return t;
}

const std::array<int8_t, kDirect> kDirectWidths = makeDirect();

}  // namespace

// The whole Basic Multilingual Plane, filled once from the ranges.
static const std::array<int8_t, 0x10000>& bmpWidths() {
  static const std::array<int8_t, 0x10000> table = [] {
    std::array<int8_t, 0x10000> t{};
    t.fill(1);
    for (const WidthRange& r : kWidths)
      for (char32_t cp = r.first; cp <= r.last && cp < 0x10000; ++cp) t[cp] = static_cast<int8_t>(r.width);
    return t;
  }();
  return table;
}

const int8_t* bmpWidthTable() { return bmpWidths().data(); }

int charWidth(char32_t cp) {
  if (cp < kDirect) return kDirectWidths[cp];
  if (cp < 0x10000) {
    static const std::array<int8_t, 0x10000>& bmp = bmpWidths();
    return bmp[cp];
  }
  const WidthRange* end = std::end(kWidths);
  const WidthRange* r = std::upper_bound(std::begin(kWidths), end, cp,
                                         [](char32_t v, const WidthRange& w) { return v < w.first; });
  if (r == std::begin(kWidths)) return 1;
  --r;
  return cp <= r->last ? r->width : 1;
}

TextChar decodeChar(const uint8_t* p, size_t n) {
  if (p[0] < 0x80) return TextChar{p[0], 1, 1};
  const auto [cp, length] = utf8SequenceAt(p, n);
  if (length == 0) return TextChar{};
  const int width = charWidth(cp);
  if (width < 0) return TextChar{};  // not printed: its bytes show as glyphs
  return TextChar{cp, static_cast<uint8_t>(length), static_cast<uint8_t>(width)};
}

int textColumns(const uint8_t* text, size_t n) {
  int columns = 0;
  forEachPiece(text, n, [&columns](const ShownPiece& p) {
    columns = p.column + p.width;
    return true;
  });
  return columns;
}

}  // namespace kelp
