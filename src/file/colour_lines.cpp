#include "file/colour_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "file/line_record.h"
#include "file/utf8_lines.h"
#include "file/utf8_text.h"

namespace kelp {

namespace {

using namespace line_record;

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BEL = 0x07;

bool printableAscii(uint8_t b) { return b >= 0x20 && b < 0x7F; }

// The bytes from p (n of them) begin a UTF-8 sequence that more bytes would
// make whole.
bool wholeLater(const uint8_t* p, size_t n) {
  const uint8_t b0 = p[0];
  const size_t length = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (length == 0 || n >= length) return false;
  for (size_t k = 1; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return false;
  return true;
}

#if defined(__SSE2__)
// One bit for each of the sixteen bytes that is not printable ASCII.
inline uint32_t oddBytes(__m128i v) {
  // Signed: the bytes from 0x80 up are below 0x20 too.
  const __m128i odd = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  return static_cast<uint32_t>(_mm_movemask_epi8(odd));
}
#endif

// How many printable ASCII bytes start at p (n bytes there).
size_t printableRun(const uint8_t* p, size_t n) {
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= n; k += 16) {
    const uint32_t mask = oddBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
    if (mask != 0) return k + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (k < n && printableAscii(p[k])) ++k;
  return k;
}

class ColourBuilder {
 public:
  ColourBuilder(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area,
                std::vector<StyleRun>& runs, uint32_t stopAfter)
      : raw_(raw), count_(count), decodes_(s.decodes()), junk_(s.junkFilter), tabs_(s.tabExpansion),
        tabInterval_(std::clamp(s.tabInterval, 1u, 128u)), width_(std::clamp(s.widthLimit, 1u, 2048u)),
        area_(area), runs_(runs), stopAfter_(stopAfter) {}

  BuildResult run() {
    putLength(area_, 0);
    runs_.clear();
    size_t i = 0;
    while (i < count_ && !stopped_) {
#if defined(__SSE2__)
      // Thirty-two bytes at a time while the line and the area have room: the
      // printable ones before the first other byte are copied at once
      // (the rest lie past the text and are overwritten later), and a line
      // end or an escape after them is taken here too.
      if (count_ - i >= 32 && width_ - col_ >= 32 && w_ + 32 <= LineAreaLimit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw_ + i));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw_ + i + 16));
        const uint32_t mask = oddBytes(v) | oddBytes(u) << 16;
        const unsigned n = mask == 0 ? 32 : static_cast<unsigned>(__builtin_ctz(mask));
        if (n > 0) {
          noteStyle(style_);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(area_ + w_), v);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(area_ + w_ + 16), u);
          w_ += n;
          col_ += n;
          i += n;
          lineJustEnded_ = false;
          if (col_ >= width_) {
            endLine(i, false);
            continue;
          }
        }
        if (mask == 0) continue;
        const uint8_t b = raw_[i];
        if (b == LF) {
          endLine(i + 1, true);
          ++i;
        } else if (b == ESC) {
          i = escape(i);
        } else {
          i = step(i);
        }
        continue;
      }
