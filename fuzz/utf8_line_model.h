// A plain model of line building in UTF-8 text, one character at a time
// with no shortcuts (decodeChar for every byte from 0x80 up): the tests hold
// the UTF-8 line builder's fast paths to it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "file/line_builder.h"
#include "file/utf8_text.h"

namespace kelp::model {

class ModelUtf8 {
 public:
  ModelUtf8(const uint8_t* raw, size_t count, const LineSettings& s, uint32_t stopAfter = UINT32_MAX)
      : raw_(raw), count_(count), junk_(s.junkFilter), tabs_(s.tabExpansion),
        tab_(std::clamp(s.tabInterval, 1u, 128u)), width_(std::clamp(s.widthLimit, 1u, 2048u)),
        stopAfter_(stopAfter) {}

  void run() {
    put(0, 0);
    size_t i = 0;
    while (i < count_ && !stop_) i = step(i);
    if (!stop_ && !ended_ && count_ < BlockSize) endLine(count_);
  }

  std::vector<uint8_t> area_ = std::vector<uint8_t>(LineAreaSize + 16, 0);
  uint32_t lines_ = 0;
  size_t used_ = 0;

 private:
  size_t step(size_t i) {
    const uint8_t b = raw_[i];
    if (b == 0x0D) return carriageReturn(i);
    if (b == 0x0A) {
      endLine(i + 1);
      return i + 1;
    }
    if (b == 0x08 && junk_) return backspace(i);
    if (b == 0x09 && tabs_) {
      const size_t stop = (col_ / tab_ + 1) * tab_;
      const size_t n = std::min(std::min<size_t>(stop, width_) - col_, LineAreaLimit - w_);
      if (n == 0) {
        stop_ = true;
        return i;
      }
      for (size_t k = 0; k < n; ++k) area_.at(w_++) = ' ';
      col_ += n;
      ended_ = false;
      if (col_ >= width_) endLine(i + 1);
      return i + 1;
    }
    const TextChar c = decodeChar(raw_ + i, count_ - i);
    if (c.length == 0 && count_ == BlockSize && cutByTheBlock(i)) {
      stop_ = true;  // the next block starts with this line
      return i;
    }
    const size_t length = c.length ? c.length : 1;
    const size_t columns = c.length ? c.width : 1;
    if (col_ > 0 && col_ + columns > width_) {  // it starts the next line
      endLine(i);
      return i;
    }
    if (w_ + length > LineAreaLimit) {
      stop_ = true;
      return i;
    }
    for (size_t k = 0; k < length; ++k) area_.at(w_++) = raw_[i + k];
    col_ += columns;
    ended_ = false;
    if (col_ >= width_) endLine(i + length);
    return i + length;
  }

  // A lead byte with only continuation bytes after it up to the block's end,
  // fewer than its sequence has.
  bool cutByTheBlock(size_t i) const {
    const uint8_t b = raw_[i];
    const size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || count_ - i >= length) return false;
    for (size_t k = i + 1; k < count_; ++k)
      if ((raw_[k] & 0xC0) != 0x80) return false;
    return true;
  }

  // An erasing BS takes the whole character before it.
  size_t backspace(size_t i) {
    const size_t textStart = rec_ + 2;
    if (w_ == textStart || i + 1 == count_) {  // kept as a character
      area_.at(w_++) = 0x08;
      ++col_;
      ended_ = false;
      if (col_ >= width_) endLine(i + 1);
      return i + 1;
    }
    size_t start = w_ - 1;
    while (start > textStart && w_ - start < 4 && (area_[start] & 0xC0) == 0x80) --start;
    const TextChar c = decodeChar(area_.data() + start, w_ - start);
    if (c.length == w_ - start && c.length > 1) {
      w_ = start;
      col_ -= std::min<size_t>(col_, c.width);
    } else {
      --w_;
      col_ -= std::min<size_t>(col_, 1);
    }
    return i + 1;
  }

  size_t carriageReturn(size_t i) {
    if (i + 1 == count_) {
      ended_ = false;
      return i + 1;
    }
    const uint8_t next = raw_[i + 1];
    if (next == 0x0A) {
      endLine(i + 2);
      return i + 2;
    }
    if (next == 0x0C) {
      ended_ = false;
      return i + 1;
    }
    if (next != 0x0D && !junk_) {
      w_ = rec_ + 2;
      col_ = 0;
    }
    endLine(i + 1);
    return i + 1;
  }

  void endLine(size_t next) {
    put(rec_, w_ - rec_ - 2);
    ++lines_;
    rec_ = w_;
    put(w_, 0);
    w_ += 2;
    col_ = 0;
    used_ = next;
    ended_ = true;
    if (w_ >= LineAreaLimit || lines_ == stopAfter_) stop_ = true;
  }

  void put(size_t at, size_t v) {
    const auto len = static_cast<uint16_t>(v);
    std::memcpy(&area_.at(at + 1) - 1, &len, 2);
  }

  const uint8_t* raw_;
  size_t count_;
  bool junk_, tabs_;
  size_t tab_, width_;
  uint32_t stopAfter_;
  size_t rec_ = 0, w_ = 2, col_ = 0;
  bool ended_ = true, stop_ = false;
};

}  // namespace kelp::model
