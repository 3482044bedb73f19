#include "file/utf8_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "file/line_record.h"
#include "file/tab_blanks.h"
#include "file/utf8_text.h"
#include "platform/cpu_features.h"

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

// The bits from lo up to hi (0 <= lo <= hi <= 64) of a window's mask.
uint64_t bitsBetween(size_t lo, size_t hi) {
  const uint64_t below = hi >= 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1;
  return lo >= 64 ? 0 : below & ~uint64_t{0} << lo;
}

// The bits set in a 16-bit mask, without the popcnt instruction that not
// every x86-64 has (the library's routine in its place is slow).
unsigned bitsSet16(unsigned x) {
  x = x - ((x >> 1) & 0x5555);
  x = (x & 0x3333) + ((x >> 2) & 0x3333);
  x = (x + (x >> 4)) & 0x0F0F;
  return (x + (x >> 8)) & 0x1F;
}

// a where the mask is all ones, b where it is zero.
size_t pick(size_t mask, size_t a, size_t b) { return b ^ ((a ^ b) & mask); }

// The next multiple of the interval strictly above the column.
size_t tabStopAfter(size_t column, unsigned t) {
  if ((t & (t - 1)) == 0) return (column | (t - 1)) + 1;
  const auto c = static_cast<unsigned>(column);
  return (c / t + 1) * t;
}

// Builds the records of one block, or with store false only counts its
// lines and the bytes they take: the bulk of the text then is passed over
// without writing (the rest still goes through the line area, which must
// be there).
class Utf8Builder {
 public:
  Utf8Builder(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area, uint32_t stopAfter,
              bool store = true)
      : raw_(raw), count_(count), junk_(s.junkFilter), tabs_(s.tabExpansion),
        tabInterval_(std::clamp(s.tabInterval, 1u, 128u)), width_(std::clamp(s.widthLimit, 1u, 2048u)),
        area_(area), stopAfter_(stopAfter), store_(store) {}

  // Where a count or the classic builder hands over (a count leaves the
  // line area's words for the text before it unwritten).
  using Resume = Utf8Resume;

  BuildResult run() { return run(Resume{}); }

  // The two-byte letters and the CJK characters the chunks take whole are
  // one and two columns wide in the table.
  static bool latinFast() {
    static const bool narrow = latinIsNarrow();
    return narrow;
  }
  static bool cjkFast() {
    static const bool wide = cjkIsWide();
    return wide;
  }

  BuildResult run(const Resume& from) {
    if (!store_ && areaFillsFirst(from))
      return BuildResult{from.lines, static_cast<uint32_t>(from.used), BuildMethod::PerCharacter};
    putLength(area_ + from.rec, 0);
    size_t i = from.i;
    w_ = from.w, recordStart_ = from.rec, used_ = from.used, col_ = from.col, lines_ = from.lines;
    lineJustEnded_ = from.ended;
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
    return 16 - bitsSet16(cont);
  }
#endif

#if defined(__SSE2__)
  // The columns of the first len (1 to 16) bytes of v, when they are ASCII,
  // the two-byte letters latinColumns takes, and the CJK ideographs of
  // U+4000-U+9FFF and Hangul syllables of U+AC00-U+D77F, two columns each,
  // every sequence whole among them; -1 when they hold anything else. A
  // character that goes on past len bytes is left out, len made shorter.
  int chunkColumns(__m128i v, unsigned& len) const {
    unsigned r = len >= 16 ? 0xFFFF : (1u << len) - 1;
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & r;
    if (high == 0) return static_cast<int>(len);
    const __m128i y = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));  // signed order
    auto between = [&y](int lo, int hi) {  // lo <= byte ^ 0x80 <= hi, signed
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
          _mm_cmpgt_epi8(y, _mm_set1_epi8(static_cast<char>(lo - 1))), _mm_cmplt_epi8(y, _mm_set1_epi8(static_cast<char>(hi + 1))))));
    };
    auto equal = [&v](int b) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)))));
    };
    const unsigned cont = between(0x00, 0x3F) & r;
    unsigned lead2 = 0, lead3 = 0, c2 = 0, ea = 0, ed = 0;
    if (latinFast_) {
      c2 = equal(0xC2) & r;
      lead2 = (c2 | between(0x43, 0x4B) | between(0x50, 0x51)) & r;
    }
    if (cjkFast_) {
      ea = equal(0xEA) & r, ed = equal(0xED) & r;
      lead3 = (ea | ed | between(0x64, 0x69) | between(0x6B, 0x6C)) & r;
    }
    if (((lead2 << 1 | lead3 << 2) & ~r) != 0) {
      // The last character goes on past len: the chunk ends before it.
      len = 31 - static_cast<unsigned>(__builtin_clz(lead2 | lead3));
      r = (1u << len) - 1;
      lead2 &= r, lead3 &= r, c2 &= r, ea &= r, ed &= r;
    }
    const unsigned expected = lead2 << 1 | lead3 << 1 | lead3 << 2;
    // (A sequence still cut by the end expects a continuation byte outside r.)
    if (len == 0 || (high & r) != (lead2 | lead3 | (cont & r)) || (cont & r) != expected) return -1;
    // The second bytes: C2 A0-BF (not the C1 controls), EA B0-BF, ED 80-9D.
    if ((c2 << 1 & ~between(0x20, 0x3F)) | (ea << 1 & ~between(0x30, 0x3F)) | (ed << 1 & ~between(0x00, 0x1D)))
      return -1;
    return static_cast<int>(len - bitsSet16(cont & r) + bitsSet16(lead3));
  }
#endif

  // The CJK characters chunkColumns takes are all two columns wide in the
  // table.
  static bool cjkIsWide() { return widthsAll(0x4000, 0x9FFF, 2) && widthsAll(0xAC00, 0xD77F, 2); }

  // The letters latinColumns takes are all one column wide in the table.
  static bool latinIsNarrow() { return widthsAll(0xA0, 0x2FF, 1) && widthsAll(0x400, 0x47F, 1); }