#endif
      i = step(i);
    }
    if (!stopped_ && !lineJustEnded_ && count_ < BlockSize) endLine(count_, true);
    // The runs of a line left incomplete go with it.
    while (!runs_.empty() && runs_.back().line >= lines_) runs_.pop_back();
    return BuildResult{lines_, static_cast<uint32_t>(used_), BuildMethod::PerCharacter};
  }

 private:
  size_t step(size_t i) {
    const uint8_t b = raw_[i];
    if (printableAscii(b)) return plainRun(i);
    switch (b) {
      case ESC: return escape(i);
      case LF: endLine(i + 1, true); return i + 1;
      case CR: return carriageReturn(i);
      case TAB:
        if (tabs_) return tab(i);
        break;
      case BS:
        if (junk_) return backspace(i);
        break;
      default: break;
    }
    return character(i);
  }

  size_t column() const { return w_ - recordStart_ - 2; }

  // Text about to be placed at w_ in this style: a run starts where the
  // style changes.
  void noteStyle(uint16_t style) {
    if (style == shownStyle_) return;
    runs_.push_back(StyleRun{static_cast<uint16_t>(lines_), static_cast<uint16_t>(column()), style});
    shownStyle_ = style;
  }

  // The line's text from column() on was taken back.
  void dropRunsPastEnd() {
    const size_t at = column();
    while (!runs_.empty() && runs_.back().line == lines_ && runs_.back().at >= at) runs_.pop_back();
    shownStyle_ = !runs_.empty() && runs_.back().line == lines_ ? runs_.back().style : text_style::Plain;
  }

  // Printable ASCII, as much as the line and the area take: sixteen bytes
  // at a time are copied and looked at together (the bytes past the run
  // lie past the text and are overwritten later).
  size_t plainRun(size_t i) {
    for (;;) {
      const size_t room = std::min(size_t{width_} - col_, LineAreaLimit - std::min(w_, LineAreaLimit));
      if (room == 0) {
        stopped_ = true;
        return i;
      }
      size_t n = 0;
      bool more = false;  // the run goes on after the bytes taken
#if defined(__SSE2__)
      if (count_ - i >= 16 && room >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw_ + i));
        const uint32_t mask = oddBytes(v);
        noteStyle(style_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(area_ + w_), v);
        n = mask == 0 ? 16 : static_cast<size_t>(__builtin_ctz(mask));
        more = mask == 0;
      } else
