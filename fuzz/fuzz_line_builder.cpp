// Line building on any bytes with any settings: the records must stay in
// the line area and agree with the block, and the per-character method must
// match a plain byte-by-byte model of it (one character at a time in UTF-8
// text), and counting the lines what building them gives.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file/line_builder.h"
#include "file/utf8_lines.h"
#include "file/utf8_text.h"
#include "line_model.h"
#include "utf8_line_model.h"

namespace {

using kelp::BlockSize;
using kelp::BuildMethod;
using kelp::BuildResult;
using kelp::LineAreaCapacity;
using kelp::LineAreaLimit;
using kelp::LineAreaSize;
using kelp::LineBuilder;
using kelp::LineSettings;

using kelp::model::ModelPerCharacter;
using kelp::model::ModelUtf8;
using kelp::model::require;

struct Input {
  LineSettings s;
  uint64_t start = 0;
  std::vector<uint8_t> block;
};

bool decode(const uint8_t* data, size_t size, Input& in) {
  if (size < 9) return false;
  const uint8_t f = data[0];
  in.s.hexMode = f & 1;
  in.s.sevenBit = f & 2;
  in.s.starFilter = f & 4;
  in.s.stripDisable = f & 8;
  in.s.junkFilter = f & 16;
  in.s.tabExpansion = f & 32;
  in.s.wrap = f & 64;
  in.s.tabInterval = 1 + data[1] % 128;
  in.s.utf8 = data[1] & 128;
  in.s.widthLimit = 1 + ((data[2] << 8) | data[3]) % 2048;
  uint32_t v;
  std::memcpy(&v, data + 4, 4);
  in.start = uint64_t{v} << (v >> 27);  // offsets of up to 63 bits
  in.block.assign(data + 8, data + size);
  in.block.resize(std::min(in.block.size(), BlockSize));
  if (f & 128) {  // a full block: repeat the bytes
    const size_t n = in.block.size();
    in.block.resize(BlockSize);
    for (size_t i = n; i < BlockSize; i += n) {
      std::memcpy(&in.block[i], in.block.data(), std::min(n, BlockSize - i));
    }
  }
  return true;
}

// Walks the records the way the viewer does; returns the offset after the
// last record.
size_t walk(const uint8_t* area, const BuildResult& r, const uint8_t* raw, size_t count,
            const LineSettings& s) {
  size_t p = 0;
  size_t rawPos = 0;
  for (uint32_t n = 0; n < r.lines; ++n) {
    require(p + 2 <= LineAreaCapacity);
    const size_t len = LineBuilder::recordLength(area + p);
    require(p + 2 + len <= (r.method == BuildMethod::Hex ? LineAreaCapacity : LineAreaSize));
    const uint8_t* text = LineBuilder::recordText(area + p);
    if (r.method == BuildMethod::Copying) {
      require(rawPos + len <= count);
      require(std::memcmp(text, raw + rawPos, len) == 0);
      // Only the block's last byte may be a CR inside a record.
      const void* cr = std::memchr(text, 0x0D, len);
      require(cr == nullptr || (rawPos + len == count && cr == text + len - 1));
      require(rawPos + len == count || raw[rawPos + len] == 0x0D);
      rawPos += len + 2;
    } else if (r.method == BuildMethod::Hex) {
      require(len >= 73 && len <= 83);
    } else {
      // In UTF-8 text a character of more than one byte may take one column,
      // and a wide one stands alone on a line of a one-column limit.
      require(s.decodes() ? kelp::textColumns(text, len) <= int(std::max(s.widthLimit, 2u)) : len <= s.widthLimit);
      for (size_t k = 0; k < len; ++k) {
        require(text[k] != 0x0A && text[k] != 0x0D);
        require(!(s.tabExpansion && text[k] == 0x09));
        require(!(s.starFilter && text[k] >= 0x80));
      }
    }
    p += 2 + len;
  }
  return p;
}

void checkCopying(const BuildResult& r, size_t end, const uint8_t* area, const uint8_t* raw,
                  size_t count) {
  require(r.lines >= 1);
  const bool single = r.lines == 1 && LineBuilder::recordLength(area) == count;
  if (single) {
    require(r.usedBytes == count && end == count + 2);
    return;
  }
  require(end == r.usedBytes);  // each line gave up its CR and the byte after it
  require(raw[r.usedBytes - 2] == 0x0D);
  require(LineBuilder::recordLength(area + end) == 0);
}

// The dump line as printf would write it.
std::string modelDumpLine(const uint8_t* raw, size_t count, size_t pos, uint64_t start,
                          bool dots) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%06llX", static_cast<unsigned long long>(start + pos));
  std::string line = std::string(buf) + "  ";
  std::string chars;
  for (size_t j = 0; j < 16; ++j) {
    if (pos + j >= count) {
      line += "   ";
      chars += ' ';
      continue;
    }
    const uint8_t b = raw[pos + j];
    std::snprintf(buf, sizeof buf, "%02X ", unsigned(b));
    line += buf;
    chars += char(dots && (b < 0x20 || b >= 0x80) ? '.' : b);
  }
  return line + " " + chars;
}

