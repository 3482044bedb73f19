// A plain byte-by-byte model of the per-character method of line building,
// one byte at a time with no shortcuts: the fuzzer and the tests hold the
// line builder to it.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/line_builder.h"

namespace kelp::model {

using kelp::BlockSize;
using kelp::LineAreaLimit;
using kelp::LineAreaSize;
using kelp::LineSettings;

inline void require(bool ok) {
  if (!ok) std::abort();
}

// The high bit goes first, so 0x8C becomes 0x0C and then a line feed; other control codes except
// BS, TAB, LF and CR become blanks.
inline uint8_t starMapped(uint8_t b) {
  b &= 0x7F;
  if (b >= 0x20 || b == 0x0A || b == 0x0D || b == 0x09 || b == 0x08) return b;
  return b == 0x0C ? 0x0A : 0x20;
}

// One byte at a time, no shortcuts.
class ModelPerCharacter {
 public:
  ModelPerCharacter(const uint8_t* raw, size_t count, const LineSettings& s)
      : raw_(raw), count_(count), s_(s) {}

  void run() {
    put(0, 0);
    for (size_t i = 0; i < count_ && !stop_; ++i) byte(i);
    // Only a block shorter than BlockSize has its unfinished last line closed; after a full one,
    // used_ stays at that line's start.
    if (!stop_ && !ended_ && count_ < BlockSize) endLine(count_);
  }

  std::vector<uint8_t> area_ = std::vector<uint8_t>(LineAreaSize, 0);
  uint32_t lines_ = 0;
  size_t used_ = 0;

 private:
  uint8_t at(size_t i) const { return s_.starFilter ? starMapped(raw_[i]) : raw_[i]; }

  void byte(size_t i) {
    const uint8_t b = at(i);
    // A BS in column 0 or as the last byte is stored as a character instead.
    if (b == 0x08 && s_.junkFilter && col_ != 0 && i + 1 != count_) {
      --col_;
      --w_;
    } else if (b == 0x09 && s_.tabExpansion) {
      // With an interval of 8, column 5 fills to 8 and column 8 to 16.
      const size_t target = (col_ / s_.tabInterval + 1) * s_.tabInterval;
      while (col_ < target && !stop_) {
        store(' ', i + 1);
        // The width limit ended the line and reset col_ to 0; going on would spill the tab's
        // remaining blanks into the next line.
        if (ended_) break;
      }
    } else if (b == 0x0D) {
      carriageReturn(i);
    } else if (b == 0x0A) {
      endLine(i + 1);
    } else {
      store(b, i + 1);
    }
  }

  void carriageReturn(size_t i) {
    if (i + 1 == count_ || at(i + 1) == 0x0A || at(i + 1) == 0x0C) {
      // Marks the line open, so a short input ending in a lone CR still closes it.
      ended_ = false;
      return;
    }
    if (at(i + 1) != 0x0D && !s_.junkFilter) {
      // Drops the text gathered so far: "AB", CR, "C" gives an empty line, then "C".
      w_ = rec_ + 2;
      col_ = 0;
    }
    endLine(i + 1);
  }

  void store(uint8_t b, size_t next) {
    area_.at(w_++) = b;
    ++col_;
    ended_ = false;
    if (col_ >= s_.widthLimit) endLine(next);
    else if (w_ >= LineAreaLimit) stop_ = true;
  }

  // For "AB" and LF, length 2 goes to offset 0, the text lies at 2 and 3, rec_ becomes 4 and w_ 6.
  void endLine(size_t next) {
    put(rec_, col_);
    ++lines_;
    rec_ = w_;
    put(w_, 0);
    w_ += 2;
    col_ = 0;
    used_ = next;
    ended_ = true;
    if (w_ >= LineAreaLimit) stop_ = true;
  }

  void put(size_t at, size_t v) {
    const auto len = static_cast<uint16_t>(v);
    require(at + 2 <= area_.size());
    std::memcpy(&area_[at], &len, 2);
  }

  const uint8_t* raw_;
  size_t count_;
  LineSettings s_;
  size_t rec_ = 0, w_ = 2, col_ = 0;
  bool ended_ = true, stop_ = false;
};

}  // namespace kelp::model
