// Line building on long runs of ordinary text (TABs at any column, LF and
// CR LF line ends, control bytes kept as they are), against lines split and
// expanded one at a time on strings.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "file/line_builder.h"

namespace kelp {
namespace {

std::string expandTabs(const std::string& line, unsigned interval) {
  std::string out;
  for (char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    do out += ' ';
    while (out.size() % interval != 0);
  }
  return out;
}

struct TextLine {
  std::string raw;  // with its line end
  std::string shown;
};

// Lines of words, TABs (leading and inside), and now and then a vertical
// tab or a shift-out byte, ended by LF or CR LF.
std::vector<TextLine> makeLines(unsigned seed, unsigned interval, size_t bytes) {
  std::mt19937 rng(seed);
  const char* const words[] = {"alpha", "be", "gamma", "[request]", "x", "2026-12-20", "\x0b", "\x0e"};
  std::vector<TextLine> lines;
  size_t size = 0;
  while (size < bytes) {
    std::string text(rng() % 4, '\t');
    for (unsigned n = rng() % 14; n > 0; --n) {
      text += words[rng() % 8];
      text += rng() % 4 == 0 ? '\t' : ' ';
    }
    const bool crlf = rng() % 3 == 0;
    lines.push_back({text + (crlf ? "\r\n" : "\n"), expandTabs(text, interval)});
    size += lines.back().raw.size();
  }
  return lines;
}

TEST(LineBuilderText, RunsOfTextMatchLinesExpandedOneAtATime) {
  for (unsigned interval : {1u, 3u, 8u, 16u, 17u, 128u}) {
    for (bool fullBlock : {false, true}) {
      SCOPED_TRACE("interval " + std::to_string(interval) + (fullBlock ? " full" : " short"));
      const std::vector<TextLine> lines = makeLines(interval, interval, fullBlock ? BlockSize : 9000);
      std::string text;
      for (const TextLine& l : lines) text += l.raw;
      std::vector<uint8_t> raw(text.begin(), text.end());
      raw.resize(std::min(raw.size(), BlockSize));
      std::vector<uint8_t> area(LineAreaSize, 0xEE);
      LineSettings s;
      s.tabInterval = interval;
      const BuildResult r = LineBuilder::build(raw.data(), raw.size(), 0, s, area.data());

      ASSERT_GT(r.lines, 10u);
      ASSERT_LE(r.lines, lines.size());
      size_t records = 2;  // every line's record and the closing length word
      for (const TextLine& l : lines) records += 2 + l.shown.size();
      if (!fullBlock && records <= LineAreaLimit) {
        EXPECT_EQ(r.lines, lines.size());
      }
      const uint8_t* rec = area.data();
      size_t used = 0;
      for (uint32_t n = 0; n < r.lines; ++n) {
        const uint8_t* t = LineBuilder::recordText(rec);
        ASSERT_EQ(std::string(t, t + LineBuilder::recordLength(rec)), lines[n].shown) << "line " << n + 1;
        rec = LineBuilder::nextRecord(rec);
        used += lines[n].raw.size();
      }
      EXPECT_EQ(r.usedBytes, used);
      EXPECT_EQ(LineBuilder::recordLength(rec), 0);
    }
  }
}

}  // namespace
}  // namespace kelp