#if defined(__SSE2__)
  // The columns of raw[from, to): whole characters, no line's control
  // among them.
  unsigned columns(size_t from, size_t to) const {
    const uint8_t* const raw = raw_;
    unsigned cols = 0;
    size_t k = from;
    while (k < to) {
      const size_t chunkEnd = std::min(k + 16, to);
      if (count_ - k >= 16) {
        unsigned len = static_cast<unsigned>(chunkEnd - k);
        const int n = chunkColumns(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + k)), len);
        if (n >= 0) {
          cols += static_cast<unsigned>(n);
          k += len;
          continue;
        }
      }
      // One character at a time to the chunk's end (and over it by the
      // last one's bytes).
      while (k < chunkEnd) {
        if (raw[k] < 0x80) {
          ++cols;
          ++k;
          continue;
        }
        const TextChar c = charAt(raw + k, to - k);
        cols += c.length ? c.width : 1;
        k += c.length ? c.length : 1;
      }
    }
    return cols;
  }

  // The whole line's work, 64 bytes of the block (a window, at a multiple
  // of 64) at a time, while the line is far from the width limit and the
  // area's: the bytes from 0x08 to 0x0F are found at once, the text
  // between them copied as it is, and TABs and line ends (LF, CR LF) taken
  // without a branch between them. A line's columns are counted only where
  // a TAB needs them (every byte takes at most one column, so the bytes
  // bound them), and then at once for a run of ASCII. A BS or a lone CR,
  // the block's last 192 bytes and the limits' reach are left to the rest
  // of fillLine, with i at a character's start and the column exact.
  template <bool Store>
  size_t fillWindows(size_t i) {
    const uint8_t* const raw = raw_;
    uint8_t* const area = area_;
    // Kept in locals: the stores into the line area could alias members.
    const size_t count = count_;
    const unsigned tabInterval = tabInterval_;
    const size_t room = 80 + tabInterval;
    const size_t width = width_;
    const uint32_t stopAfter = stopAfter_;
    const bool tabs = tabs_, junk = junk_;
    size_t used = used_;
    uint32_t lines = lines_;
    size_t w = w_;
    size_t rec = recordStart_;
    // The column at colFrom is colAt; pending: the bytes from colFrom to i
    // may hold characters of more than one byte (else the columns there
    // are the bytes).
    size_t colAt = col_, colFrom = i;
    bool pending = false;
    const size_t startW = w;
    const uint32_t startLines = lines;
    // Room for a window's copy and a TAB's blanks, in bytes and columns.
    auto roomy = [&] {
      if (w + room > LineAreaLimit) return false;
      if (colAt + (i - colFrom) + room <= width) return true;
      if (pending) {
        colAt += columns(colFrom, i);
        colFrom = i;
        pending = false;
      }
      return colAt + (i - colFrom) + room <= width;
    };
    auto load = [raw](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + at)); };
    auto copy80 = [&](size_t from) {
      const __m128i a = load(from), b = load(from + 16), c = load(from + 32), d = load(from + 48),
                    e = load(from + 64);
      auto* out = reinterpret_cast<__m128i*>(area + w);
      _mm_storeu_si128(out, a);
      _mm_storeu_si128(out + 1, b);
      _mm_storeu_si128(out + 2, c);
      _mm_storeu_si128(out + 3, d);
      _mm_storeu_si128(out + 4, e);
    };
    const __m128i high5 = _mm_set1_epi8(static_cast<char>(0xF8));
    const __m128i eights = _mm_set1_epi8(0x08);
    const __m128i blanks = _mm_set1_epi8(' ');
    bool leave = false;
    for (size_t c = i & ~size_t{63}; !leave && count - c >= 192 && roomy(); c += 64) {
      uint64_t m = 0, high = 0;
      for (unsigned k = 0; k < 64; k += 16) {
        const __m128i v = load(c + k);
        m |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high5), eights)))}
             << k;
        high |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(v))} << k;
      }
      if (i > c) m &= ~bitsBetween(0, i - c);
      for (; m != 0; m &= m - 1) {
        const size_t at = c + static_cast<size_t>(__builtin_ctzll(m));
        const uint8_t b = raw[at];
        const bool tab = b == TAB && tabs;
        const bool crlf = b == CR && raw[at + 1] == LF;
        const bool lineEnd = b == LF || crlf;
        if (!tab && !lineEnd) {
          if (b == CR || (b == BS && junk)) {  // for lineControl
            leave = true;
            break;
          }
          continue;  // one column, copied with the text around it
        }
        // The run before it, from i. (An i before c is a character's start
        // whose continuation bytes begin the window, in the mask.)
        pending |= (high & ((uint64_t{1} << (at - c)) - 1) & (~uint64_t{0} << (i > c ? i - c : 0))) != 0;
        size_t col = colAt + (at - colFrom);
        if (pending & tab) col = colAt + columns(colFrom, at);
        const size_t n = (tabStopAfter(col, tabInterval) - col) & (0 - size_t{tab});
        const size_t wAt = w + (at - i);
        if constexpr (Store) {
          copy80(i);
          // Both at once: a line end's length words, and blanks after them
          // (past the text); a TAB's blanks over the same words at wAt.
          putLength(area + (lineEnd ? rec : wAt), wAt - rec - 2);
          putLength(area + wAt, 0);
          const size_t blanksAt = wAt + 2 * lineEnd;
          if (tabInterval <= 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(area + blanksAt), blanks);
          else std::memset(area + blanksAt, ' ', n);
        }
        i = at + 1 + crlf;
        m &= ~(uint64_t{crlf} << ((at + 1 - c) & 63));  // the LF of a CR LF is taken
        // Selected by masks: a branch on lineEnd would be mispredicted.
        const size_t ends = 0 - size_t{lineEnd};  // all ones at a line end
        lines += lineEnd;
        rec = pick(ends, wAt, rec);
        w = wAt + pick(ends, 2, n);
        used = pick(ends, i, used);
        colAt = (col + n) & ~ends;
        colFrom = i;
        pending = false;
        if (w >= LineAreaLimit || lines == stopAfter) {
          stopped_ = true;
          leave = true;
          break;
        }
        if (w + room > LineAreaLimit || colAt + room > width) {
          leave = true;
          break;
        }
      }
      if (leave) break;
      // The window's last text, to a character's start.
      size_t e = c + 64;
      if ((raw[e] & 0xC0) == 0x80) {  // the last character may go on past the window
        for (size_t s = e; s > std::max(i, c + 61);) {
          if ((raw[--s] & 0xC0) != 0x80) {
            e = s;
            break;
          }
        }
      }
      if (i < e) {
        if constexpr (Store) copy80(i);
        pending |= (high & bitsBetween(i > c ? i - c : 0, e - c)) != 0;
        w += e - i;
        i = e;
      }
    }
    w_ = w;
    recordStart_ = rec;
    used_ = used;
    lines_ = lines;
    col_ = static_cast<unsigned>(pending ? colAt + columns(colFrom, i) : colAt + (i - colFrom));
    // Every line end puts w just past the new record's length word.
    lineJustEnded_ = lines != startLines ? w == rec + 2 : lineJustEnded_ && w == startW;
    return i;
  }
#endif

  bool control(uint8_t b) const {
    return b == CR || b == LF || (b == BS && junk_);
  }

  // A count that goes on near the line area's limit (where the windows
  // leave it) ends no line before the area is full: every byte takes at
  // least a byte of the area and at most a column (a wide character two
  // of its three or four), so that with no CR, LF or erasing BS, nor the
  // data's end, within the room left, and the width out of its reach, the
  // area is full first, the line in progress left for the next block.
  bool areaFillsFirst(const Resume& from) const {
    constexpr size_t Reach = 128;  // a longer room is left to the builder
    const size_t room = from.w < LineAreaLimit ? LineAreaLimit - from.w : 0;
    if (room > Reach || from.i + room >= count_ || from.col + room + 2 > width_) return false;
    const uint8_t* const p = raw_ + from.i;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(CR), lf = _mm_set1_epi8(LF),
                  bs = _mm_set1_epi8(static_cast<char>(junk_ ? BS : CR));
    for (; k + 16 <= room + 1; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, bs));
      if (_mm_movemask_epi8(hit) != 0) return false;
    }
