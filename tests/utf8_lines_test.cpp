// Line building in UTF-8 text takes whole windows of text at once, counts
// columns only where a TAB or a limit needs them, and counts lines without
// the records: all of it must give what the plain one-character-at-a-time
// model gives, record for record, over random and made-to-hurt UTF-8 with
// the settings the count test sweeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "../fuzz/line_model.h"
#include "../fuzz/utf8_line_model.h"
#include "file/line_builder.h"
#include "file/utf8_lines.h"
#include "file/utf8_text.h"
#include "line_settings.h"

namespace kelp {
namespace {

std::vector<std::vector<uint8_t>> utf8Blocks() {
  const std::vector<std::string> pieces = {
      "a", "word ", "xyzxyzxyzxyzxyzxyzxyz", "\t", "\n", "\r\n", "\r", "\b", "\f", "\x01",
      "\xC3\xA9", "\xC3\x9F", "\xD0\xB6", "\xCE\xB1", "\xC2\xA0",  // letters of two bytes
      "\xCC\x81", "\xCD\x82", "\xD2\x83",                          // combining marks
      "\xE6\x97\xA5", "\xE4\xB8\xAD", "\xED\x9E\xA3", "\xE3\x80\x82", "\xE3\x81\x93",  // wide
      "\xE2\x80\x94", "\xE2\x80\x8B", "\xE0\xA4\x95",  // narrow, zero width
      "\xE4\xB7\x80", "\xEA\x99\x80", "\xED\x9F\xBF", "\xEA\xB0\x80",  // beside the wide ranges
      "\xF0\x9F\x98\x80",                                           // four bytes, wide
      "\xE9", "\x80", "\xBF\xBF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF5\x80", "\xFF",  // not UTF-8
      "\xC2\x85", "\xE6\x97", "\xF0\x9F\x98",                      // a C1 control, sequences cut short
  };
  std::mt19937 rng(19);
  std::vector<std::vector<uint8_t>> blocks;
  // Mixes from mostly letters to mostly controls; full blocks and the
  // file's last, shorter one.
  for (unsigned weight : {1u, 4u, 16u, 64u}) {
    for (size_t size : {BlockSize, size_t{9000}}) {
      std::string text;
      while (text.size() < size) {
        const size_t k = rng() % pieces.size();
        // Lines and controls come less often as the weight grows.
        if (k >= 4 && k <= 9 && rng() % weight != 0) continue;
        text += pieces[k];
      }
      text.resize(size);
      blocks.emplace_back(text.begin(), text.end());
    }
  }
  // Long lines of one script, to meet the width limit and the area's
  // limit; every offset of a wide character against the windows.
  for (const std::string unit : {"\xE6\x97\xA5", "\xC3\xA9", "\xE6\x97\xA5\t", "a\xCC\x81", "\xF0\x9F\x98\x80 "}) {
    std::string text;
    for (size_t k = 0; text.size() < BlockSize; ++k) text += k % 97 == 96 ? "\n" : unit;
    text.resize(BlockSize);
    blocks.emplace_back(text.begin(), text.end());
    text.insert(0, 1 + rng() % 3, 'x');
    text.resize(BlockSize);
    blocks.emplace_back(text.begin(), text.end());
  }
  // Text of the letters and ideographs taken sixteen bytes at once, and of
  // the characters just beside their ranges, TABs among them.
  const std::vector<std::string> near = {"ab", "\xC3\xA9", "\xD1\x8F", "\xE4\xB8\xAD", "\xE9\xBE\xA5",
                                         "\xEC\x9C\x84", "\xED\x9E\xA3", "\t", " ", "\n",
                                         // the neighbours, less often
                                         "\xE4\xB7\x80", "\xEA\x99\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                                         "\xE3\x81\x93", "\xE3\x80\xAA", "\xD2\x83", "\xC2\x85"};
  for (int round = 0; round < 2; ++round) {
    std::string text;
    while (text.size() < BlockSize) {
      const size_t k = rng() % near.size();
      if (k >= 10 && rng() % 8 != 0) continue;
      text += near[k];
    }
    text.resize(BlockSize);
    blocks.emplace_back(text.begin(), text.end());
  }
  // Log lines of the letters and ideographs a count takes a window at a
  // time, TABs after them; now and then a character of another kind, a
  // C1 control or a surrogate, a CR LF or a BS, from which on the builder
  // counts.
  const std::vector<std::string> words = {"K\xC3\xB6ln", "\xD0\xBF\xD1\x80\xD0\xB8", "\xE6\x97\xA5\xE6\x9C\xAC",
                                          "\xEA\xB0\x80", "\xED\x9E\xA3", "\xC2\xA9", "INFO", "value"};
  const std::vector<std::string> odd = {"\xE2\x80\x94", "\xC2\x85", "\xED\xA0\x80", "\xEA\x99\x80", "\r\n", "\b",
                                        "\xE6\x97", "\xC3", "\x80"};
  for (size_t rarity : {0u, 40u, 400u}) {
    std::string text;
    while (text.size() < BlockSize) {
      text += "2026-12-20 [" + words[rng() % words.size()];
      if (rarity != 0 && rng() % rarity == 0) text += odd[rng() % odd.size()];
      text += "]\t";
      for (size_t w = 0, n = 1 + rng() % 8; w < n; ++w) text += words[rng() % words.size()] + (w % 3 ? " " : "\t");
      text += '\n';
    }
    text.resize(BlockSize);
    blocks.emplace_back(text.begin(), text.end());
  }
  // Lines of 2047 to 2049 columns (two- and three-byte characters, no
  // TAB), across the width limit by a column at most, windows cut through
  // their characters at every offset; in some, one character of another
  // kind (its columns as shown) in the first line, where the count meets
  // it in a window.
  const std::vector<std::pair<std::string, size_t>> others = {
      {"", 0}, {"\xC2\x85", 2}, {"\xEA\x99\x80", 1}, {"\xED\xA0\x80", 3}, {"\xE6\x97", 2}, {"\xC3", 1}, {"\x80", 1}};
  for (size_t shift = 0; shift < 6; ++shift) {
    for (size_t o = shift % 2; o < others.size(); o += 2) {
      std::string text(shift, 'x');
      size_t cols = shift;
      const size_t target = 2047 + rng() % 3;
      size_t otherAt = 900 + rng() % 400;  // columns into the first line
      while (text.size() < BlockSize) {
        const unsigned k = rng() % 3;
        if (cols >= otherAt) {
          text += others[o].first + "a";
          cols += others[o].second + 1;
          otherAt = SIZE_MAX;
        } else if (cols + 2 > target) {
          if (cols < target) text += 'a';
          text += '\n';
          cols = 0;
        } else if (k == 0) {
          text += "\xE4\xB8\xAD", cols += 2;
        } else if (k == 1) {
          text += "\xC3\xA9", cols += 1;
        } else {
          text += "\xEC\x9C\x84", cols += 2;
        }
      }
      text.resize(BlockSize);
      blocks.emplace_back(text.begin(), text.end());
    }
  }
  // A full block whose last character is cut by its end.
  std::string cut;
  while (cut.size() < BlockSize) cut += "caf\xC3\xA9\t\xE4\xB8\xAD\xE6\x96\x87 ok\r\n";
  cut.resize(BlockSize - 2);
  cut += "\xE6\x97";
  blocks.emplace_back(cut.begin(), cut.end());
  // A lead of another kind than the windows take as the last byte of a
  // window, its continuation byte starting the next: one character, one
  // column, though each window alone holds a byte of one column.
  std::string split(40, 'x');
  while (split.size() < BlockSize) {
    split.resize(split.size() + 63 - split.size() % 64, 'y');
    split += "\xD2\x92";  // U+0492
    split += "\xD2\xD2";  // two bytes that are not UTF-8
  }
  split.resize(BlockSize);
  blocks.emplace_back(split.begin(), split.end());
  // Short lines of TABs, each before a line of 2040 columns (a few short
  // of the width) with a character of another kind 900 columns in: the
  // count goes on in the middle of the long line, its columns exact though
  // the blanks of the TABs before the last line end were only bounded.
  std::string tabbed;
  while (tabbed.size() < BlockSize) {
    tabbed += "ab\tc\td\n";
    for (size_t k = 0; k < 2041; ++k) tabbed += k == 900 ? "\xCC\x81" : "\xC3\xA9";
    tabbed += "\n";
  }
  tabbed.resize(BlockSize);
  blocks.emplace_back(tabbed.begin(), tabbed.end());
  // A lead whose second byte decides whether the windows take it (a C1
  // control after C2, Hangul or not after EA and ED) as the last byte of
  // each window, the first one of the block too.
  for (const std::string lead : {"\xC2\xA9", "\xC2\x85", "\xEA\xB0\x80", "\xEA\x99\x80", "\xED\x9E\xA3", "\xED\xA0\x80"}) {
    std::string text;
    while (text.size() < BlockSize) {
      text.resize(text.size() + 63 - text.size() % 64, text.size() % 3 ? 'x' : '\t');
      text += lead;
    }
    text.resize(BlockSize);
    blocks.emplace_back(text.begin(), text.end());
  }
  return blocks;
}

struct Built {
  BuildResult result;
  std::vector<uint8_t> records;  // the records' bytes and the empty one after them
};

Built buildFast(const std::vector<uint8_t>& raw, const LineSettings& s, uint32_t stopAfter) {
  std::vector<uint8_t> area(LineAreaSize, 0xEE);
  const BuildResult r = buildUtf8Lines(raw.data(), raw.size(), s, area.data(), stopAfter);
  size_t end = 0;
  for (uint32_t l = 0; l < r.lines; ++l) end += 2 + LineBuilder::recordLength(area.data() + end);
  area.resize(end + 2);
  return {r, area};
}

TEST(Utf8Lines, WindowsAndCountEqualTheOneCharacterModel) {
  // The windows bound a line's columns by its bytes: no character is wider
  // than its sequence is long (two columns need three bytes).
  for (char32_t cp = 0x80; cp < 0x800; ++cp) ASSERT_LE(charWidth(cp), 1) << std::hex << uint32_t{cp};
  const auto blocks = utf8Blocks();
  size_t compared = 0, multiLine = 0;
  for (unsigned k = 0; k < 600; ++k) {
    LineSettings s = settingsNo(k);
    s.hexMode = s.sevenBit = s.starFilter = false;
    s.utf8 = true;
    for (size_t n = 0; n < blocks.size(); ++n) {
      const std::vector<uint8_t>& raw = blocks[n];
      model::ModelUtf8 m(raw.data(), raw.size(), s);
      m.run();
      const Built got = buildFast(raw, s, UINT32_MAX);
      ASSERT_EQ(got.result.lines, m.lines_) << "settings " << k << ", block " << n;
      ASSERT_EQ(got.result.usedBytes, m.used_) << "settings " << k << ", block " << n;
      ASSERT_EQ(0, std::memcmp(got.records.data(), m.area_.data(), got.records.size()))
          << "settings " << k << ", block " << n;
      for (const auto how : {LineBuilder::Scan::Best, LineBuilder::Scan::Sse2, LineBuilder::Scan::Avx2}) {
        if (!LineBuilder::scanAvailable(how)) continue;
        const BuildResult counted = countUtf8Lines(raw.data(), raw.size(), s, how);
        ASSERT_EQ(counted.lines, m.lines_) << "settings " << k << ", block " << n << ", scan " << int(how);
        ASSERT_EQ(counted.usedBytes, m.used_) << "settings " << k << ", block " << n << ", scan " << int(how);
      }
      // Where a line starts, as the viewer asks for one in the middle.
      if (m.lines_ > 2) {
        const uint32_t half = m.lines_ / 2;
        model::ModelUtf8 upTo(raw.data(), raw.size(), s, half);
        upTo.run();
        ASSERT_EQ(buildFast(raw, s, half).result.usedBytes, upTo.used_) << "settings " << k << ", block " << n;
        ++multiLine;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 600 * blocks.size());
  EXPECT_GT(multiLine, compared / 2);
}

// Text the windows take whole: ASCII, log lines of letters and CJK; and
// lines of TABs that fill the line area, the 140th ending just at its
// limit, where the classic and the UTF-8 rules differ (a two-byte letter in
// place of its "xx" keeps the records' bytes).
std::vector<std::string> wholeWindowTexts() {
  std::vector<std::string> texts;
  for (const std::string line : {"INFO\tvalue return int buffer\n",
                                 "K\xC3\xB6ln\t\xE6\x97\xA5\xE6\x9C\xAC value \xD0\xBF\xD1\x80\n"}) {
    std::string text;
    while (text.size() < BlockSize) text += line;
    texts.push_back(text);
  }
  std::string full;
  for (int k = 0; k < 139; ++k) full += std::string(14, '\t') + "xxx\n";
  full += std::string(14, '\t') + "xxxxx\n";
  while (full.size() < BlockSize) full += "abc\n";
  texts.push_back(full);
  return texts;
}

// Counting looks at the block as building does, in the same pass as its
// windows: colour escapes where they apply (an ESC, a BS under the junk
// filter) send the block to the colour builder, plain ASCII to the classic
// one, wherever in the block the byte that decides it stands.
TEST(Utf8Lines, CountLooksAtTheBlockAsBuildingDoes) {
  const std::vector<std::string> texts = wholeWindowTexts();
  const std::vector<std::string> pieces = {"", "\x1b[1mbold\x1b[m", "\x1b", "_\bx", "\xC3\xA9", "\xE2\x80\x94", "\r"};
  size_t compared = 0;
  for (const std::string& base : texts) {
    for (const std::string& piece : pieces) {
      for (const size_t at : {size_t{0}, size_t{14}, size_t{100}, size_t{8000}, BlockSize - 100, BlockSize - 3}) {
        for (const size_t size : {BlockSize, size_t{9000}}) {
          if (at + piece.size() > size) continue;
          std::string text = base;
          text.replace(at, piece.size(), piece);
          text.resize(size);
          for (unsigned k = 0; k < 8; ++k) {
            LineSettings s;
            s.utf8 = true;
            s.colours = k & 1;
            s.junkFilter = k & 2;
            s.wrap = k & 4;  // where escapes take no columns, lines wrap elsewhere
            s.widthLimit = s.wrap ? 20 : 2048;
            std::vector<uint8_t> raw(text.begin(), text.end()), area(LineAreaSize);
            const BuildResult built = LineBuilder::build(raw.data(), raw.size(), 0, s, area.data());
            for (const auto how : {LineBuilder::Scan::Best, LineBuilder::Scan::Portable, LineBuilder::Scan::Sse2,
                                   LineBuilder::Scan::Avx2}) {
              if (!LineBuilder::scanAvailable(how)) continue;
              std::vector<uint8_t> again(text.begin(), text.end());
              const BuildResult counted = LineBuilder::count(again.data(), again.size(), s, how);
              const std::string what = "piece " + std::to_string(&piece - pieces.data()) + " at " + std::to_string(at) +
                                       ", size " + std::to_string(size) + ", settings " + std::to_string(k) +
                                       ", scan " + std::to_string(int(how));
              ASSERT_EQ(counted.lines, built.lines) << what;
              ASSERT_EQ(counted.usedBytes, built.usedBytes) << what;
              ++compared;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 500u);
}

// Near the line area's limit a count ends a line where building does: a
// line end or the width just within the area's room, or just past it, at
// every offset of the text against the block.
TEST(Utf8Lines, CountEndsTheLinesBuildingEndsAtTheAreasLimit) {
  struct Text {
    std::string unit;
    unsigned width;
  };
  std::vector<Text> texts = {{"K\xC3\xB6ln\t\xE6\x97\xA5\xE6\x9C\xAC value \xD0\xBF\xD1\x80\n", 2048},
                             {"\t\xC3\xA9t\xC3\xA9\r\n", 2048},
                             {"ab\t\xE6\x97\xA5_\bx\n", 2048}};
  // Lines of every length up to a window's, and lines ended by the width
  // alone.
  for (size_t n = 1; n <= 64; ++n) texts.push_back({std::string(n, 'x') + "\xC3\xA9\n", 2048});
  for (const unsigned width : {100u, 150u, 200u}) texts.push_back({"K\xC3\xB6ln \xE6\x97\xA5 ", width});
  auto block = [](const Text& t, size_t shift) {
    std::string text(shift, 'x');
    while (text.size() < BlockSize) text += t.unit;
    text.resize(BlockSize);
    return text;
  };
  // And a line of nearly the width limit's columns where the area fills:
  // short lines, then one of narrow or of narrow and wide characters to the
  // block's end.
  auto longLast = [](size_t shift, bool wide) {
    std::string text(shift, 'x');
    for (int k = 0; k < (wide ? 3309 : 3477); ++k) text += "ab\n";
    while (text.size() < BlockSize) text += wide ? "K\xC3\xB6ln \xE6\x97\xA5 " : "K\xC3\xB6ln ";
    text.resize(BlockSize);
    return text;
  };
  size_t compared = 0;
  for (size_t t = 0; t < texts.size() + 2; ++t) {
    for (size_t shift = 0; shift < (t < texts.size() ? 64 : 160); ++shift) {
      const std::string text = t < texts.size() ? block(texts[t], shift) : longLast(shift, t > texts.size());
      for (const bool junk : {false, true}) {
        LineSettings s;
        s.utf8 = true;
        s.junkFilter = junk;
        s.widthLimit = t < texts.size() ? texts[t].width : 2048;
        std::vector<uint8_t> raw(text.begin(), text.end()), area(LineAreaSize);
        const BuildResult built = LineBuilder::build(raw.data(), raw.size(), 0, s, area.data());
        const BuildResult counted = LineBuilder::count(raw.data(), raw.size(), s);
        const std::string what = "text " + std::to_string(t) + ", shifted " + std::to_string(shift) +
                                 ", junk filter " + std::to_string(junk);
        ASSERT_EQ(counted.lines, built.lines) << what;
        ASSERT_EQ(counted.usedBytes, built.usedBytes) << what;
        ++compared;
      }
    }
  }
  // The file's last block, shorter, its data ending about where the area
  // fills: the last line ends with the data.
  for (size_t size = 10080; size < 10200; ++size) {
    std::string text;
    while (text.size() < size) text += "\t\xC3\xA9 abcdefgh\n";
    text.resize(size);
    LineSettings s;
    s.utf8 = true;
    std::vector<uint8_t> raw(text.begin(), text.end()), area(LineAreaSize);
    const BuildResult built = LineBuilder::build(raw.data(), raw.size(), 0, s, area.data());
    const BuildResult counted = LineBuilder::count(raw.data(), raw.size(), s);
    ASSERT_EQ(counted.lines, built.lines) << "size " << size;
    ASSERT_EQ(counted.usedBytes, built.usedBytes) << "size " << size;
    ++compared;
  }
  EXPECT_EQ(compared, texts.size() * 128 + 640 + 120);
}

// Log lines the windows take whole, TABs among letters and CJK, wrapped at
// widths the windows come within reach of in every line: where the count
// makes the column exact at the width, it takes out the blanks of the TABs
// before the last line end, the first of them counted from where the
// column last stood at a tab stop in the windows before.
TEST(Utf8Lines, CountTakesTabsBeforeTheWidthAsTheModelDoes) {
  const std::vector<std::string> words = {"INFO", "value", "K\xC3\xB6ln", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                                          "\xD0\xBF\xD1\x80", "\t", "\t\t", "x", "return"};
  std::mt19937 rng(4);
  std::string text;
  while (text.size() < BlockSize) {
    text += std::string(rng() % 9, 'a') + "\t";
    for (unsigned k = 0, n = 4 + rng() % 20; k < n; ++k) text += words[rng() % words.size()] + " ";
    text += "\n";
  }
  text.resize(BlockSize);
  const std::vector<uint8_t> raw(text.begin(), text.end());
  size_t compared = 0;
  for (const unsigned width : {70u, 100u, 150u, 2048u}) {
    for (const unsigned tabInterval : {2u, 8u, 32u, 6u}) {
      LineSettings s;
      s.utf8 = true;
      s.wrap = width < 2048;
      s.widthLimit = width;
      s.tabInterval = tabInterval;
      model::ModelUtf8 m(raw.data(), raw.size(), s);
      m.run();
      for (const auto how : {LineBuilder::Scan::Best, LineBuilder::Scan::Sse2, LineBuilder::Scan::Avx2}) {
        if (!LineBuilder::scanAvailable(how)) continue;
        const BuildResult counted = countUtf8Lines(raw.data(), raw.size(), s, how);
        const std::string what = "width " + std::to_string(width) + ", tab interval " + std::to_string(tabInterval) +
                                 ", scan " + std::to_string(int(how));
        ASSERT_EQ(counted.lines, m.lines_) << what;
        ASSERT_EQ(counted.usedBytes, m.used_) << what;
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 16u * 2);
}

// A colour escape among the last bytes of a block, past the windows, sends
// the block to the colour builder as well, at every offset of the block's
// end (the escape takes no columns there: the last line, wrapped at 20
// columns, is one line and not two).
TEST(Utf8Lines, CountFindsAnEscapeAmongTheLastBytes) {
  size_t colours = 0;
  for (size_t size = 8990; size < 9040; ++size) {
    std::string text;
    while (text.size() < size) text += "K\xC3\xB6ln\n";
    text.resize(size - 23);
    text += "\n" + std::string(18, 'x') + "\x1b[1m";
    for (const bool junk : {false, true}) {
      LineSettings s;
      s.utf8 = true;
      s.colours = true;
      s.junkFilter = junk;
      s.wrap = true;
      s.widthLimit = 20;
      std::vector<uint8_t> raw(text.begin(), text.end()), area(LineAreaSize);
      const BuildResult built = LineBuilder::build(raw.data(), raw.size(), 0, s, area.data());
      const BuildResult counted = LineBuilder::count(raw.data(), raw.size(), s);
      ASSERT_EQ(counted.lines, built.lines) << "size " << size << ", junk filter " << junk;
      ASSERT_EQ(counted.usedBytes, built.usedBytes) << "size " << size << ", junk filter " << junk;
      std::vector<uint8_t> plain(raw.begin(), raw.end() - 4);
      colours += built.lines == LineBuilder::build(plain.data(), plain.size(), 0, s, area.data()).lines;
    }
  }
  EXPECT_EQ(colours, 100u);  // the escape took no columns in every block
}

// In UTF-8 text the classic builder builds a block while it meets no byte
// from 0x80 up, and hands it to the UTF-8 builder at the first: a block
// with one is built by the UTF-8 rules, a block without by the classic
// ones, wherever the first such byte stands.
TEST(Utf8Lines, BuildingHandsOverAtTheFirstByteFrom0x80) {
  const std::vector<std::string> texts = wholeWindowTexts();
  const std::vector<std::string> pieces = {"", "\xC3\xA9", "\xE6\x97\xA5\t", "\xCC\x81", "\xE9", "\r", "_\bx"};
  size_t compared = 0, handed = 0;
  for (const std::string& base : texts) {
    for (const std::string& piece : pieces) {
      for (const size_t at : {size_t{0}, size_t{14}, size_t{63}, size_t{100}, size_t{120}, size_t{8000},
                              BlockSize - 100, BlockSize - 3}) {
        for (const size_t size : {BlockSize, size_t{9000}}) {
          if (at + piece.size() > size) continue;
          std::string text = base;
          text.replace(at, piece.size(), piece);
          text.resize(size);
          for (unsigned k = 0; k < 8; ++k) {
            LineSettings s;
            s.utf8 = true;
            s.junkFilter = k & 1;
            s.wrap = k & 2;
            s.widthLimit = s.wrap ? 30 : 2048;
            s.tabInterval = k & 4 ? 5 : 8;
            const std::vector<uint8_t> raw(text.begin(), text.end());
            std::vector<uint8_t> built(raw), area(LineAreaSize, 0xEE);
            const BuildResult r = LineBuilder::build(built.data(), built.size(), 0, s, area.data());
            const bool ascii = plainAscii(raw.data(), raw.size());
            BuildResult want;
            std::vector<uint8_t> wantArea;
            if (ascii) {
              model::ModelPerCharacter m(raw.data(), raw.size(), s);
              m.run();
              want = BuildResult{m.lines_, static_cast<uint32_t>(m.used_)}, wantArea = m.area_;
            } else {
              model::ModelUtf8 m(raw.data(), raw.size(), s);
              m.run();
              want = BuildResult{m.lines_, static_cast<uint32_t>(m.used_)}, wantArea = m.area_;
              ++handed;
            }
            const std::string what = "piece " + std::to_string(&piece - pieces.data()) + " at " + std::to_string(at) +
                                     ", size " + std::to_string(size) + ", settings " + std::to_string(k);
            ASSERT_EQ(r.lines, want.lines) << what;
            ASSERT_EQ(r.usedBytes, want.usedBytes) << what;
            size_t end = 0;
            for (uint32_t l = 0; l < r.lines; ++l) end += 2 + LineBuilder::recordLength(area.data() + end);
            ASSERT_EQ(0, std::memcmp(area.data(), wantArea.data(), end + 2)) << what;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(handed, compared / 2);
}

}  // namespace
}  // namespace kelp
