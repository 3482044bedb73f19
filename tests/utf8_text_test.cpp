// UTF-8 text: decoding, widths and line building by columns.
#include "file/utf8_text.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <random>
#include <string>
#include <vector>

#include "file/line_builder.h"
#include "file/utf8_lines.h"

namespace kelp {
namespace {

// The table KELP carries gives every code point what wcwidth gives it under
// C.UTF-8 (where the table came from), with -1 kept for those not printed.
TEST(Utf8Text, WidthsAreWhatWcwidthGivesUnderCUtf8) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
  const locale_t was = uselocale(utf8);
  int differ = 0;
  char32_t first = 0;
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    const int want = cp >= 0xD800 && cp <= 0xDFFF ? -1 : wcwidth(static_cast<wchar_t>(cp));
    if (charWidth(cp) != want && differ++ == 0) first = cp;
  }
  uselocale(was);
  freelocale(utf8);
  EXPECT_EQ(differ, 0) << "first at U+" << std::hex << static_cast<unsigned>(first);
  struct Named {
    char32_t cp;
    int width;
  } named[] = {{U'a', 1}, {0x65E5, 2}, {0xFF21, 2}, {0x0301, 0}, {0x200D, 0}, {0x1F600, 2}, {0x00E9, 1}, {0x85, -1}};
  for (auto [cp, width] : named) EXPECT_EQ(charWidth(cp), width) << std::hex << static_cast<unsigned>(cp);
}