#endif
    for (; k <= room; ++k)
      if (control(p[k])) return false;
    return true;
  }

  // Characters and TABs from raw[i] on, up to a CR, LF or erasing BS, the
  // data's end or the width limit; returns the index reached. Kept in
  // locals: the stores into the line area could alias members.
  size_t fillLine(size_t i) {
#if defined(__SSE2__)
    i = store_ ? fillWindows<true>(i) : fillWindows<false>(i);
    if (stopped_) return i;
#endif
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
  bool store_;
  const int8_t* bmp_ = bmpWidthTable();
  const bool latinFast_ = latinFast();
  const bool cjkFast_ = cjkFast();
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

namespace {

#if defined(__x86_64__)
// The bytes of 128-byte pieces from 0x80 up, the pieces apart so that the
// loads do not wait on one another; stops at the first piece with one.
bool plainPiecesSse2(const uint8_t* raw, size_t pieces) {
  auto load = [raw](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + at)); };
  for (size_t p = 0; p < pieces * 128; p += 128) {
    const __m128i a = _mm_or_si128(_mm_or_si128(load(p), load(p + 16)), _mm_or_si128(load(p + 32), load(p + 48)));
    const __m128i b =
        _mm_or_si128(_mm_or_si128(load(p + 64), load(p + 80)), _mm_or_si128(load(p + 96), load(p + 112)));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) return false;
  }
  return true;
}

__attribute__((target("avx2"))) bool plainPiecesAvx2(const uint8_t* raw, size_t pieces) {
  const auto* v = reinterpret_cast<const __m256i*>(raw);
  for (size_t p = 0; p < pieces * 4; p += 4) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(v + p), _mm256_loadu_si256(v + p + 1)),
                                        _mm256_or_si256(_mm256_loadu_si256(v + p + 2), _mm256_loadu_si256(v + p + 3)));
    if (_mm256_movemask_epi8(any) != 0) return false;
  }
  return true;
}

bool (*const plainPieces)(const uint8_t*, size_t) = [] {
  return cpuHasAvx2() ? plainPiecesAvx2 : plainPiecesSse2;
}();
#endif

// Counting: whole 64-byte windows of the block at once, as the classic
// count takes them, while a window holds only line ends (LF), TABs, ASCII,
// and whole characters of the kinds the chunks take (two-byte letters one
// column wide, CJK ideographs and Hangul syllables two), and neither the
// width nor the area's limit is in its reach. A character's columns are
// then taken by all its bytes but the last continuation byte (a letter's
// lead byte, a wide character's lead and first continuation byte), so that
// a run's columns are its bytes less those last bytes, wherever the run
// starts and ends. The first window that is not of that kind hands the
// count, at a character's start, to the builder for the rest of the block.
struct CountBits {
  uint64_t lf, tab;
  uint64_t drop;  // the last continuation byte of each character: no column
};

// The bytes that stop the windows, found by a lookup of each byte's high
// nibble and one of its low nibble: a byte is of a kind when both give the
// kind's bit. Hard: a CR, an erasing BS, and a lead byte the windows do not
// take (a bit for each high nibble, as the low nibbles taken differ);
// Second: the leads whose second byte the windows must check (C2, not a C1
// control after it; EA and ED, the Hangul syllables only). Where colour
// escapes apply, an ESC is hard too: the block is then another builder's.
struct ByteKinds {
  std::array<uint8_t, 16> high{}, low{};
};
constexpr uint8_t Hard = 0x9F, Second = 0x60;

constexpr uint8_t Esc = 0x1B;

bool takenLead(uint8_t b, bool latin, bool cjk) {
  return (latin && ((b >= 0xC2 && b <= 0xCB) || b == 0xD0 || b == 0xD1)) || (cjk && b >= 0xE4 && b <= 0xED);
}

ByteKinds makeByteKinds(bool latin, bool cjk, bool junk, bool escapes) {
  ByteKinds k;
  // The hard bits of the rows 0x, 1x, Cx, Dx, Ex, Fx; the second-byte bits
  // of Cx, Ex.
  constexpr std::array<std::pair<unsigned, uint8_t>, 8> rows = {{{0x0, 0x01}, {0x1, 0x80}, {0xC, 0x02}, {0xD, 0x04},
                                                                 {0xE, 0x08}, {0xF, 0x10}, {0xC, 0x20}, {0xE, 0x40}}};
  for (const auto& [row, bit] : rows) {
    k.high[row] |= bit;
    for (unsigned lo = 0; lo < 16; ++lo) {
      const auto b = static_cast<uint8_t>(row << 4 | lo);
      const bool hard = b == CR || (junk && b == BS) || (escapes && b == Esc) ||
                        (b >= 0xC0 && !takenLead(b, latin, cjk));
      const bool second = (latin && b == 0xC2) || (cjk && (b == 0xEA || b == 0xED));
      if ((bit & Hard) != 0 ? hard : second) k.low[lo] |= bit;
    }
  }
  return k;
}

const ByteKinds& byteKinds(bool latin, bool cjk, bool junk, bool escapes) {
  static const std::array<ByteKinds, 16> all = [] {
    std::array<ByteKinds, 16> a;
    for (unsigned k = 0; k < 16; ++k) a[k] = makeByteKinds(k & 1, k & 2, k & 4, k & 8);
    return a;
  }();
  return all[(latin ? 1 : 0) | (cjk ? 2 : 0) | (junk ? 4 : 0) | (escapes ? 8 : 0)];
}

// The second bytes of the window's leads of the Second kind are those the
// windows take: C2 A0-BF, EA B0-BF, ED 80-9D. (The byte after the window
// is there.)
[[gnu::always_inline]] inline bool secondBytesFit(const uint8_t* p) {
  for (size_t k = 0; k < 64; ++k) {
    const uint8_t b = p[k], next = p[k + 1];
    if ((b == 0xC2 && next < 0xA0) || (b == 0xEA && next < 0xB0) || (b == 0xED && next > 0x9D)) return false;
  }
  return true;
}

// The continuation bytes of the window that end their characters: those
// not followed by another (the byte after the window decides its last).
[[gnu::always_inline]] inline uint64_t lastContinuations(uint64_t cont, uint8_t after) {
  const uint64_t nextCont = (after & 0xC0) == 0x80 ? 1 : 0;
  return cont & ~(cont >> 1 | nextCont << 63);
}

// The classes of bytes from 0x80 up in signed order (0x80 is -128).
constexpr int Signed(int b) { return b - 256; }