void checkHex(const BuildResult& r, size_t end, const uint8_t* area, const uint8_t* raw,
              size_t count, uint64_t start, const LineSettings& s) {
  const size_t lines = std::min<size_t>((count + 15) / 16, 218);
  require(r.lines == lines);
  require(r.usedBytes == std::min<size_t>(16 * lines, count));
  require(end + 2 <= LineAreaCapacity && LineBuilder::recordLength(area + end) == 0);
  size_t p = 0;
  for (size_t k = 0; k < lines; ++k) {
    const std::string want = modelDumpLine(raw, count, 16 * k, start, s.starFilter || s.sevenBit);
    require(LineBuilder::recordLength(area + p) == want.size());
    require(std::memcmp(area + p + 2, want.data(), want.size()) == 0);
    p += 2 + want.size();
  }
}

void checkPerCharacter(const BuildResult& r, size_t end, const uint8_t* area,
                       const uint8_t* raw, size_t count, const LineSettings& s) {
  require(end + 2 <= LineAreaLimit + 2 && LineBuilder::recordLength(area + end) == 0);
  // In UTF-8 text a block with no byte from 0x80 up is classic text, built by
  // the classic rules (where a full line area stops a line is one of them).
  if (s.decodes() && !kelp::plainAscii(raw, count)) {
    ModelUtf8 model(raw, count, s);
    model.run();
    require(model.lines_ == r.lines && model.used_ == r.usedBytes);
    require(std::memcmp(model.area_.data(), area, end + 2) == 0);
  } else {
    ModelPerCharacter model(raw, count, s);
    model.run();
    require(model.lines_ == r.lines && model.used_ == r.usedBytes);
    require(std::memcmp(model.area_.data(), area, end + 2) == 0);
  }
  std::vector<uint8_t> again(raw, raw + count);
  const BuildResult counted = LineBuilder::count(again.data(), count, s);
  require(counted.lines == r.lines && counted.usedBytes == r.usedBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in;
  if (!decode(data, size, in) || in.block.empty()) return 0;
  const size_t count = in.block.size();
  // Exactly sized so that any access outside them is caught.
  auto raw = std::make_unique<uint8_t[]>(count);
  std::memcpy(raw.get(), in.block.data(), count);
  const size_t areaSize = in.s.hexMode ? LineAreaCapacity : LineAreaSize;
  auto area = std::make_unique<uint8_t[]>(areaSize);
  std::memset(area.get(), 0xEE, areaSize);

  const BuildResult r = LineBuilder::build(raw.get(), count, in.start, in.s, area.get());
  require(r.method == LineBuilder::chooseMethod(in.s));
  require(r.usedBytes <= count);
  for (size_t i = 0; i < count; ++i) {
    const bool stripped = in.s.sevenBit && !in.s.stripDisable;
    require(raw[i] == (stripped ? (in.block[i] & 0x7F) : in.block[i]));
  }
  // Counting without records gives what building gives, whichever way the
  // bytes that need care are found.
  for (auto how : {LineBuilder::Scan::Best, LineBuilder::Scan::Portable, LineBuilder::Scan::Sse2,
                   LineBuilder::Scan::Avx2}) {
    if (!LineBuilder::scanAvailable(how)) continue;
    auto again = std::make_unique<uint8_t[]>(count);
    std::memcpy(again.get(), in.block.data(), count);
    const BuildResult counted = LineBuilder::count(again.get(), count, in.s, how);
    require(counted.lines == r.lines && counted.usedBytes == r.usedBytes);
    require(std::memcmp(again.get(), raw.get(), count) == 0);
  }
  const size_t end = walk(area.get(), r, raw.get(), count, in.s);
  switch (r.method) {
    case BuildMethod::Copying: checkCopying(r, end, area.get(), raw.get(), count); break;
    case BuildMethod::Hex:
      checkHex(r, end, area.get(), raw.get(), count, in.start, in.s);
      break;
    case BuildMethod::PerCharacter:
      checkPerCharacter(r, end, area.get(), raw.get(), count, in.s);
      break;
  }
  return 0;
}
