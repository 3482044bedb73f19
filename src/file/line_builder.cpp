#include "file/line_builder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelp {

namespace {

constexpr uint8_t BS = 0x08;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t FF = 0x0C;
constexpr uint8_t CR = 0x0D;

constexpr size_t HexTextLength = 73;
constexpr size_t HexRecordSize = HexTextLength + 2;
constexpr size_t HexBytesPerLine = 16;
constexpr size_t HexNeededRoom = 72;  // a dump line is begun only with more room than this

void putLength(uint8_t* at, size_t length) {
  const auto v = static_cast<uint16_t>(length);
  std::memcpy(at, &v, sizeof v);
}

// ---------------------------------------------------------------------------
// Per-character method

// What a byte means once the * mapping has been applied.
enum class Kind : uint8_t { Plain, Backspace, Tab, Cr, Lf };

struct ByteTable {
  std::array<uint8_t, 256> value{};  // the byte after the * mapping
  std::array<Kind, 256> kind{};
};

constexpr uint8_t starMapped(uint8_t b) {
  b &= 0x7F;
  if (b >= 0x20) return b;
  switch (b) {
    case LF: case CR: case TAB: case BS: return b;
    case FF: return LF;
    default: return 0x20;
  }
}

constexpr ByteTable makeTable(bool star, bool junk, bool tabs) {
  ByteTable t{};
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t v = star ? starMapped(static_cast<uint8_t>(i)) : static_cast<uint8_t>(i);
    t.value[i] = v;
    Kind k = Kind::Plain;
    if (v == CR) k = Kind::Cr;
    else if (v == LF) k = Kind::Lf;
    else if (v == BS && junk) k = Kind::Backspace;
    else if (v == TAB && tabs) k = Kind::Tab;
    t.kind[i] = k;
  }
  return t;
}

constexpr std::array<ByteTable, 8> makeTables() {
  std::array<ByteTable, 8> all{};
  for (unsigned i = 0; i < 8; ++i) all[i] = makeTable(i & 1, i & 2, i & 4);
  return all;
}

constexpr std::array<ByteTable, 8> ByteTables = makeTables();

const ByteTable& tableFor(const LineSettings& s) {
  return ByteTables[(s.starFilter ? 1 : 0) | (s.junkFilter ? 2 : 0) | (s.tabExpansion ? 4 : 0)];
}

// Builds the records of one block byte by byte, copying runs of plain bytes
// in one go.
class CharBuilder {
 public:
  CharBuilder(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area)
      : raw_(raw), count_(count), table_(tableFor(s)), junk_(s.junkFilter),
        tabInterval_(std::clamp(s.tabInterval, 1u, 128u)),
        width_(std::clamp(s.widthLimit, 1u, 2048u)), area_(area) {}

  BuildResult run() {
    putLength(area_, 0);
    size_t i = 0;
    while (i < count_ && !stopped_) i = step(i);
    if (!stopped_ && !lineJustEnded_ && count_ < BlockSize) endLine(count_);
    return BuildResult{lines_, static_cast<uint32_t>(used_), BuildMethod::PerCharacter};
  }

 private:
  // Handles the byte at i (and the plain bytes after it); returns the next index.
  size_t step(size_t i) {
    const Kind k = table_.kind[raw_[i]];
    switch (k) {
      case Kind::Plain: return copyPlainRun(i);
      case Kind::Backspace: return backspace(i);
      case Kind::Tab: expandTab(i); return i + 1;
      case Kind::Cr: carriageReturn(i); return i + 1;
      case Kind::Lf: endLine(i + 1); return i + 1;
    }
    return i + 1;
  }

  // Neither the width nor the area limit can be met before the run's end.
  size_t copyPlainRun(size_t i) {
    const size_t room = std::min<size_t>(width_ - column_, LineAreaLimit - w_);
    const size_t end = std::min(count_, i + room);
    uint8_t* out = area_ + w_;
    size_t j = i;
    do {
      *out++ = table_.value[raw_[j]];
      ++j;
    } while (j < end && table_.kind[raw_[j]] == Kind::Plain);
    const size_t n = j - i;
    w_ += n;
    column_ += n;
    lineJustEnded_ = false;
    afterStore(j);
    return j;
  }

  void storeOne(uint8_t b, size_t next) {
    area_[w_++] = b;
    ++column_;
    lineJustEnded_ = false;
    afterStore(next);
  }

  void afterStore(size_t next) {
    if (column_ >= width_) endLine(next);
    else if (w_ >= LineAreaLimit) stopped_ = true;
  }

  size_t backspace(size_t i) {
    if (column_ == 0 || i + 1 == count_) {
      storeOne(BS, i + 1);
    } else {
      --column_;
      --w_;
    }
    return i + 1;
  }

  void expandTab(size_t i) {
    const size_t stop = (column_ / tabInterval_ + 1) * tabInterval_;
    const size_t room = std::min<size_t>(width_ - column_, LineAreaLimit - w_);
    // The blanks that do not fit before the width limit are dropped.
    const size_t n = std::min(stop - column_, room);
    std::memset(area_ + w_, ' ', n);
    w_ += n;
    column_ += n;
    lineJustEnded_ = false;
    afterStore(i + 1);
  }