// The window at p, whose two bytes before it are there (zeros before the
// block): each byte's kind, and whether each byte is a continuation byte
// just where a lead before it asks for one (a lead of two bytes or more
// one byte before, of three or more two bytes before: a byte from 0xC0 or
// 0xE0 up, less 0x40 or 0x60 with saturation, keeps its top bit).
// Sixteen bytes at a time, without a lookup (SSE2 has none): the kinds by
// ranges of bytes.
bool windowSse2(const uint8_t* p, uint8_t after, bool latin, bool cjk, bool junk, bool escapes, CountBits& b) {
  auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  auto mask = [](__m128i v) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(v))}; };
  auto all = [](int x) { return _mm_set1_epi8(static_cast<char>(x)); };
  auto between = [&all](__m128i v, int lo, int hi) {  // lo <= v <= hi, signed
    return _mm_and_si128(_mm_cmpgt_epi8(v, all(lo - 1)), _mm_cmpgt_epi8(all(hi + 1), v));
  };
  const __m128i on = all(-1), latinOn = latin ? on : _mm_setzero_si128(), cjkOn = cjk ? on : _mm_setzero_si128();
  __m128i hard = _mm_setzero_si128(), second = hard, errors = hard;
  uint64_t lf = 0, tab = 0, cont = 0;
  for (unsigned k = 0; k < 64; k += 16) {
    const __m128i v = load(p + k);
    lf |= mask(_mm_cmpeq_epi8(v, all(LF))) << k;
    tab |= mask(_mm_cmpeq_epi8(v, all(TAB))) << k;
    const __m128i isCont = _mm_cmpgt_epi8(all(Signed(0xC0)), v);
    cont |= mask(isCont) << k;
    const __m128i lead = between(v, Signed(0xC0), Signed(0xFF));
    const __m128i taken = _mm_or_si128(
        _mm_and_si128(latinOn, _mm_or_si128(between(v, Signed(0xC2), Signed(0xCB)), between(v, Signed(0xD0), Signed(0xD1)))),
        _mm_and_si128(cjkOn, between(v, Signed(0xE4), Signed(0xED))));
    hard = _mm_or_si128(hard, _mm_or_si128(_mm_andnot_si128(taken, lead),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, all(CR)), _mm_cmpeq_epi8(v, all(junk ? BS : CR)))));
    hard = _mm_or_si128(hard, _mm_cmpeq_epi8(v, all(escapes ? Esc : CR)));
    second = _mm_or_si128(second, _mm_or_si128(_mm_and_si128(latinOn, _mm_cmpeq_epi8(v, all(0xC2))),
                                               _mm_and_si128(cjkOn, _mm_or_si128(_mm_cmpeq_epi8(v, all(0xEA)),
                                                                                 _mm_cmpeq_epi8(v, all(0xED))))));
    const __m128i asked = _mm_or_si128(_mm_subs_epu8(load(p + k - 1), all(0x40)), _mm_subs_epu8(load(p + k - 2), all(0x60)));
    errors = _mm_or_si128(errors, _mm_xor_si128(isCont, asked));
  }
  if (_mm_movemask_epi8(_mm_or_si128(hard, errors)) != 0) return false;
  if (_mm_movemask_epi8(second) != 0 && !secondBytesFit(p)) return false;
  b = CountBits{lf, tab, lastContinuations(cont, after)};
  return true;
}

#define KELP_AVX2 __attribute__((target("avx2"), always_inline)) inline
KELP_AVX2 __m256i all32(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
KELP_AVX2 uint64_t mask32(__m256i v) { return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(v))}; }
KELP_AVX2 __m256i load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// The same 32 bytes at a time, the kinds by the two lookups: few enough
// constants to stay in registers.
struct KindsAvx2 {
  __m256i high, low;
};

KELP_AVX2 bool windowAvx2(const uint8_t* p, uint8_t after, const KindsAvx2& kinds, CountBits& b) {
  const __m256i nibble = all32(0x0F);
  __m256i found = _mm256_setzero_si256(), errors = found;
  uint64_t lf = 0, tab = 0, cont = 0;
  for (unsigned k = 0; k < 64; k += 32) {
    const __m256i v = load32(p + k);
    lf |= mask32(_mm256_cmpeq_epi8(v, all32(LF))) << k;
    tab |= mask32(_mm256_cmpeq_epi8(v, all32(TAB))) << k;
    const __m256i isCont = _mm256_cmpgt_epi8(all32(Signed(0xC0)), v);
    cont |= mask32(isCont) << k;
    found = _mm256_or_si256(found, _mm256_and_si256(_mm256_shuffle_epi8(kinds.high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)),
                                                    _mm256_shuffle_epi8(kinds.low, _mm256_and_si256(v, nibble))));
    const __m256i asked = _mm256_or_si256(_mm256_subs_epu8(load32(p + k - 1), all32(0x40)),
                                          _mm256_subs_epu8(load32(p + k - 2), all32(0x60)));
    errors = _mm256_or_si256(errors, _mm256_xor_si256(isCont, asked));
  }
  if (!_mm256_testz_si256(found, all32(Hard)) || !_mm256_testz_si256(errors, all32(0x80))) return false;
  if (!_mm256_testz_si256(found, all32(Second)) && !secondBytesFit(p)) return false;
  b = CountBits{lf, tab, lastContinuations(cont, after)};
  return true;
}

// The bits of the block's first windows 64-byte windows, up to the first
// that the count cannot take whole; how many there are. The byte after
// each window must be there.
size_t countBitsSse2(const uint8_t* raw, size_t windows, bool latin, bool cjk, bool junk, bool escapes,
                     CountBits* bits) {
  if (windows == 0) return 0;
  std::array<uint8_t, 2 + 64 + 1> first{};  // the first window, two zeros before it, the byte after it
  std::memcpy(first.data() + 2, raw, 64 + 1);
  if (!windowSse2(first.data() + 2, raw[64], latin, cjk, junk, escapes, bits[0])) return 0;
  for (size_t win = 1; win < windows; ++win)
    if (!windowSse2(raw + win * 64, raw[win * 64 + 64], latin, cjk, junk, escapes, bits[win])) return win;
  return windows;
}

__attribute__((target("avx2"))) size_t countBitsAvx2(const uint8_t* raw, size_t windows, bool latin, bool cjk,
                                                     bool junk, bool escapes, CountBits* bits) {
  if (windows == 0) return 0;
  const ByteKinds& k = byteKinds(latin, cjk, junk, escapes);
  const KindsAvx2 kinds{_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k.high.data()))),
                        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k.low.data())))};
  std::array<uint8_t, 2 + 64 + 1> first{};
  std::memcpy(first.data() + 2, raw, 64 + 1);
  if (!windowAvx2(first.data() + 2, raw[64], kinds, bits[0])) return 0;
  for (size_t win = 1; win < windows; ++win)
    if (!windowAvx2(raw + win * 64, raw[win * 64 + 64], kinds, bits[win])) return win;
  return windows;
}
#undef KELP_AVX2


// The bits set, without the popcnt instruction that not every x86-64 has.
struct BitsSetPortable {
  unsigned operator()(uint64_t x) const {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
  }
};

// Every processor with AVX2 has popcnt too: inlined where it is enabled,
// this is the one instruction.
struct BitsSetPopcnt {
  unsigned operator()(uint64_t x) const {
    return static_cast<unsigned>(__builtin_popcountll(x));
  }
};

using CountScan = size_t (*)(const uint8_t*, size_t, bool, bool, bool, bool, CountBits*);

// The count's state from window to window.
struct CountState {
  size_t w = 2, rec = 0, used = 0, col = 0;
  uint32_t lines = 0;
  uint64_t drops = 0;  // of all the windows taken: none for ASCII
};

