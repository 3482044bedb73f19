#include "file/utf8_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "file/utf8_text.h"
#include "file/line_record.h"

namespace kelp {

namespace {

using namespace line_record;

// The bytes from p (n of them) begin a sequence that more bytes would make
// whole: a lead byte and only continuation bytes after it.
bool wholeLater(const uint8_t* p, size_t n) {
  const uint8_t b0 = p[0];
  const size_t length = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (length == 0 || n >= length) return false;
  for (size_t k = 1; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return false;
  return true;
}

class Utf8Builder {
 public:
  Utf8Builder(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area, uint32_t stopAfter)
      : raw_(raw), count_(count), junk_(s.junkFilter), tabs_(s.tabExpansion),
        tabInterval_(std::clamp(s.tabInterval, 1u, 128u)), width_(std::clamp(s.widthLimit, 1u, 2048u)),
        area_(area), stopAfter_(stopAfter) {}

  BuildResult run() {
    putLength(area_, 0);
    size_t i = 0;
    while (i < count_ && !stopped_) {
      i = fillLine(i);
      if (stopped_) break;
      if (col_ >= width_) endLine(i);
      else if (i < count_) i = lineControl(i);
    }
    if (!stopped_ && !lineJustEnded_ && count_ < BlockSize) endLine(count_);
    return BuildResult{lines_, static_cast<uint32_t>(used_), BuildMethod::PerCharacter};
  }

 private:
  // decodeChar, with the sequences of two and three bytes (most letters of
  // most scripts) done here.
  TextChar charAt(const uint8_t* p, size_t n) const {
    const uint8_t b0 = p[0];
    if (b0 >= 0xC2 && b0 <= 0xDF && n >= 2 && (p[1] & 0xC0) == 0x80) {
      const char32_t cp = (b0 & 0x1Fu) << 6 | (p[1] & 0x3Fu);
      const int8_t width = bmp_[cp];
      if (width >= 0) return TextChar{cp, 2, static_cast<uint8_t>(width)};
    } else if (b0 >= 0xE1 && b0 <= 0xEC && n >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      // E1-EC: no overlong form and no surrogate can begin with them.
      const char32_t cp = (b0 & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
      const int8_t width = bmp_[cp];
      if (width >= 0) return TextChar{cp, 3, static_cast<uint8_t>(width)};
    }
    return decodeChar(p, n);
  }

#if defined(__SSE2__)
  // The columns of sixteen bytes that hold only ASCII (no controls) and
  // whole two-byte sequences of U+00A0-U+02FF and U+0400-U+047F, letters
  // one column wide; 0 when they hold anything else.
  static unsigned latinColumns(__m128i v) {
    const __m128i y = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));  // signed order
    auto between = [&y](int lo, int hi) {  // lo <= byte ^ 0x80 <= hi, signed
      return _mm_and_si128(_mm_cmpgt_epi8(y, _mm_set1_epi8(static_cast<char>(lo - 1))),
                           _mm_cmplt_epi8(y, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(between(0x00, 0x3F)));
    const unsigned upperCont = static_cast<unsigned>(_mm_movemask_epi8(between(0x20, 0x3F)));  // A0-BF
    const unsigned c2 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2)))));
    const unsigned lead = c2 | static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(between(0x43, 0x4B), between(0x50, 0x51))));
    if (high != (lead | cont) || cont != ((lead << 1) & 0xFFFF) || (lead & 0x8000) != 0) return 0;
    if (((c2 << 1) & ~upperCont & 0xFFFF) != 0) return 0;  // C2 80-9F: controls
    return 16 - static_cast<unsigned>(__builtin_popcount(cont));
  }
#endif

  // The letters latinColumns takes are all one column wide in the table.
  static bool latinIsNarrow() {
    for (char32_t cp = 0xA0; cp < 0x300; ++cp)
      if (charWidth(cp) != 1) return false;
    for (char32_t cp = 0x400; cp < 0x480; ++cp)
      if (charWidth(cp) != 1) return false;
    return true;
  }

  bool control(uint8_t b) const {
    return b == CR || b == LF || (b == BS && junk_);
  }

  // Characters and TABs from raw[i] on, up to a CR, LF or erasing BS, the
  // data's end or the width limit; returns the index reached. Kept in
  // locals: the stores into the line area could alias members.
  size_t fillLine(size_t i) {
    const uint8_t* const raw = raw_;
    uint8_t* const area = area_;
    const size_t count = count_;
    const unsigned width = width_;
    size_t w = w_;
    unsigned col = col_;
    bool placed = false;
    auto leave = [&](size_t at) {
      w_ = w;
      col_ = col;
      if (placed) lineJustEnded_ = false;
      return at;
    };
    while (i < count && col < width) {
#if defined(__SSE2__)
      // Sixteen plain ASCII bytes at once: the common case inside a line.
      // (Not at a lead byte of three or four: CJK text goes on below.)
      if (raw[i] < 0xE0 && count - i >= 16 && col + 16 <= width && w + 16 <= LineAreaLimit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
        const __m128i controls =
            _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF8))), _mm_set1_epi8(0x08));
        const unsigned ctrl = static_cast<unsigned>(_mm_movemask_epi8(controls));
        const unsigned special = ctrl | static_cast<unsigned>(_mm_movemask_epi8(v));
        // The plain bytes before the first special one go at once.
        const unsigned n = special == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(special));
        if (n > 0) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(area + w), v);
          w += n;
          col += n;
          i += n;
          placed = true;
          continue;
        }
        // Sixteen bytes of ASCII and two-byte letters one column wide.
        if (ctrl == 0 && latinFast_) {
          const unsigned cols = latinColumns(v);
          if (cols != 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(area + w), v);
            w += 16;
            col += cols;
            i += 16;
            placed = true;
            continue;
          }
        }
      }
