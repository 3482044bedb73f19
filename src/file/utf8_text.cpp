/*
 * Turns bytes of text into characters with a column width. decodeChar passes ASCII straight
 * through, has utf8SequenceAt decode the rest and asks charWidth for the columns. The plane array
 * and the range search draw on the same kWidths, and both give 1 to a code point in no range, so
 * they must keep that default alike.
 */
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

// Every code point of the Basic Multilingual Plane straight from an array
// made when KELP is compiled (the others, rarer, by a search of the ranges).
constexpr size_t kPlane = 0x10000;

constexpr std::array<int8_t, kPlane> makePlane() {
  std::array<int8_t, kPlane> t{};
  for (int8_t& w : t) w = 1;
  for (const WidthRange& r : kWidths)
    for (char32_t cp = r.first; cp <= r.last && cp < kPlane; ++cp) t[cp] = static_cast<int8_t>(r.width);
  return t;
}

constexpr std::array<int8_t, kPlane> kPlaneWidths = makePlane();

}  // namespace

const int8_t* bmpWidthTable() { return kPlaneWidths.data(); }

int charWidth(char32_t cp) {
  if (cp < kPlane) return kPlaneWidths[cp];
  const WidthRange* end = std::end(kWidths);
  // Finds the first range starting after cp, which leaves the one before it as the only candidate;
  // this needs kWidths sorted by first, without overlaps.
  const WidthRange* r = std::upper_bound(std::begin(kWidths), end, cp,
                                         [](char32_t v, const WidthRange& w) { return v < w.first; });
  if (r == std::begin(kWidths)) return 1;
  --r;
  return cp <= r->last ? r->width : 1;
}

bool widthsAll(char32_t first, char32_t last, int width) {
  // An empty span (first above last) falls to the loop, which makes no pass and gives true.
  if (last < kPlane && first <= last)
    return std::count(&kPlaneWidths[first], &kPlaneWidths[last] + 1, static_cast<int8_t>(width)) == last - first + 1;
  for (char32_t cp = first; cp <= last; ++cp)
    if (charWidth(cp) != width) return false;
  return true;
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
    // Overwritten by each piece, so the final piece's end remains; empty text gives 0.
    columns = p.column + p.width;
    return true;
  });
  return columns;
}

}  // namespace kelp