// The windows from the block's first taken while neither limit is in
// reach, with a tab interval of a power of two: a TAB ends at a tab stop,
// so a TAB's blanks depend only on the columns since the TAB or line end
// before it (or, for the window's first, since the column last stood at a
// stop), no TAB waits for the one before, and line ends need no work of
// their own. The first window not taken.
template <class BitsSet>
[[gnu::always_inline]] inline size_t takeToStops(const CountBits* bits, size_t taken, const LineSettings& s,
                                                 CountState& st) {
  const BitsSet bitsSet;
  const size_t low = std::clamp(s.tabInterval, 1u, 128u) - 1;
  const size_t width = std::clamp(s.widthLimit, 1u, 2048u);
  const uint64_t tabsOn = s.tabExpansion ? ~uint64_t{0} : 0;
  size_t w = st.w, rec = st.rec, used = st.used, col = st.col;
  uint32_t lines = st.lines;
  uint64_t drops = st.drops;
  size_t win = 0;
  for (; win < taken; ++win) {
    const CountBits& b = bits[win];
    const uint64_t tab = b.tab & tabsOn, drop = b.drop, events = b.lf | tab;
    const size_t lfs = bitsSet(b.lf), tabs = bitsSet(tab);
    // Even TABs of the most blanks keep the line below the width and the
    // area below its limit.
    const size_t most = 64 + tabs * low;
    if (col + most >= width || w + most + lfs >= LineAreaLimit) break;
    // The line the window ends in starts at byte lastLine (0: before it).
    const size_t lastLine = 64 - static_cast<size_t>(std::countl_zero(b.lf));
    size_t extra = 0, extraAfter = 0;  // the TABs' blanks beyond their own byte; those on the last line
    auto take = [&](uint64_t m) {
      // Nothing for no TAB (m empty): a branch on how many there are
      // would be mispredicted.
      const size_t has = 0 - size_t{m != 0};
      const auto at = static_cast<size_t>(std::countr_zero(m)) & 63;
      const uint64_t upTo = (uint64_t{1} << at) - 1, before = events & upTo;
      const size_t start = 64 - static_cast<size_t>(std::countl_zero(before));  // 0: none in the window
      const size_t cols = (at - start) - bitsSet(drop & upTo & ~uint64_t{0} << start) +
                          (col & (0 - size_t{before == 0}));
      const size_t blanks = (low - (cols & low)) & has;
      extra += blanks;
      extraAfter += blanks & (0 - size_t{at >= lastLine});
    };
    uint64_t m = tab;
    take(m);
    m &= m - 1;
    take(m);
    m &= m - 1;
    for (; m != 0; m &= m - 1) take(m);
    // Selected by masks: whether a line ends here follows the text.
    const size_t ends = 0 - size_t{b.lf != 0};
    const size_t bytesAfter = (64 - lastLine) + extraAfter;  // in the area, on the last line
    const uint64_t dropAfter = (drop >> (lastLine & 63)) & (0 - uint64_t{lastLine < 64});
    w += 64 + lfs + extra;
    lines += static_cast<uint32_t>(lfs);
    used = pick(ends, win * 64 + lastLine, used);
    rec = pick(ends, w - bytesAfter - 2, rec);
    col = (col & ~ends) + bytesAfter - bitsSet(dropAfter);
    drops |= drop;
  }
  st.w = w, st.rec = rec, st.used = used, st.col = col, st.lines = lines, st.drops = drops;
  return win;
}

// The same for any other tab interval, a TAB at a time.
template <class BitsSet>
[[gnu::always_inline]] inline size_t takeByTabs(const CountBits* bits, size_t taken, const LineSettings& s,
                                                CountState& st) {
  const BitsSet bitsSet;
  const unsigned tabInterval = std::clamp(s.tabInterval, 1u, 128u);
  const size_t width = std::clamp(s.widthLimit, 1u, 2048u);
  const uint64_t tabsOn = s.tabExpansion ? ~uint64_t{0} : 0;
  size_t w = st.w, rec = st.rec, used = st.used, col = st.col;
  uint32_t lines = st.lines;
  uint64_t drops = st.drops;
  size_t win = 0;
  for (; win < taken; ++win) {
    const CountBits& b = bits[win];
    const uint64_t tab = b.tab & tabsOn, drop = b.drop;
    const size_t lfs = bitsSet(b.lf), tabs = bitsSet(tab);
    const size_t most = 64 + tabs * (tabInterval - 1);
    if (col + most >= width || w + most + lfs >= LineAreaLimit) break;
    auto columns = [drop, &bitsSet](size_t from, size_t to) { return (to - from) - bitsSet(drop & bitsBetween(from, to)); };
    size_t from = 0;
    for (uint64_t m = b.lf | tab; m != 0; m &= m - 1) {
      const auto at = static_cast<size_t>(std::countr_zero(m));
      const bool lineEnd = (b.lf >> at) & 1;
      col += columns(from, at);
      w += at - from;
      // Selected by masks: a branch on lineEnd would be mispredicted.
      const size_t ends = 0 - size_t{lineEnd};
      const size_t n = (tabStopAfter(col, tabInterval) - col) & ~ends;
      rec = pick(ends, w, rec);
      used = pick(ends, win * 64 + at + 1, used);
      lines += lineEnd;
      w += pick(ends, 2, n);
      col = (col + n) & ~ends;
      from = at + 1;
    }
    col += columns(from, 64);
    w += 64 - from;
    drops |= drop;
  }
  st.w = w, st.rec = rec, st.used = used, st.col = col, st.lines = lines, st.drops = drops;
  return win;
}

// Where the windows stopped, and whether they met a byte from 0x80 up.
struct WindowsCounted {
  Utf8Builder::Resume at;
  bool high = false;
};

// Where the windows stopped, at byte c, with the count's state there.
WindowsCounted resumeAt(const uint8_t* raw, size_t c, const CountState& st) {
  // The count goes on at a character's start: back before a character the
  // last window taken ends in the middle of (its bytes there took a
  // column each).
  size_t i = c;
  if (c >= 1 && raw[c - 1] >= 0xC0) i = c - 1;
  else if (c >= 2 && raw[c - 2] >= 0xE0) i = c - 2;
  WindowsCounted r;
  r.at.i = i, r.at.w = st.w - (c - i), r.at.rec = st.rec, r.at.used = st.used;
  r.at.col = static_cast<unsigned>(st.col - (c - i)), r.at.lines = st.lines;
  r.at.ended = i == 0 || raw[i - 1] == LF;
  // Every byte from 0x80 up in a window taken (or scanned, whose bytes
  // past the windows taken are the rest's) is of a character with one.
  r.high = st.drops != 0;
  return r;
}

