// Counting the lines of a block without building its records (the blocks End
// and a search pass over) must give what building them gives, and building
// them what the byte-at-a-time model gives: over the line builder fuzzer's
// seed blocks and blocks made to meet every limit, with 600 settings, and
// each way of scanning (AVX2, SSE2, portable).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/line_model.h"
#include "file/line_builder.h"
#include "line_settings.h"

namespace kelp {
namespace {

std::vector<std::vector<uint8_t>> testBlocks() {
  std::vector<std::vector<uint8_t>> blocks;
  // The fuzzer's seeds: settings in the first 8 bytes, then the block; each
  // short as it is and repeated to a full block.
  const std::filesystem::path seeds = std::filesystem::path(KELP_SOURCE_DIR) / "fuzz/seeds/fuzz_line_builder";
  for (const auto& f : std::filesystem::directory_iterator(seeds)) {
    std::ifstream in(f.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    if (data.size() <= 8) continue;
    std::vector<uint8_t> block(data.begin() + 8, data.end());
    block.resize(std::min(block.size(), BlockSize));
    blocks.push_back(block);
    std::vector<uint8_t> full;
    while (full.size() < BlockSize) full.insert(full.end(), block.begin(), block.end());
    full.resize(BlockSize);
    blocks.push_back(full);
  }
  EXPECT_GE(blocks.size(), 10u) << "the seed corpus is missing";
  // Bytes that need care in every mix, lines long enough for any width
  // limit, empty lines that fill the area with length words, TABs that do.
  std::mt19937 rng(21);
  const uint8_t care[] = {'\n', '\r', '\t', '\b', '\f', 0x8A, 0x8D, 0x89, 0x88, 0x0B, 0x0E, 0xC1, ' '};
  for (int density : {2, 8, 40, 400}) {
    std::vector<uint8_t> b(BlockSize);
    for (auto& c : b) c = rng() % density == 0 ? care[rng() % sizeof care] : static_cast<uint8_t>('a' + rng() % 26);
    blocks.push_back(b);
    b.resize(9000 + rng() % 64);  // a short block: the file's last
    blocks.push_back(b);
  }
  std::string utf8;  // characters of two, three and four bytes, wide ones, TABs
  while (utf8.size() < BlockSize) utf8 += "caf\xC3\xA9\t\xE2\x82\xAC 5 \xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80 ok\n";
  blocks.emplace_back(utf8.begin(), utf8.begin() + BlockSize);
  // A log: TABs after the time and before code, the commonest text; and
  // lines of TABs and text just short of the width limit and past it.
  std::string log;
  for (unsigned k = 0; log.size() < BlockSize; ++k)
    log += k % 3 == 2 ? std::string(1 + k % 4, '\t') + "int value = request;\n"
                      : "2026-12-20 04:0" + std::to_string(k % 10) + " [beta]\tvalue alpha" + std::string(k % 40, 'x') + "\n";
  blocks.emplace_back(log.begin(), log.begin() + BlockSize);
  // The file's last block: of 62 windows and a piece, and of 64 windows
  // ending inside a line.
  blocks.emplace_back(log.begin(), log.begin() + 4030);
  EXPECT_NE(log[4095], '\n');
  blocks.emplace_back(log.begin(), log.begin() + 4096);
  // CR LF lines of three windows each: the CR sends a window the long way
  // and the window run takes the next one over mid-line, at column 60,
  // whose first byte is a TAB.
  std::string crlf = "ab\r\n";
  while (crlf.size() < BlockSize) crlf += std::string(60, 'a') + "\t" + std::string(129, 'b') + "\r\n";
  blocks.emplace_back(crlf.begin(), crlf.begin() + BlockSize);
  // Short lines with TABs, a window of them ending in a line near the
  // width limit: the column the run carries is that of the line after the
  // window's last LF alone.
  std::string nearWidth;
  while (nearWidth.size() < BlockSize) {
    for (int k = 0; k < 20; ++k) nearWidth += "x\tx\n";
    nearWidth += std::string(2045, 'y') + "\n";
  }
  blocks.emplace_back(nearWidth.begin(), nearWidth.begin() + BlockSize);
  std::string wide;
  for (unsigned k = 0; wide.size() < BlockSize; ++k) {
    for (unsigned c = 0; c < 2030 + k % 30; c += 1 + c % 13) wide += c % 13 == 5 ? '\t' : 'w';
    wide += '\n';
  }
  blocks.emplace_back(wide.begin(), wide.begin() + BlockSize);
  blocks.emplace_back(BlockSize, '\n');
  blocks.emplace_back(BlockSize, '\t');
  blocks.emplace_back(BlockSize, 'x');
  std::vector<uint8_t> lone(BlockSize, 'y');
  for (size_t i = 0; i < lone.size(); i += 3000) lone[i] = '\n';
  blocks.push_back(lone);
  // Short lines with TABs before their LF (one just before it), each
  // followed by a line of about the width limit (2040 to 2055 columns)
  // that a VT soon after the LF sends the long way: the column the window
  // run hands over there counts the blanks after the LF alone, or the
  // line ends at the width one time too many or too few.
  std::string handOver;
  while (handOver.size() < BlockSize) {
    handOver += std::string(rng() % 70, 'a') + "\t" + std::string(rng() % 9, 'b') + "\t\n";
    const size_t before = 1 + rng() % 200;
    handOver += std::string(before, 'c') + "\x0b" + std::string(2039 + rng() % 16 - before, 'd') + "\n";
  }
  blocks.emplace_back(handOver.begin(), handOver.begin() + BlockSize);
  return blocks;
}

TEST(LineCount, EqualsBuildingAndTheModel) {
  const auto blocks = testBlocks();
  std::vector<uint8_t> area(LineAreaCapacity);
  std::vector<LineBuilder::Scan> scans = {LineBuilder::Scan::Best, LineBuilder::Scan::Portable};
  for (auto s : {LineBuilder::Scan::Sse2, LineBuilder::Scan::Avx2})
    if (LineBuilder::scanAvailable(s)) scans.push_back(s);
  size_t compared = 0;
  // The 600 settings, then every tab interval of a power of two with TABs
  // expanded (the settings expand TABs at 2, 8, 16 and 32 only).
  for (unsigned k = 0; k < 608; ++k) {
    LineSettings s = settingsNo(k);
    if (k >= 600) s = LineSettings{}, s.tabInterval = 1u << (k - 600);
    for (size_t n = 0; n < blocks.size(); ++n) {
      std::vector<uint8_t> raw = blocks[n];
      const BuildResult built = LineBuilder::build(raw.data(), raw.size(), 0, s, area.data());
      if (built.method == BuildMethod::PerCharacter && !s.decodes()) {
        // raw is now as the builder leaves it (7-bit stripped), as the model wants it.
        model::ModelPerCharacter m(raw.data(), raw.size(), s);
        m.run();
        ASSERT_EQ(built.lines, m.lines_) << "settings " << k << ", block " << n;
        ASSERT_EQ(built.usedBytes, m.used_) << "settings " << k << ", block " << n;
        size_t end = 0;
        for (uint32_t l = 0; l < built.lines; ++l) end += 2 + LineBuilder::recordLength(area.data() + end);
        ASSERT_EQ(0, std::memcmp(area.data(), m.area_.data(), end + 2)) << "settings " << k << ", block " << n;
      }
      for (LineBuilder::Scan how : scans) {
        std::vector<uint8_t> again = blocks[n];
        const BuildResult counted = LineBuilder::count(again.data(), again.size(), s, how);
        ASSERT_EQ(counted.lines, built.lines) << "settings " << k << ", block " << n << ", scan " << int(how);
        ASSERT_EQ(counted.usedBytes, built.usedBytes) << "settings " << k << ", block " << n << ", scan " << int(how);
        ASSERT_EQ(again, raw);  // stripped in place the same way
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 600u * blocks.size());
}

}  // namespace
}  // namespace kelp
