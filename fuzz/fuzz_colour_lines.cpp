// Line building of text with colour escapes and overstrike on any bytes with
// any settings: the records stay in the line area and hold no escape byte,
// the style runs lie in order inside their records, and counting and the
// line starts agree with building.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "file/line_builder.h"
#include "file/text_style.h"

namespace {

using kelp::BlockSize;
using kelp::LineAreaSize;
using kelp::LineBuilder;
using kelp::LineSettings;
using kelp::StyleRun;

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  LineSettings s;
  s.colours = true;
  const uint8_t f = data[0];
  s.utf8 = f & 1;
  s.sevenBit = f & 2;
  s.junkFilter = f & 4;
  s.wrap = f & 8;
  s.tabExpansion = (f & 16) || !(s.junkFilter || s.wrap);
  s.tabInterval = 1 + data[1] % 128;
  s.widthLimit = s.wrap ? 1 + data[2] % 200 : 2048;
  std::vector<uint8_t> block(data + 3, data + size);
  block.resize(std::min(block.size(), BlockSize));
  if (f & 128) {  // a full block: repeat the bytes
    const size_t n = block.size();
    block.resize(BlockSize);
    for (size_t i = n; i < BlockSize; i += n) std::memcpy(&block[i], block.data(), std::min(n, BlockSize - i));
  }
  const size_t count = block.size();
  // Exactly sized so that any access outside them is caught.
  auto raw = std::make_unique<uint8_t[]>(count);
  std::memcpy(raw.get(), block.data(), count);
  auto area = std::make_unique<uint8_t[]>(LineAreaSize);
  std::vector<StyleRun> runs;
  const kelp::BuildResult r = LineBuilder::build(raw.get(), count, 0, s, area.get(), &runs);
  require(r.usedBytes <= count);
  std::vector<size_t> lengths;
  size_t p = 0;
  for (uint32_t n = 0; n < r.lines; ++n) {
    require(p + 2 <= LineAreaSize);
    const size_t len = LineBuilder::recordLength(area.get() + p);
    require(p + 2 + len <= LineAreaSize);
    const uint8_t* text = LineBuilder::recordText(area.get() + p);
    for (size_t k = 0; k < len; ++k) require(text[k] != 0x0A && text[k] != 0x0D && text[k] != 0x1B);
    lengths.push_back(len);
    p += 2 + len;
  }
  for (size_t k = 0; k < runs.size(); ++k) {
    require(runs[k].line < r.lines && runs[k].at <= lengths[runs[k].line]);
    require(k == 0 || runs[k - 1].line < runs[k].line || runs[k - 1].at < runs[k].at);
  }
  auto again = std::make_unique<uint8_t[]>(count);
  std::memcpy(again.get(), block.data(), count);
  const kelp::BuildResult c = LineBuilder::count(again.get(), count, s);
  require(c.lines == r.lines && c.usedBytes == r.usedBytes);
  if (r.lines > 1) {
    auto scratch = std::make_unique<uint8_t[]>(LineAreaSize);
    const uint32_t start = LineBuilder::lineStart(raw.get(), count, s, r.lines, scratch.get());
    require(start == r.usedBytes);
  }
  return 0;
}