template <class BitsSet>
[[gnu::always_inline]] inline WindowsCounted countWindows(const uint8_t* raw, size_t count, const LineSettings& s,
                                                         bool escapes, CountScan scan) {
  std::array<CountBits, BlockSize / 64> bits;
  const size_t windows = count > 64 ? (count - 1) / 64 : 0;  // with the byte after each
  const size_t taken =
      scan(raw, windows, Utf8Builder::latinFast(), Utf8Builder::cjkFast(), s.junkFilter, escapes, bits.data());
  CountState st;
  const unsigned tabInterval = std::clamp(s.tabInterval, 1u, 128u);
  const bool stops = (tabInterval & (tabInterval - 1)) == 0;
  const size_t c =
      64 * (stops ? takeToStops<BitsSet>(bits.data(), taken, s, st) : takeByTabs<BitsSet>(bits.data(), taken, s, st));
  return resumeAt(raw, c, st);
}

using CountWindows = WindowsCounted (*)(const uint8_t*, size_t, const LineSettings&, bool);

WindowsCounted countWindowsSse2(const uint8_t* raw, size_t count, const LineSettings& s, bool escapes) {
  return countWindows<BitsSetPortable>(raw, count, s, escapes, countBitsSse2);
}

__attribute__((target("avx2,popcnt"))) WindowsCounted countWindowsAvx2(const uint8_t* raw, size_t count,
                                                                       const LineSettings& s, bool escapes) {
  return countWindows<BitsSetPopcnt>(raw, count, s, escapes, countBitsAvx2);
}
// The same a window at once, where the processor has AVX-512 (its byte
// instructions): each kind of byte compared straight into a mask. Each
// window's TABs and line ends are moved into its columns (its bytes less
// its dropped ones) as it is scanned, so that a TAB's blanks come as in the
// classic count: those of the TABs after an LF or TAB of their own window
// eight windows at a time (tabBlanksAfterEvents8), and in the run from window
// to window only those of a window's first event when it is a TAB. The
// windows are scanned in steps, as far as the line area may reach.
#define KELP_AVX512 __attribute__((target("avx512f,avx512bw,avx2,popcnt,bmi,bmi2,lzcnt")))
KELP_AVX512 inline __m512i all64(int b) { return _mm512_set1_epi8(static_cast<char>(b)); }
// The same, hidden from the compiler, which would otherwise make the
// constant again in every window.
KELP_AVX512 inline __m512i kept(int b) {
  __m512i v = all64(b);
  asm("" : "+v"(v));
  return v;
}

// Each window's line ends and TABs in its columns, the blanks of its TABs
// after another LF or TAB of the window, its dropped bytes (which give
// back its line ends and TABs as bytes), and once the run is past it,
// where the column last stood at a tab stop before it.
struct WindowColumns {
  std::array<uint64_t, BlockSize / 64> lf, tab, inner, drop, stopFrom;
  KELP_AVX512 uint64_t lfBytes(size_t win) const { return _pdep_u64(lf[win], ~drop[win]); }
  KELP_AVX512 uint64_t tabBytes(size_t win) const { return _pdep_u64(tab[win], ~drop[win]); }
};

// What the scan of a block's windows needs from window to window.
struct ScanAvx512 {
  __m512i high, low;  // the byte kinds' lookups, each four times (one for each 16 bytes)
  uint64_t tabsOn;
  std::array<uint8_t, 2 + 64 + 1> first;  // the first window, two zeros before it, the byte after it
  // The line ends of the windows scanned, and whether they met a byte from
  // 0x80 up (those not taken are in the rest of the block, where the count
  // would meet it).
  size_t lines = 0;
  uint64_t drops = 0;
};

KELP_AVX512 void startScan(ScanAvx512& sc, const uint8_t* raw, size_t windows, const ByteKinds& k, uint64_t tabsOn) {
  std::array<uint8_t, 128> tables;
  for (size_t q = 0; q < 64; q += 16) {
    std::memcpy(tables.data() + q, k.high.data(), 16);
    std::memcpy(tables.data() + 64 + q, k.low.data(), 16);
  }
  sc.high = _mm512_loadu_si512(tables.data()), sc.low = _mm512_loadu_si512(tables.data() + 64);
  sc.tabsOn = tabsOn;
  sc.first.fill(0);
  if (windows > 0) std::memcpy(sc.first.data() + 2, raw, 64 + 1);
}

// Windows from up to to (the byte after each there); the first not taken.
KELP_AVX512 size_t countBitsAvx512(const uint8_t* raw, size_t from, size_t to, ScanAvx512& sc,
                                   WindowColumns& wc) {
  // The lookups and constants in registers, the lookups copied out of sc,
  // which the stores might otherwise change for the compiler.
  const __m512i high = sc.high, low = sc.low, nibble = kept(0x0F), contBelow = kept(Signed(0xC0));
  const __m512i less2 = kept(0x40), less3 = kept(0x60), hard = kept(Hard), second = kept(Second);
  const __m512i lfs = kept(LF), tabs = kept(TAB);
  const uint64_t tabsOn = sc.tabsOn;
  size_t lines = sc.lines;
  uint64_t drops = sc.drops;
  size_t win = from;
  for (; win < to; ++win) {
    const uint8_t* p = win == 0 ? sc.first.data() + 2 : raw + win * 64;
    // The file's pages come in as they are first read: ask for the bytes
    // a few windows on while this one is classified.
    _mm_prefetch(reinterpret_cast<const char*>(raw + win * 64 + 2048), _MM_HINT_T0);
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i found = _mm512_and_si512(_mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble)),
                                           _mm512_shuffle_epi8(low, _mm512_and_si512(v, nibble)));
    const __mmask64 cont = _mm512_cmplt_epi8_mask(v, contBelow);
    const __m512i asked = _mm512_or_si512(_mm512_subs_epu8(_mm512_loadu_si512(p - 1), less2),
                                          _mm512_subs_epu8(_mm512_loadu_si512(p - 2), less3));
    // One branch for ordinary text: a window with none of the three.
    const __mmask64 wrong = _kor_mask64(_mm512_test_epi8_mask(found, hard), _kxor_mask64(_mm512_movepi8_mask(asked), cont));
    const __mmask64 checkSecond = _mm512_test_epi8_mask(found, second);
    if (!_kortestz_mask64_u8(wrong, checkSecond) && (wrong != 0 || !secondBytesFit(p))) break;
    // The continuation bytes not followed by another end their characters.
    const uint64_t drop = _kandn_mask64(_mm512_cmplt_epi8_mask(_mm512_loadu_si512(p + 1), contBelow), cont);
    const uint64_t lf = _mm512_cmpeq_epi8_mask(v, lfs);
    wc.drop[win] = drop;
    wc.lf[win] = _pext_u64(lf, ~drop);
    wc.tab[win] = _pext_u64(_mm512_cmpeq_epi8_mask(v, tabs) & tabsOn, ~drop);
    lines += static_cast<size_t>(std::popcount(lf));
    drops |= drop;
  }
  sc.lines = lines, sc.drops = drops;
  return win;
}