// A stretch of code points of one width, within the plane's array and
// past it.
TEST(Utf8Text, WidthsAllTellsAStretchOfOneWidth) {
  struct Case {
    char32_t first, last;
    int width;
    bool all;
  } cases[] = {{U'A', U'z', 1, true},        {0x4E00, 0x9FFF, 2, true},   {0x0300, 0x036F, 0, true},
               {0x0300, 0x0370, 0, false},   {0x02FF, 0x0300, 1, false},  {0xFF01, 0xFF60, 2, true},
               {0x1F600, 0x1F64F, 2, true},  {0xFFFD, 0x10000, 1, false}, {0x65E5, 0x65E5, 2, true},
               {0x65E5, 0x65E5, 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(widthsAll(c.first, c.last, c.width), c.all)
        << std::hex << static_cast<unsigned>(c.first) << "-" << static_cast<unsigned>(c.last) << " of " << c.width;
}

TEST(Utf8Text, AWellFormedPrintableSequenceIsOneCharacterAnyOtherByteItsGlyph) {
  struct Case {
    const char* what;
    std::string bytes;
    char32_t cp;
    int length;  // 0: the first byte shows as its glyph
    int width;
  } cases[] = {
      {"two bytes", "\xC3\xA9", 0xE9, 2, 1},
      {"three bytes, wide", "\xE6\x97\xA5", 0x65E5, 3, 2},
      {"four bytes, wide", "\xF0\x9F\x98\x80", 0x1F600, 4, 2},
      {"combining mark", "\xCC\x81", 0x301, 2, 0},
      {"overlong slash", "\xC0\xAF", 0, 0, 1},
      {"overlong three", "\xE0\x80\xAF", 0, 0, 1},
      {"overlong four", "\xF0\x80\x80\xAF", 0, 0, 1},
      {"surrogate", "\xED\xA0\x80", 0, 0, 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 1},
      {"lone continuation", "\x80", 0, 0, 1},
      {"cut at the end", "\xE6\x97", 0, 0, 1},
      {"lead then ASCII", "\xE6x", 0, 0, 1},
      {"lone 0xE9", "\xE9 ", 0, 0, 1},
      {"C1 control, not printed", "\xC2\x85", 0, 0, 1},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    const TextChar got = decodeChar(p, c.bytes.size());
    EXPECT_EQ(got.length, c.length) << c.what;
    if (c.length) {
      EXPECT_EQ(got.cp, c.cp) << c.what;
      EXPECT_EQ(got.width, c.width) << c.what;
    }
  }
}

struct Lines {
  std::vector<std::string> records;
  uint32_t used = 0;
};

Lines build(const std::string& text, LineSettings s) {
  std::vector<uint8_t> raw(text.begin(), text.end());
  std::vector<uint8_t> area(LineAreaSize, 0xEE);
  s.utf8 = true;
  const BuildResult r = LineBuilder::build(raw.data(), raw.size(), 0, s, area.data());
  Lines out;
  out.used = r.usedBytes;
  const uint8_t* rec = area.data();
  for (uint32_t n = 0; n < r.lines; ++n) {
    const uint8_t* t = LineBuilder::recordText(rec);
    out.records.emplace_back(t, t + LineBuilder::recordLength(rec));
    rec = LineBuilder::nextRecord(rec);
  }
  return out;
}

LineSettings wrapAt(unsigned width) {
  LineSettings s;
  s.wrap = true;
  s.widthLimit = width;
  return s;
}

// Tab stops and the width limit count columns as shown: a wide character
// two, a mark none; a character is never cut.
TEST(Utf8Lines, ColumnsCountCharactersAsShown) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string text;
    LineSettings s;
    V want;
  } cases[] = {
      {"a tab after wide characters", "\xE6\x97\xA5\xE6\x9C\xAC\tx\n", LineSettings{}, V{"\xE6\x97\xA5\xE6\x9C\xAC    x"}},
      {"a tab after a mark", "e\xCC\x81\tx\n", LineSettings{}, V{"e\xCC\x81       x"}},
      {"a tab after two-byte letters", "\xC3\xA9\xC3\xA9\tx\n", LineSettings{}, V{"\xC3\xA9\xC3\xA9      x"}},
      {"a wide character that would cross the limit starts the next line", "ab\xE6\x97\xA5\xE6\x9C\xAC\n",
       wrapAt(5), V{"ab\xE6\x97\xA5", "\xE6\x9C\xAC"}},
      {"letters of two bytes wrap by columns", "\xC3\xA9\xC3\xA9\xC3\xA9\n", wrapAt(2), V{"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      {"a mark stays with its letter at the limit", "ab\xCC\x81" "c\n", wrapAt(2), V{"ab", "\xCC\x81" "c"}},
      {"a tab's blanks end at the limit", "\xE6\x97\xA5\tx\n", wrapAt(5), V{"\xE6\x97\xA5   ", "x"}},
      {"a BS takes the whole character before it", "\xC3\xA9\b\xC3\xA9!\n", LineSettings{}, V{"\xC3\xA9!"}},
      {"bytes that are not UTF-8 are a column each", "\xE9\xE9\xE9x\n", wrapAt(3), V{"\xE9\xE9\xE9", "x"}},
      {"a sequence cut by the line's end", "a\xE6\x97\nb\n", LineSettings{}, V{"a\xE6\x97", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.text, c.s).records, c.want) << c.what;
}

// A full block whose last character is cut by the block's end: the line
// holding it is left to the next block, which starts there and has it whole.
TEST(Utf8Lines, ASequenceSplitAcrossTwoBlocksIsWhole) {
  // Lines ended by CR LF take as much room in the line area as in the file.
  std::string first;
  for (int k = 0; k < 160; ++k) first += std::string(100, 'a') + "\r\n";
  first += std::string(BlockSize - 7 - first.size() - 2, 'b') + "\r\n";
  std::string second = "xyzab\xE6\x97\xA5\n";  // its character cut at the block's end
  const std::string file = first + second;
  const std::string block = file.substr(0, BlockSize);
  ASSERT_EQ(block.substr(block.size() - 2), "\xE6\x97");
  const Lines a = build(block, LineSettings{});
  ASSERT_EQ(a.records.size(), 161u);
  EXPECT_EQ(a.used, first.size());
  const Lines b = build(file.substr(a.used), LineSettings{});
  ASSERT_FALSE(b.records.empty());
  EXPECT_EQ(b.records[0], "xyzab\xE6\x97\xA5");
}

// On ASCII text the UTF-8 builder follows every rule of the classic one:
// random text of letters and every control, many settings, byte for byte.
TEST(Utf8Lines, AsciiTextBuildsAsInClassicText) {
  const char alphabet[] = "ab \t\t\r\n\n\b\x0c\x01x";
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t n = 1 + rng() % 3000;
    for (size_t k = 0; k < n; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    LineSettings s;
    s.junkFilter = rng() % 2;
    s.tabExpansion = rng() % 4 != 0;
    s.tabInterval = 1 + rng() % 12;
    if (rng() % 2) {
      s.wrap = true;
      s.widthLimit = 1 + rng() % 90;
    }
    if (!s.tabExpansion && !s.junkFilter) s.wrap = true;  // the per-character method
    std::vector<uint8_t> raw(text.begin(), text.end());
    std::vector<uint8_t> classic(LineAreaSize, 0xEE), utf8(LineAreaSize, 0xEE);
    const BuildResult want = LineBuilder::build(raw.data(), raw.size(), 0, s, classic.data());
    const BuildResult got = buildUtf8Lines(raw.data(), raw.size(), s, utf8.data());
    ASSERT_EQ(got.lines, want.lines) << "round " << round;
    ASSERT_EQ(got.usedBytes, want.usedBytes) << "round " << round;
    const uint8_t* a = classic.data();
    const uint8_t* b = utf8.data();
    for (uint32_t k = 0; k < want.lines; ++k) {
      ASSERT_EQ(std::string(LineBuilder::recordText(b), LineBuilder::recordText(b) + LineBuilder::recordLength(b)),
                std::string(LineBuilder::recordText(a), LineBuilder::recordText(a) + LineBuilder::recordLength(a)))
          << "round " << round << " line " << k;
      a = LineBuilder::nextRecord(a);
      b = LineBuilder::nextRecord(b);
    }
  }
}


// Random text of ASCII, letters of two and three bytes, wide characters,
// marks, C1 controls and stray bytes, with a TAB before every T: each T lies
// on a tab stop as the screen counts columns, no line is wider than the
// limit, and no character is cut.
TEST(Utf8Lines, TabStopsAndLimitsHoldOnMixedText) {
  const std::vector<std::string> pieces = {"a", "bc ", "\xC3\xA9", "\xC3\x9F", "\xD0\xB6", "\xC2\xA0", "\xC2\x85",
                                           "\xCC\x81", "\xE6\x97\xA5", "\xE2\x80\x94", "\xE9", "\x80", "\tT", "\n",
                                           "\xF0\x9F\x98\x80", "xyzxyzxyzxyzxyz"};
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (size_t n = 1 + rng() % 600; n > 0; --n) text += pieces[rng() % pieces.size()];
    LineSettings s;
    if (rng() % 2) {
      s.wrap = true;
      s.widthLimit = 2 + rng() % 60;
    }
    const Lines built = build(text + "\n", s);
    for (const std::string& r : built.records) {
      const auto* p = reinterpret_cast<const uint8_t*>(r.data());
      ASSERT_LE(textColumns(p, r.size()), static_cast<int>(s.widthLimit)) << "round " << round;
      forEachPiece(p, r.size(), [&](const ShownPiece& piece) {
        if (piece.glyph == 'T') {
          EXPECT_EQ(piece.column % 8, 0) << "round " << round << " T at column " << piece.column;
        }
        return true;
      });
    }
  }
}

}  // namespace
}  // namespace kelp