#endif
      {
        n = std::min(printableRun(raw_ + i, count_ - i), room);
        more = n == room && i + n < count_ && printableAscii(raw_[i + n]);
        noteStyle(style_);
        std::memcpy(area_ + w_, raw_ + i, n);
      }
      w_ += n;
      col_ += static_cast<unsigned>(n);
      i += n;
      lineJustEnded_ = false;
      if (col_ >= width_) {
        endLine(i, false);
        if (stopped_) return i;
      }
      if (!more || i >= count_) return i;
    }
  }

  // One character (n bytes from p, cw columns) in a style; next is where
  // the raw data goes on after it. False when the area's limit stopped it.
  bool place(const uint8_t* p, size_t n, unsigned cw, uint16_t style, size_t at, size_t next) {
    if (col_ > 0 && col_ + cw > width_) {  // it starts the next line
      endLine(at, false);
      if (stopped_) return false;
    }
    if (w_ + n > LineAreaLimit) {
      stopped_ = true;
      return false;
    }
    noteStyle(style);
    std::memcpy(area_ + w_, p, n);
    w_ += n;
    col_ += cw;
    lineJustEnded_ = false;
    if (col_ >= width_) endLine(next, false);
    return true;
  }

  // The character at raw[i]: its bytes and columns.
  struct Char {
    size_t length = 1;
    unsigned width = 1;
  };
  Char charAt(size_t i) const {
    if (!decodes_ || raw_[i] < 0x80) return Char{};
    const TextChar c = decodeChar(raw_ + i, count_ - i);
    if (c.length == 0) return Char{};
    return Char{c.length, c.width};
  }

  size_t character(size_t i) {
    if (decodes_ && raw_[i] >= 0x80 && count_ == BlockSize && decodeChar(raw_ + i, count_ - i).length == 0 &&
        wholeLater(raw_ + i, count_ - i)) {
      stopped_ = true;  // the next block starts with this line, the character whole
      return i;
    }
    const Char c = charAt(i);
    return place(raw_ + i, c.length, c.width, style_, i, i + c.length) ? i + c.length : i;
  }

  size_t tab(size_t i) {
    const unsigned stop = (col_ / tabInterval_ + 1) * tabInterval_;
    // The blanks that do not fit before the width limit are dropped.
    const size_t n = std::min<size_t>(std::min(stop, width_) - col_, LineAreaLimit - std::min(w_, LineAreaLimit));
    if (n == 0) {
      stopped_ = true;
      return i;
    }
    noteStyle(style_);
    std::memset(area_ + w_, ' ', n);
    w_ += n;
    col_ += static_cast<unsigned>(n);
    lineJustEnded_ = false;
    if (col_ >= width_) endLine(i + 1, false);
    return i + 1;
  }

  // Overstrike: X BS X is X in bold, _ BS X and X BS _ are X underlined;
  // any other BS takes back the character before it, as the junk filter
  // does.
  size_t backspace(size_t i) {
    const size_t textStart = recordStart_ + 2;
    if (w_ == textStart || i + 1 == count_) {  // kept as a character
      place(raw_ + i, 1, 1, style_, i, i + 1);
      return i + 1;
    }
    // The character before: a whole UTF-8 sequence, else one byte.
    size_t start = w_ - 1;
    unsigned before = 1;
    if (decodes_) {
      size_t s = start;
      while (s > textStart && w_ - s < 4 && (area_[s] & 0xC0) == 0x80) --s;
      const TextChar c = decodeChar(area_ + s, w_ - s);
      if (c.length == w_ - s && c.length > 1) {
        start = s;
        before = c.width;
      }
    }
    const size_t prevLength = w_ - start;
    uint8_t prev[4];
    std::memcpy(prev, area_ + start, prevLength);
    const uint16_t prevStyle = shownStyle_;
    // Take it back.
    w_ = start;
    col_ -= std::min(col_, before);
    dropRunsPastEnd();
    const size_t n = i + 1;
    const uint8_t next = raw_[n];
    const bool nextShown = printableAscii(next) || (next >= 0x80 && decodes_);
    if (!nextShown) return n;
    const Char c = charAt(n);
    if (c.length == prevLength && std::memcmp(prev, raw_ + n, c.length) == 0) {
      place(raw_ + n, c.length, c.width, prevStyle | text_style::Bold, n, n + c.length);
      return stopped_ ? n : n + c.length;
    }
    if (prevLength == 1 && prev[0] == '_') {
      place(raw_ + n, c.length, c.width, prevStyle | text_style::Underline, n, n + c.length);
      return stopped_ ? n : n + c.length;
    }
    if (next == '_') {
      place(prev, prevLength, before, prevStyle | text_style::Underline, n, n + 1);
      return stopped_ ? n : n + 1;
    }
    return n;
  }

  size_t carriageReturn(size_t i) {
    if (i + 1 == count_) {  // the block's last byte is dropped
      lineJustEnded_ = false;
      return i + 1;
    }
    const uint8_t next = raw_[i + 1];
    if (next == LF) {
      endLine(i + 2, true);
      return i + 2;
    }
    if (next == FF) {
      lineJustEnded_ = false;
      return i + 1;
    }
    if (next != CR && !junk_) {  // the text so far is overprinted: it goes
      w_ = recordStart_ + 2;
      col_ = 0;
      dropRunsPastEnd();
    }
    endLine(i + 1, true);
    return i + 1;
  }

  // ESC and what follows it: an SGR sequence sets the style; every other
  // sequence is dropped whole. A sequence that the data's end cuts in a
  // full block waits for the next block, as a cut character does.
  size_t escape(size_t i) {
    lineJustEnded_ = false;
    const size_t count = count_;
    if (i + 1 >= count) return cut(i);
    const uint8_t kind = raw_[i + 1];
    size_t j = i + 2;
    if (kind == '[') {  // CSI: parameters, intermediates, a final byte
      if (j < count && raw_[j] == 'm') {  // the commonest: all back
        style_ = text_style::Plain;
        return j + 1;
      }
      const size_t params = j;
      while (j < count && raw_[j] >= 0x30 && raw_[j] <= 0x3F) ++j;
      const size_t paramsEnd = j;
      while (j < count && raw_[j] >= 0x20 && raw_[j] <= 0x2F) ++j;
      if (j >= count) return cut(i);
      const uint8_t final = raw_[j];
      if (final < 0x40 || final > 0x7E) return j;  // cut short by another byte: dropped up to it
      const bool privateForm = paramsEnd > params && raw_[params] >= 0x3C;
      if (final == 'm' && j == paramsEnd && !privateForm)
        style_ = applySgr(style_, raw_ + params, paramsEnd - params);
      return j + 1;
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
      // A string (OSC, DCS, ...) up to BEL or ESC \; a line end or another
      // escape ends it too.
      for (; j < count; ++j) {
        const uint8_t b = raw_[j];
        if (b == BEL) return j + 1;
        if (b == LF || b == CR) return j;
        if (b == ESC) {
          if (j + 1 >= count) return cut(i);
          return raw_[j + 1] == '\\' ? j + 2 : j;
        }
      }
      return cut(i);
    }
    if (kind >= 0x20 && kind <= 0x2F) {  // intermediates, then a final byte
      j = i + 1;
      while (j < count && raw_[j] >= 0x20 && raw_[j] <= 0x2F) ++j;
      if (j >= count) return cut(i);
      return raw_[j] >= 0x30 && raw_[j] <= 0x7E ? j + 1 : j;
    }
    if (kind >= 0x30 && kind <= 0x7E) return i + 2;  // ESC and one byte
    return i + 1;                                     // a lone ESC
  }

  // The data ended inside the sequence that starts at raw[i].
  size_t cut(size_t i) {
    if (count_ == BlockSize && lines_ > 0) {
      stopped_ = true;
      return i;
    }
    return count_;  // the file's end, or a block that is one line: dropped
  }

  // lineEnd: a line end of the text (the next line starts in the plain
  // style); otherwise the width ended the record, and the style goes on.
  void endLine(size_t usedUpTo, bool lineEnd) {
    putLength(area_ + recordStart_, w_ - recordStart_ - 2);
    ++lines_;
    recordStart_ = w_;
    putLength(area_ + w_, 0);
    w_ += 2;
    col_ = 0;
    used_ = usedUpTo;
    lineJustEnded_ = true;
    shownStyle_ = text_style::Plain;
    if (lineEnd) style_ = text_style::Plain;
    if (w_ >= LineAreaLimit || lines_ == stopAfter_) stopped_ = true;
  }

  const uint8_t* raw_;
  size_t count_;
  bool decodes_, junk_, tabs_;
  unsigned tabInterval_;
  unsigned width_;
  uint8_t* area_;
  std::vector<StyleRun>& runs_;
  uint32_t stopAfter_;
  size_t recordStart_ = 0;
  size_t w_ = 2;
  unsigned col_ = 0;  // columns of the line in progress
  size_t used_ = 0;
  uint32_t lines_ = 0;
  bool lineJustEnded_ = true;
  bool stopped_ = false;
  uint16_t style_ = text_style::Plain;       // what the escapes so far set
  uint16_t shownStyle_ = text_style::Plain;  // the style of the record's last text
};

}  // namespace