// The inner blanks of windows from up to to, with a tab interval of a power
// of two.
KELP_AVX512 void innerBlanks(WindowColumns& wc, size_t from, size_t to, unsigned tabInterval) {
  size_t win = from;
  for (; win + 8 <= to; win += 8) {
    const __m512i tabs = _mm512_loadu_si512(wc.tab.data() + win), lfs = _mm512_loadu_si512(wc.lf.data() + win);
    _mm512_storeu_si512(wc.inner.data() + win, tabBlanksAfterEvents8(tabs, _mm512_or_si512(tabs, lfs), tabInterval));
  }
  for (; win + 4 <= to; win += 4) {
    const __m256i tabs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wc.tab.data() + win));
    const __m256i lfs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wc.lf.data() + win));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(wc.inner.data() + win),
                        tabBlanksAfterEvents4(tabs, _mm256_or_si256(tabs, lfs), tabInterval));
  }
  for (; win < to; ++win) {
    const uint64_t events = wc.lf[win] | wc.tab[win];
    wc.inner[win] = windowTabBlanks(wc.tab[win] & ~(events & (0 - events)), events, tabInterval - 1, 0);
  }
}

// The run through the windows in columns, from step to step. As in the
// classic count, the column is carried as an upper bound, over by the
// blanks of the TABs before the last line end of the last window with one,
// and made exact only where the width is in reach and when the run stops;
// where the column last stood at a tab stop (stopFrom) is kept apart from
// it, counted in the window's columns.
struct ColumnRun {
  static constexpr size_t None = SIZE_MAX;
  size_t w = 2, col = 0, stopFrom = 0;
  // The column is exact while the last window with a line end is the one
  // it was last made exact at: no flag carried from window to window.
  size_t lfWin = None, exactWin = None;
};

// The blanks of a window's TABs before its last line end.
KELP_AVX512 size_t blanksBeforeLastLine(const WindowColumns& wc, size_t win, size_t low, size_t stopFrom) {
  const uint64_t lfs = wc.lf[win], tabs = wc.tab[win];
  const size_t lastLine = 64 - static_cast<size_t>(std::countl_zero(lfs));
  return windowTabBlanks(tabs & ((uint64_t{1} << (lastLine - 1)) - 1), lfs | tabs, low, stopFrom);
}

KELP_AVX512 void makeExact(const WindowColumns& wc, size_t low, ColumnRun& r) {
  if (r.exactWin == r.lfWin) return;
  r.col -= blanksBeforeLastLine(wc, r.lfWin, low, wc.stopFrom[r.lfWin]);
  r.exactWin = r.lfWin;
}

// a where x is not zero, else b: a conditional move, which ordinary text
// cannot mispredict as it would a branch on whether a window holds an LF,
// and one step on the chain from window to window.
[[gnu::always_inline]] inline size_t moveIf(uint64_t x, size_t a, size_t b) {
  asm("test %1, %1\n\tcmovnz %2, %0" : "+r"(b) : "r"(x), "r"(a) : "cc");
  return b;
}

// The windows from win up to to taken while neither limit is in reach; the
// first not taken.
// The lines and the bytes from 0x80 up are counted when the run stops, so
// that what is carried from window to window stays in registers.
[[gnu::noinline]] KELP_AVX512 size_t takeInColumns(WindowColumns& wc, size_t win, size_t to, size_t low,
                                                   size_t width, ColumnRun& r) {
  auto bitsSet = [](uint64_t x) { return static_cast<size_t>(std::popcount(x)); };
  size_t w = r.w, col = r.col, stopFrom = r.stopFrom, lfWin = r.lfWin;
  for (; win < to; ++win) {
    const uint64_t lf = wc.lf[win], tab = wc.tab[win], events = lf | tab, drop = wc.drop[win];
    const size_t lfs = bitsSet(lf), most = 64 + bitsSet(tab) * low;
    if (w + most + lfs >= LineAreaLimit) break;
    if (col + most >= width) {
      r.col = col, r.lfWin = lfWin;
      makeExact(wc, low, r);
      col = r.col;
      if (col + most >= width) break;
    }
    const size_t columns = 64 - bitsSet(drop);
    // The TAB before every other event of the window, when it is the
    // first, from the tab stop before the window.
    const auto at = static_cast<size_t>(std::countr_zero(events)) & 63;
    const size_t blanks = wc.inner[win] + ((stopFrom - at - 1) & low & (0 - ((tab >> at) & 1)));
    // The line the window ends in starts at column lastColumn of the
    // window (0: before it).
    const size_t lastColumn = 64 - static_cast<size_t>(std::countl_zero(lf));
    w += 64 + lfs + blanks;
    col = moveIf(lf, 0, col) + (columns - lastColumn) + blanks;
    lfWin = moveIf(lf, win, lfWin);
    wc.stopFrom[win] = stopFrom;
    stopFrom = moveIf(events, 64 - static_cast<size_t>(std::countl_zero(events)), stopFrom) - columns;
  }
  r.w = w, r.col = col, r.stopFrom = stopFrom, r.lfWin = lfWin;
  return win;
}

// The state where the run stopped, at window win.
KELP_AVX512 CountState endInColumns(const WindowColumns& wc, const ScanAvx512& sc, size_t win, size_t scanned,
                                    size_t low, ColumnRun& r) {
  auto bitsSet = [](uint64_t x) { return static_cast<size_t>(std::popcount(x)); };
  makeExact(wc, low, r);
  // The bytes dropped since the last line end, counted once at the end
  // rather than carried: the windows after the last line end are few (the
  // width is in reach within them).
  CountState st;
  size_t dropsSince = 0, since = 0;
  if (r.lfWin != ColumnRun::None) {
    const size_t lastLine = 64 - static_cast<size_t>(std::countl_zero(wc.lfBytes(r.lfWin)));
    st.used = r.lfWin * 64 + lastLine;
    dropsSince = bitsSet(wc.drop[r.lfWin] >> (lastLine & 63)) & (0 - size_t{lastLine < 64});
    since = r.lfWin + 1;
  }
  for (size_t k = since; k < win; ++k) dropsSince += bitsSet(wc.drop[k]);
  size_t lines = sc.lines;
  for (size_t k = win; k < scanned; ++k) lines -= bitsSet(wc.lf[k]);
  st.w = r.w, st.rec = r.w - r.col - dropsSince - 2, st.col = r.col, st.lines = static_cast<uint32_t>(lines);
  st.drops = sc.drops;
  return st;
}