  void carriageReturn(size_t i) {
    if (i + 1 == count_) {  // the block's last byte is dropped
      lineJustEnded_ = false;
      return;
    }
    const uint8_t next = table_.value[raw_[i + 1]];
    if (next == LF || next == FF) {  // dropped; the next byte acts alone
      lineJustEnded_ = false;
      return;
    }
    if (next != CR && !junk_) {
      // Without the junk filter a lone CR throws the text so far away and
      // the text after it starts the following line.
      w_ = recordStart_ + 2;
      column_ = 0;
    }
    endLine(i + 1);
  }

  void endLine(size_t usedUpTo) {
    putLength(area_ + recordStart_, column_);
    ++lines_;
    recordStart_ = w_;
    putLength(area_ + w_, 0);
    w_ += 2;
    column_ = 0;
    used_ = usedUpTo;
    lineJustEnded_ = true;
    if (w_ >= LineAreaLimit) stopped_ = true;
  }

  const uint8_t* raw_;
  size_t count_;
  const ByteTable& table_;
  bool junk_;
  unsigned tabInterval_;
  unsigned width_;
  uint8_t* area_;
  size_t recordStart_ = 0;  // length word of the line in progress
  size_t w_ = 2;            // next byte of text
  size_t column_ = 0;
  size_t used_ = 0;
  uint32_t lines_ = 0;
  bool lineJustEnded_ = true;
  bool stopped_ = false;
};

// ---------------------------------------------------------------------------
// Copying method

BuildResult buildCopying(const uint8_t* raw, size_t count, uint8_t* area) {
  putLength(area, 0);
  std::memcpy(area + 2, raw, count);
  // The record of the line starting at raw[s] has its length word at
  // area[s]: a CR and the byte after it make room for the next one.
  size_t start = 0;
  uint32_t lines = 0;
  for (;;) {
    const void* hit = std::memchr(raw + start, CR, count - start);
    if (hit == nullptr) break;
    const size_t cr = static_cast<size_t>(static_cast<const uint8_t*>(hit) - raw);
    if (cr + 1 >= count) break;
    putLength(area + start, cr - start);
    start = cr + 2;
    putLength(area + start, 0);
    ++lines;
  }
  if (lines == 0) {
    putLength(area, count);
    return BuildResult{1, static_cast<uint32_t>(count), BuildMethod::Copying};
  }
  return BuildResult{lines, static_cast<uint32_t>(start), BuildMethod::Copying};
}

// ---------------------------------------------------------------------------
// Hex method

constexpr char HexDigits[] = "0123456789ABCDEF";

constexpr std::array<std::array<char, 3>, 256> makeHexTriplets() {
  std::array<std::array<char, 3>, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = {HexDigits[i >> 4], HexDigits[i & 15], ' '};
  return t;
}

constexpr auto HexTriplets = makeHexTriplets();

void putOffset(uint8_t* out, uint32_t offset) {
  for (int d = 5; d >= 0; --d) {
    out[d] = static_cast<uint8_t>(HexDigits[offset & 15]);
    offset >>= 4;
  }
}

void putDumpLine(uint8_t* text, const uint8_t* bytes, size_t n, uint32_t offset, bool dots) {
  std::memset(text, ' ', HexTextLength);
  putOffset(text, offset);
  uint8_t* hex = text + 8;
  uint8_t* chars = text + 57;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t b = bytes[k];
    std::memcpy(hex + 3 * k, HexTriplets[b].data(), 2);
    chars[k] = (dots && (b < 0x20 || b >= 0x80)) ? '.' : b;
  }
}

BuildResult buildHex(const uint8_t* raw, size_t count, uint32_t startOffset, bool dots,
                     uint8_t* area) {
  size_t w = 0;
  size_t pos = 0;
  uint32_t lines = 0;
  while (pos < count && LineAreaLimit - w > HexNeededRoom) {
    const size_t n = std::min(HexBytesPerLine, count - pos);
    putLength(area + w, HexTextLength);
    putDumpLine(area + w + 2, raw + pos, n, startOffset + static_cast<uint32_t>(pos), dots);
    w += HexRecordSize;
    pos += n;
    ++lines;
  }
  putLength(area + w, 0);
  return BuildResult{lines, static_cast<uint32_t>(pos), BuildMethod::Hex};
}

}  // namespace

BuildMethod LineBuilder::chooseMethod(const LineSettings& s) {
  if (s.hexMode) return BuildMethod::Hex;
  if (!s.tabExpansion && !s.starFilter && !s.junkFilter && !s.wrap) return BuildMethod::Copying;
  return BuildMethod::PerCharacter;
}

BuildResult LineBuilder::build(uint8_t* raw, size_t count, uint32_t startOffset,
                               const LineSettings& s, uint8_t* lineArea) {
  count = std::min(count, BlockSize);
  if (count == 0) {
    putLength(lineArea, 0);
    return BuildResult{0, 0, chooseMethod(s)};
  }
  if (s.sevenBit && !s.stripDisable) {
    for (size_t i = 0; i < count; ++i) raw[i] &= 0x7F;
  }
  switch (chooseMethod(s)) {
    case BuildMethod::Hex:
      return buildHex(raw, count, startOffset, s.starFilter || s.sevenBit, lineArea);
    case BuildMethod::Copying:
      return buildCopying(raw, count, lineArea);
    case BuildMethod::PerCharacter:
      break;
  }
  return CharBuilder(raw, count, s, lineArea).run();
}

uint16_t LineBuilder::recordLength(const uint8_t* record) {
  uint16_t v;
  std::memcpy(&v, record, sizeof v);
  return v;
}

}  // namespace kelp