BlockKind lookAtBlock(const uint8_t* raw, size_t count, const LineSettings& s) {
  if (!s.coloursApply()) return BlockKind{false, !s.decodes() || plainAscii(raw, count)};
  // ESC, BS under the junk filter (else ESC again), and a byte from 0x80
  // up, in one pass.
  const uint8_t other = s.junkFilter ? BS : ESC;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i esc = _mm_set1_epi8(static_cast<char>(ESC)), bs = _mm_set1_epi8(static_cast<char>(other));
  __m128i high = _mm_setzero_si128();
  for (; i + 64 <= count; i += 64) {
    __m128i marks = _mm_setzero_si128();
    for (size_t k = 0; k < 64; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i + k));
      marks = _mm_or_si128(marks, _mm_or_si128(_mm_cmpeq_epi8(v, esc), _mm_cmpeq_epi8(v, bs)));
      high = _mm_or_si128(high, v);
    }
    if (_mm_movemask_epi8(marks) != 0) return BlockKind{true, false};
  }
  bool ascii = _mm_movemask_epi8(high) == 0;
#else
  bool ascii = true;
#endif
  for (; i < count; ++i) {
    if (raw[i] == ESC || raw[i] == other) return BlockKind{true, false};
    ascii = ascii && raw[i] < 0x80;
  }
  return BlockKind{false, ascii};
}

BuildResult buildColourLines(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area,
                             std::vector<StyleRun>* runs, uint32_t stopAfter) {
  static thread_local std::vector<StyleRun> unused;
  return ColourBuilder(raw, count, s, area, runs ? *runs : unused, stopAfter).run();
}

}  // namespace kelp