KELP_AVX512 WindowsCounted countWindowsAvx512(const uint8_t* raw, size_t count, const LineSettings& s,
                                              bool escapes) {
  WindowColumns wc;
  const size_t windows = count > 64 ? (count - 1) / 64 : 0;  // with the byte after each
  ScanAvx512 sc;
  startScan(sc, raw, windows,
            byteKinds(Utf8Builder::latinFast(), Utf8Builder::cjkFast(), s.junkFilter, escapes),
            s.tabExpansion ? ~uint64_t{0} : 0);
  const unsigned tabInterval = std::clamp(s.tabInterval, 1u, 128u);
  if ((tabInterval & (tabInterval - 1)) != 0) {
    CountState st;
    const size_t taken = countBitsAvx512(raw, 0, windows, sc, wc);
    std::array<CountBits, BlockSize / 64> bits;
    for (size_t win = 0; win < taken; ++win) bits[win] = CountBits{wc.lfBytes(win), wc.tabBytes(win), wc.drop[win]};
    return resumeAt(raw, 64 * takeByTabs<BitsSetPopcnt>(bits.data(), taken, s, st), st);
  }
  const size_t low = tabInterval - 1, width = std::clamp(s.widthLimit, 1u, 2048u);
  ColumnRun r;
  size_t win = 0, scanned = 0;
  for (;;) {
    // Every window taken adds at least its 64 bytes to the line area.
    const size_t reach = (LineAreaLimit - std::min(r.w, LineAreaLimit)) / 64 + 1;
    const size_t upTo = std::min(windows, scanned + std::clamp<size_t>(reach, 4, 32));
    const size_t to = countBitsAvx512(raw, scanned, upTo, sc, wc);
    innerBlanks(wc, scanned, to, tabInterval);
    scanned = to;
    win = takeInColumns(wc, win, scanned, low, width, r);
    if (win < scanned || scanned < upTo || scanned == windows) break;
  }
  return resumeAt(raw, 64 * win, endInColumns(wc, sc, win, scanned, low, r));
}
#undef KELP_AVX512

const CountWindows countWindowsBest = [] {
  if (cpuHasAvx512Bw()) return countWindowsAvx512;
  return cpuHasAvx2() ? countWindowsAvx2 : countWindowsSse2;
}();

// The windows of the scan asked for (none for the portable one).
WindowsCounted countWindowsBy(LineBuilder::Scan how, const uint8_t* raw, size_t count, const LineSettings& s,
                              bool escapes) {
#if defined(__x86_64__)
  using Scan = LineBuilder::Scan;
  if (how == Scan::Best) return countWindowsBest(raw, count, s, escapes);
  if (how == Scan::Sse2) return countWindowsSse2(raw, count, s, escapes);
  if (how == Scan::Avx2 && LineBuilder::scanAvailable(how)) return countWindowsAvx2(raw, count, s, escapes);
#endif
  return WindowsCounted{};
}

// The rest of a block after the windows holds a colour escape's byte (ESC,
// or other): 64 bytes at a time, the last ones again if n is not a
// multiple.
bool escapeInSse2(const uint8_t* p, size_t n, uint8_t other) {
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i esc = _mm_set1_epi8(static_cast<char>(Esc)), oth = _mm_set1_epi8(static_cast<char>(other));
    auto marks = [&](size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return _mm_or_si128(_mm_cmpeq_epi8(v, esc), _mm_cmpeq_epi8(v, oth));
    };
    for (; i + 64 <= n; i += 64) {
      const __m128i m = _mm_or_si128(_mm_or_si128(marks(i), marks(i + 16)), _mm_or_si128(marks(i + 32), marks(i + 48)));
      if (_mm_movemask_epi8(m) != 0) return true;
    }
    for (; i + 16 <= n; i += 16)
      if (_mm_movemask_epi8(marks(i)) != 0) return true;
    return i < n && _mm_movemask_epi8(marks(n - 16)) != 0;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == Esc || p[i] == other) return true;
  return false;
}

#if defined(__x86_64__)
// The bytes of the 32 at p that are ESC or other.
__attribute__((target("avx2"))) inline __m256i escapeMarks(const uint8_t* p, __m256i esc, __m256i other) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_or_si256(_mm256_cmpeq_epi8(v, esc), _mm256_cmpeq_epi8(v, other));
}

__attribute__((target("avx2"))) bool escapeInAvx2(const uint8_t* p, size_t n, uint8_t other) {
  if (n < 32) return escapeInSse2(p, n, other);
  const __m256i esc = _mm256_set1_epi8(static_cast<char>(Esc)), oth = _mm256_set1_epi8(static_cast<char>(other));
  size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    const __m256i m = _mm256_or_si256(_mm256_or_si256(escapeMarks(p + i, esc, oth), escapeMarks(p + i + 32, esc, oth)),
                                      _mm256_or_si256(escapeMarks(p + i + 64, esc, oth), escapeMarks(p + i + 96, esc, oth)));
    if (!_mm256_testz_si256(m, m)) return true;
  }
  for (; i + 32 <= n; i += 32)
    if (_mm256_movemask_epi8(escapeMarks(p + i, esc, oth)) != 0) return true;
  return i < n && _mm256_movemask_epi8(escapeMarks(p + n - 32, esc, oth)) != 0;
}

bool (*const escapeIn)(const uint8_t*, size_t, uint8_t) = [] {
  return cpuHasAvx2() ? escapeInAvx2 : escapeInSse2;
}();
#else
bool (*const escapeIn)(const uint8_t*, size_t, uint8_t) = escapeInSse2;
#endif

}  // namespace

bool plainAscii(const uint8_t* raw, size_t count) {
  size_t i = 0;
#if defined(__x86_64__)
  if (!plainPieces(raw, count / 128)) return false;
  i = count / 128 * 128;
#endif
  for (; i < count; ++i)
    if (raw[i] >= 0x80) return false;
  return true;
}

BuildResult buildUtf8Lines(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area,
                           uint32_t stopAfter) {
  return Utf8Builder(raw, count, s, area, stopAfter).run();
}

BuildResult buildUtf8Lines(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area,
                           const Utf8Resume& from) {
  return Utf8Builder(raw, count, s, area, UINT32_MAX).run(from);
}

namespace {

// The rest of the count from where the windows stopped; bsLooked: the rest
// is known to hold no BS.
BuildResult countFrom(const uint8_t* raw, size_t count, const LineSettings& s, const Utf8Builder::Resume& at,
                      bool bsLooked = false) {
  static thread_local std::vector<uint8_t> area(LineAreaCapacity);
  // An erasing BS looks back at the bytes of its line in the area: with
  // one in the block, every byte goes there. (The windows stop at one.)
  if (s.junkFilter && !bsLooked && std::memchr(raw + at.i, BS, count - at.i) != nullptr)
    return Utf8Builder(raw, count, s, area.data(), UINT32_MAX, true).run();
  return Utf8Builder(raw, count, s, area.data(), UINT32_MAX, false).run(at);
}

}  // namespace

BuildResult countUtf8Lines(const uint8_t* raw, size_t count, const LineSettings& s, LineBuilder::Scan how) {
  return countFrom(raw, count, s, countWindowsBy(how, raw, count, s, false).at);
}

Utf8Block countUtf8Block(const uint8_t* raw, size_t count, const LineSettings& s, LineBuilder::Scan how,
                         BuildResult& counted) {
  const bool escapes = s.coloursApply();
  const WindowsCounted w = countWindowsBy(how, raw, count, s, escapes);
  // The windows stop at an escape: it is then in the rest. (Overstrike's BS
  // is one where the junk filter is on.)
  const uint8_t* const rest = raw + w.at.i;
  const size_t left = count - w.at.i;
  if (escapes && escapeIn(rest, left, s.junkFilter ? BS : Esc)) return Utf8Block::Colours;
  if (!w.high && plainAscii(rest, left)) return Utf8Block::Ascii;
  counted = countFrom(raw, count, s, w.at, escapes && s.junkFilter);
  return Utf8Block::Counted;
}

}  // namespace kelp