#endif
      const uint8_t b = raw[i];
      if (control(b)) break;
      if (b == TAB && tabs_) {
        const unsigned stop = (col / tabInterval_ + 1) * tabInterval_;
        // The blanks that do not fit before the width limit are dropped.
        const size_t n = std::min<size_t>(std::min(stop, width) - col, LineAreaLimit - w);
        if (n == 0) {
          stopped_ = true;
          return leave(i);
        }
        std::memset(area + w, ' ', n);
        w += n;
        col += static_cast<unsigned>(n);
        ++i;
        placed = true;
        continue;
      }
      if (b < 0x80) {
        if (w >= LineAreaLimit) {
          stopped_ = true;
          return leave(i);
        }
        area[w++] = b;
        ++col;
        ++i;
        placed = true;
        continue;
      }
      const TextChar c = charAt(raw + i, count - i);
      if (c.length == 0 && count == BlockSize && wholeLater(raw + i, count - i)) {
        stopped_ = true;  // the next block starts with this line, the character whole
        return leave(i);
      }
      const size_t length = c.length ? c.length : 1;
      const unsigned cw = c.length ? c.width : 1;
      if (col > 0 && col + cw > width) {
        wideEnd_ = true;  // it starts the next line
        return leave(i);
      }
      if (w + length > LineAreaLimit) {
        stopped_ = true;
        return leave(i);
      }
      switch (length) {
        case 4: area[w + 3] = raw[i + 3]; [[fallthrough]];
        case 3: area[w + 2] = raw[i + 2]; [[fallthrough]];
        case 2: area[w + 1] = raw[i + 1]; [[fallthrough]];
        default: area[w] = raw[i];
      }
      w += length;
      col += cw;
      i += length;
      placed = true;
    }
    return leave(i);
  }

  size_t stopArea(size_t i) {
    stopped_ = true;
    return i;
  }

  size_t lineControl(size_t i) {
    if (wideEnd_) {
      wideEnd_ = false;
      endLine(i);
      return i;
    }
    const uint8_t b = raw_[i];
    if (b == CR) return carriageReturn(i);
    if (b == LF) {
      endLine(i + 1);
      return i + 1;
    }
    return backspace(i);
  }

  // An erasing BS takes the whole character before it.
  size_t backspace(size_t i) {
    const size_t textStart = recordStart_ + 2;
    if (w_ == textStart || i + 1 == count_) {  // kept as a character
      area_[w_++] = BS;
      ++col_;
      lineJustEnded_ = false;
      if (col_ >= width_) endLine(i + 1);
      return i + 1;
    }
    size_t start = w_ - 1;
    while (start > textStart && w_ - start < 4 && (area_[start] & 0xC0) == 0x80) --start;
    const TextChar c = decodeChar(area_ + start, w_ - start);
    if (c.length == w_ - start && c.length > 1) {
      w_ = start;
      col_ -= std::min<unsigned>(col_, c.width);
    } else {
      --w_;
      col_ -= std::min(col_, 1u);
    }
    return i + 1;
  }

  size_t carriageReturn(size_t i) {
    if (i + 1 == count_) {  // the block's last byte is dropped
      lineJustEnded_ = false;
      return i + 1;
    }
    const uint8_t next = raw_[i + 1];
    if (next == LF) {
      endLine(i + 2);
      return i + 2;
    }
    if (next == FF) {
      lineJustEnded_ = false;
      return i + 1;
    }
    if (next != CR && !junk_) {
      w_ = recordStart_ + 2;
      col_ = 0;
    }
    endLine(i + 1);
    return i + 1;
  }

  void endLine(size_t usedUpTo) {
    putLength(area_ + recordStart_, w_ - recordStart_ - 2);
    ++lines_;
    recordStart_ = w_;
    putLength(area_ + w_, 0);
    w_ += 2;
    col_ = 0;
    used_ = usedUpTo;
    lineJustEnded_ = true;
    if (w_ >= LineAreaLimit || lines_ == stopAfter_) stopped_ = true;
  }

  const uint8_t* raw_;
  size_t count_;
  bool junk_, tabs_;
  unsigned tabInterval_;
  unsigned width_;
  uint8_t* area_;
  uint32_t stopAfter_;
  const int8_t* bmp_ = bmpWidthTable();
  const bool latinFast_ = [] {
    static const bool narrow = latinIsNarrow();
    return narrow;
  }();
  size_t recordStart_ = 0;
  size_t w_ = 2;
  unsigned col_ = 0;  // columns of the line in progress
  size_t used_ = 0;
  uint32_t lines_ = 0;
  bool lineJustEnded_ = true;
  bool stopped_ = false;
  bool wideEnd_ = false;  // a character that would cross the limit ends the line
};

}  // namespace

bool plainAscii(const uint8_t* raw, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16)
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i)));
  if (_mm_movemask_epi8(any) != 0) return false;
#endif
  for (; i < count; ++i)
    if (raw[i] >= 0x80) return false;
  return true;
}

BuildResult buildUtf8Lines(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area,
                           uint32_t stopAfter) {
  return Utf8Builder(raw, count, s, area, stopAfter).run();
}

}  // namespace kelp
