#include "file/line_builder.h"

#include "file/colour_lines.h"
#include "file/line_record.h"
#include "file/tab_blanks.h"
#include "file/utf8_lines.h"
#include "platform/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kelp {

namespace {

using namespace line_record;

constexpr size_t HexBytesPerLine = 16;
constexpr size_t HexOffsetDigits = 6;  // at the least

// n copies of a byte, eight at a time while room allows (the surplus lies
// past the text and is overwritten later).
void putFill(uint8_t* out, size_t n, uint8_t fill, size_t room) {
  const uint64_t pattern = fill * 0x0101010101010101u;
  size_t k = 0;
  for (; k < n && k + 8 <= room; k += 8) std::memcpy(out + k, &pattern, 8);
  for (; k < n; ++k) out[k] = fill;
}

// ---------------------------------------------------------------------------
// Per-character method

// What a byte means once the * mapping has been applied.
enum class Kind : uint8_t { Plain, Tab, Backspace, Cr, Lf };  // the order matters

struct ByteTable {
  std::array<uint8_t, 256> value{};  // the byte after the * mapping
  std::array<Kind, 256> kind{};
  bool junk = false;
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
  t.junk = junk;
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

// Eight bytes of text at a time: the bytes from 0x08 to 0x0F, the only ones
// that can need more than copying when the * setting is off. The lowest
// marked byte is the first such byte.
uint64_t controlCandidates(uint64_t word) {
  constexpr uint64_t High5 = 0xF8F8F8F8F8F8F8F8u;
  constexpr uint64_t Eights = 0x0808080808080808u;
  constexpr uint64_t Ones = 0x0101010101010101u;
  constexpr uint64_t Tops = 0x8080808080808080u;
  if constexpr (std::endian::native == std::endian::big) {
    uint64_t r = 0;
    for (int k = 0; k < 8; ++k, word >>= 8) r = (r << 8) | (word & 0xFF);
    word = r;
  }
  const uint64_t y = (word & High5) ^ Eights;  // a zero byte where 0x08-0x0F
  return (y - Ones) & ~y & Tops;
}

// The word without its first n bytes (n below 8), in memory order.
uint64_t dropBytes(uint64_t word, size_t n) {
  if constexpr (std::endian::native == std::endian::big) return word << (8 * n);
  return word >> (8 * n);
}

void putWord(uint8_t* out, uint64_t word) { std::memcpy(out, &word, sizeof word); }

// a where the mask is all ones, b where it is zero.
size_t pick(size_t mask, size_t a, size_t b) { return b ^ ((a ^ b) & mask); }

// The next multiple of the interval strictly above the column; the usual
// powers of two avoid a division.
size_t tabStopAfter(size_t column, unsigned t) {
  if ((t & (t - 1)) == 0) return (column | (t - 1)) + 1;
  const auto c = static_cast<unsigned>(column);
  return (c / t + 1) * t;
}

// Builds the records of one block. The column is always the text written
// since the record's length word, so it is never kept apart.
class CharBuilder {
 public:
  CharBuilder(const uint8_t* raw, size_t count, const LineSettings& s, uint8_t* area)
      : raw_(raw), count_(count), table_(tableFor(s)), star_(s.starFilter),
        tabInterval_(std::clamp(s.tabInterval, 1u, 128u)),
        width_(std::clamp(s.widthLimit, 1u, 2048u)), wordRoom_(16 + 8 * tabInterval_),
        area_(area) {}

  // Build no more than n lines (to learn where the next one starts).
  void stopAfter(uint32_t n) { stopAfter_ = n; }

  // UTF-8 text: the block is the classic builder's while it is plain ASCII
  // (handOverOrGoOn); where it is not, handedOver() says from where on the
  // UTF-8 builder takes it.
  void handOverAtHighBytes() { handOver_ = true; }
  bool handedOver(Utf8Resume& at) const {
    if (handAt_ == SIZE_MAX) return false;
    at = Utf8Resume{handAt_, w_, recordStart_, used_, static_cast<unsigned>(column()), lines_, lineJustEnded_};
    return true;
  }

  BuildResult run() {
    putLength(area_, 0);
    size_t i = 0;
    while (i < count_ && !stopped_) {
      i = fillLine(i);
      if (stopped_) break;
      if (w_ == textEnd()) reachLimit(i);
      else if (i < count_) i = lineControl(i);
    }
    // Data run out: a short block's last line ends with the file.
    if (!stopped_ && !lineJustEnded_ && count_ < BlockSize) endLine(count_);
    return BuildResult{lines_, static_cast<uint32_t>(used_), BuildMethod::PerCharacter};
  }

 private:
  size_t column() const { return w_ - recordStart_ - 2; }

  // The line in progress stops at the width limit or at the area's limit.
  size_t textEnd() const { return std::min<size_t>(recordStart_ + 2 + width_, LineAreaLimit); }

  // The width ends the line before the area's limit stops the building.
  void reachLimit(size_t next) {
    if (column() >= width_) endLine(next);
    else stopped_ = true;
  }

  // Copies plain bytes and expands TABs from raw[i] on, up to a CR, LF or
  // erasing BS, the data's end or textEnd(); returns the index reached.
  size_t fillLine(size_t i) {
    if (!star_) {
      i = fillChunks(i);
      if (handOver_ && !stopped_) {
        i = handOverOrGoOn(i);
        if (stopped_) return i;
      }
      i = fillWords(i);
    }
    return stopped_ ? i : fillBytes(i);
  }

  // In UTF-8 text the windows leave at the first byte from 0x80 up, or for
  // the rest of the line's work: the block is then plain ASCII, built on by
  // the classic rules, or the UTF-8 builder takes it over from raw[i] (the
  // text before it built the same by both).
  size_t handOverOrGoOn(size_t i) {
    if (handAt_ == SIZE_MAX && plainAscii(raw_ + i, count_ - i)) {
      handOver_ = false;
      return i;
    }
    handAt_ = i;
    stopped_ = true;
    return i;
  }

  // Sixty-four bytes at a time: the bytes from 0x08 to 0x0F among them are
  // found at once, and the plain bytes before each are copied sixty-four at
  // a time from the raw data (the surplus lies past the text and is
  // overwritten later). TABs and line ends (LF, CR LF) are taken without a
  // branch between them, since they alternate at random in ordinary text;
  // a BS or another CR stops it for lineControl. It keeps clear of the
  // data's last 127 bytes and of the line's limit by room for a copy and a
  // TAB's blanks, and leaves the rest to fillWords and fillBytes.
  size_t fillChunks(size_t i) {
#if defined(__SSE2__)
    const uint8_t* const raw = raw_;
    uint8_t* const area = area_;
    const Kind* const kind = table_.kind.data();
    // Kept in locals: the stores into the line area could alias members.
    const size_t count = count_;
    const unsigned tabInterval = tabInterval_;
    const size_t room = 80 + tabInterval;
    const size_t width = width_;
    const uint32_t stopAfter = stopAfter_;
    size_t used = used_;
    uint32_t lines = lines_;
    size_t w = w_;
    size_t rec = recordStart_;
    size_t end = textEnd();
    const size_t startW = w;
    const uint32_t startLines = lines;
    const __m128i high5 = _mm_set1_epi8(static_cast<char>(0xF8));
    const __m128i eights = _mm_set1_epi8(0x08);
    const __m128i blanks = _mm_set1_epi8(' ');
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto marks = [&](const uint8_t* p) {
      return static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(load(p), high5), eights)));
    };
    auto highBytes = [&](const uint8_t* p) {
      return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(load(p), load(p + 16)),
                                            _mm_or_si128(load(p + 32), load(p + 48)))) != 0;
    };
    auto copy64 = [&](size_t from) {
      const __m128i a = load(raw + from), b = load(raw + from + 16), c = load(raw + from + 32),
                    d = load(raw + from + 48);
      auto* out = reinterpret_cast<__m128i*>(area + w);
      _mm_storeu_si128(out, a);
      _mm_storeu_si128(out + 1, b);
      _mm_storeu_si128(out + 2, c);
      _mm_storeu_si128(out + 3, d);
    };
    const bool handOver = handOver_;
    bool leave = false;
    while (!leave && count - i >= 128 && w + room <= end) {
      const size_t c = i;  // the window's first byte; i is the next byte to place
      if (handOver && highBytes(raw + c)) {
        handAt_ = c;
        break;
      }
      uint64_t m = marks(raw + c) | marks(raw + c + 16) << 16 | marks(raw + c + 32) << 32 |
                   marks(raw + c + 48) << 48;
      for (; m != 0; m &= m - 1) {
        const size_t at = c + static_cast<size_t>(std::countr_zero(m));
        const Kind k = kind[raw[at]];
        const bool crlf = k == Kind::Cr && raw[at + 1] == LF;
        const bool lineEnd = k == Kind::Lf || crlf;
        if (k != Kind::Tab && !lineEnd) {
          if (k == Kind::Plain) continue;  // copied with the next piece
          leave = true;                    // a BS or a lone CR
          break;
        }
        copy64(i);
        w += at - i;
        // Both at once: a line end's length words, and blanks after them
        // (past the text); a TAB's blanks over the same words at w.
        const size_t col = w - rec - 2;
        const size_t n = nextTabStop(col, tabInterval) - col;
        putLength(area + (lineEnd ? rec : w), col);
        putLength(area + w, 0);
        const size_t blanksAt = w + 2 * lineEnd;
        if (tabInterval <= 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(area + blanksAt), blanks);
        else putFill(area + blanksAt, n, ' ', LineAreaSize - blanksAt);
        i = at + 1 + crlf;
        m &= ~(uint64_t{crlf} << ((at + 1 - c) & 63));  // the LF of a CR LF is taken
        // Selected by masks: a branch on lineEnd would be mispredicted.
        const size_t ends = 0 - size_t{lineEnd};  // all ones at a line end
        lines += lineEnd;
        rec = pick(ends, w, rec);
        w += pick(ends, 2, n);
        used = pick(ends, i, used);
        end = std::min<size_t>(rec + 2 + width, LineAreaLimit);
        if (w >= LineAreaLimit || lines == stopAfter) {
          stopped_ = true;
          leave = true;
          break;
        }
        if (w + room > end) {
          leave = true;
          break;
        }
      }
      if (!leave && i < c + 64) {  // the window's last piece
        copy64(i);
        w += c + 64 - i;
        i = c + 64;
      }
    }
    w_ = w;
    recordStart_ = rec;
    used_ = used;
    lines_ = lines;
    // Every line end puts w just past the new record's length word.
    lineJustEnded_ = lines != startLines ? w == rec + 2 : lineJustEnded_ && w == startW;
#endif
    return i;
  }

  // Eight bytes at a time while a word cannot reach the line's limit even
  // if all its bytes were TABs; LF and CR LF end lines here too. The
  // rest is left to fillBytes and lineControl. The loads do not wait for
  // the TABs before them, only the stores do.
  size_t fillWords(size_t i) {
    const uint8_t* const raw = raw_;
    uint8_t* const area = area_;
    const Kind* const kind = table_.kind.data();
    // Kept in locals: the stores into the line area could alias members.
    const size_t count = count_;
    const size_t wordRoom = wordRoom_;
    const unsigned tabInterval = tabInterval_;
    const size_t width = width_;
    size_t used = used_;
    uint32_t lines = lines_;
    size_t w = w_;
    size_t rec = recordStart_;
    size_t end = textEnd();
    bool ended = lineJustEnded_;
    while (count - i >= 8) {
#if defined(__SSE2__)
      // Sixteen plain bytes at once: the common case inside a line.
      if (count - i >= 16 && end - w >= 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
        const __m128i marks =
            _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF8))), _mm_set1_epi8(0x08));
        if (_mm_movemask_epi8(marks) == 0) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(area + w), v);
          w += 16;
          i += 16;
          ended = false;
          continue;
        }
      }
#endif
      uint64_t word;
      std::memcpy(&word, raw + i, sizeof word);
      uint64_t hit = controlCandidates(word);
      size_t need = 16;
      if (hit != 0) need = wordRoom;
      if (end - w < need) break;
      // Each store puts eight bytes at w; those past the text so far lie
      // below the limit and are overwritten before w passes them.
      size_t from = 0;  // bytes of the word already placed
      size_t next = i + 8;
      bool leave = false;  // a control for lineControl
      for (; hit != 0; hit &= hit - 1) {
        const size_t at = static_cast<size_t>(std::countr_zero(hit)) / 8;
        putWord(area + w, dropBytes(word, from));
        w += at - from;
        ended = ended && at == from;
        const uint8_t b = raw[i + at];
        const Kind k = kind[b];
        if (k == Kind::Tab) {
          const size_t col = w - rec - 2;
          const size_t n = nextTabStop(col, tabInterval) - col;
          putFill(area + w, n, ' ', LineAreaSize - w);
          w += n;
          ended = false;
        } else if (k == Kind::Plain) {
          area[w++] = b;
          ended = false;
        } else {
          size_t after = i + at + 1;  // past the line end
          if (k == Kind::Cr && after < count && raw[after] == LF) {
            ++after;
          } else if (k != Kind::Lf) {
            next = i + at;
            leave = true;
            break;
          }
          putLength(area + rec, w - rec - 2);
          ++lines;
          rec = w;
          putLength(area + w, 0);
          w += 2;
          used = after;
          ended = true;
          next = after;
          if (w >= LineAreaLimit || lines == stopAfter_) stopped_ = true;
          end = std::min<size_t>(rec + 2 + width, LineAreaLimit);
          break;
        }
        from = at + 1;
      }
      if (hit == 0 && from < 8) {
        putWord(area + w, dropBytes(word, from));
        w += 8 - from;
        ended = false;
      }
      i = next;
      if (leave || stopped_) break;
    }
    w_ = w;
    recordStart_ = rec;
    used_ = used;
    lines_ = lines;
    lineJustEnded_ = ended;
    return i;
  }

  // The same one byte at a time, watching textEnd().
  size_t fillBytes(size_t i) {
    const Kind* const kind = table_.kind.data();
    const uint8_t* const value = table_.value.data();
    const size_t end = textEnd();
    const size_t textStart = recordStart_ + 2;
    size_t w = w_;
    while (i < count_ && w < end) {
      const uint8_t b = raw_[i];
      const Kind k = kind[b];
      if (k > Kind::Tab) break;
      const size_t col = w - textStart;
      const bool tab = k == Kind::Tab;
      // The blanks that do not fit before the width limit are dropped.
      const size_t n = std::min((tab ? nextTabStop(col, tabInterval_) : col + 1) - col, end - w);
      putFill(area_ + w, n, tab ? ' ' : value[b], LineAreaSize - w);
      w += n;
      ++i;
      lineJustEnded_ = false;
    }
    w_ = w;
    return i;
  }

  static size_t nextTabStop(size_t column, unsigned t) { return tabStopAfter(column, t); }

  // raw[i] is a CR, an LF or a BS under the junk filter.
  size_t lineControl(size_t i) {
    const Kind k = table_.kind[raw_[i]];
    if (k == Kind::Cr) return carriageReturn(i);
    if (k == Kind::Lf) {
      endLine(i + 1);
      return i + 1;
    }
    return backspace(i);
  }

  size_t backspace(size_t i) {
    if (column() == 0 || i + 1 == count_) {  // kept as a character
      area_[w_++] = BS;
      lineJustEnded_ = false;
      if (w_ == textEnd()) reachLimit(i + 1);
    } else {
      --w_;
    }
    return i + 1;
  }

  size_t carriageReturn(size_t i) {
    if (i + 1 == count_) {  // the block's last byte is dropped
      lineJustEnded_ = false;
      return i + 1;
    }
    const uint8_t next = table_.value[raw_[i + 1]];
    if (next == LF) {  // dropped, and the LF ends the line
      endLine(i + 2);
      return i + 2;
    }
    if (next == FF) {  // dropped; the FF is a character
      lineJustEnded_ = false;
      return i + 1;
    }
    if (next != CR && !table_.junk) {
      // Without the junk filter a lone CR throws the text so far away and
      // the text after it starts the following line.
      w_ = recordStart_ + 2;
    }
    endLine(i + 1);
    return i + 1;
  }

  void endLine(size_t usedUpTo) {
    putLength(area_ + recordStart_, column());
    ++lines_;
    recordStart_ = w_;
    putLength(area_ + w_, 0);
    w_ += 2;
    used_ = usedUpTo;
    lineJustEnded_ = true;
    if (w_ >= LineAreaLimit || lines_ == stopAfter_) stopped_ = true;
  }

  const uint8_t* raw_;
  size_t count_;
  const ByteTable& table_;
  bool star_;
  unsigned tabInterval_;
  unsigned width_;
  size_t wordRoom_;  // the most a word can add, with room for the stores past it
  uint8_t* area_;
  size_t recordStart_ = 0;  // length word of the line in progress
  size_t w_ = 2;            // next byte of text
  size_t used_ = 0;
  uint32_t lines_ = 0;
  uint32_t stopAfter_ = UINT32_MAX;
  bool lineJustEnded_ = true;
  bool stopped_ = false;
  bool handOver_ = false;
  size_t handAt_ = SIZE_MAX;
};

// ---------------------------------------------------------------------------
// Counting lines without records

// The bytes a count looks at, a bit for each byte of a 64-byte window: LF,
// TABs that are expanded, and the other bytes from 0x08 to 0x0F (CR, BS,
// FF and the rest, which may need care); with the * setting bit 7 is
// cleared first. Every other byte takes one column.
struct WindowBits {
  uint64_t lf, tab, other;
  uint32_t lfs, tabs;  // how many of each
};

struct CareBytes {
  uint8_t keep;   // the bits of a byte that decide its kind
  uint64_t tabs;  // all ones when TABs are expanded
};

CareBytes careBytesFor(const LineSettings& s) {
  return CareBytes{static_cast<uint8_t>(s.starFilter ? 0x7F : 0xFF), s.tabExpansion ? ~uint64_t{0} : 0};
}

// The three masks from bytes 0x08 to 0x0F, LFs and TABs among them.
void putBits(WindowBits& b, uint64_t controls, uint64_t lf, uint64_t tab, const CareBytes& cb) {
  b.lf = lf;
  b.tab = tab & cb.tabs;
  b.other = controls & ~(lf | tab);
  b.lfs = static_cast<uint32_t>(std::popcount(b.lf));
  b.tabs = static_cast<uint32_t>(std::popcount(b.tab));
}

// A block's first windows 64-byte windows marked at once.
using CareScan = void (*)(const uint8_t* p, size_t windows, const CareBytes& cb, WindowBits* bits);

void careBitsPortable(const uint8_t* p, size_t windows, const CareBytes& cb, WindowBits* bits) {
  for (size_t w = 0; w < windows; ++w, p += 64) {
    uint64_t controls = 0, lf = 0, tab = 0;
    for (unsigned k = 0; k < 64; ++k) {
      const uint8_t v = p[k] & cb.keep;
      controls |= uint64_t{(v & 0xF8) == 0x08} << k;
      lf |= uint64_t{v == LF} << k;
      tab |= uint64_t{v == TAB} << k;
    }
    putBits(bits[w], controls, lf, tab, cb);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) uint64_t maskAvx2(__m256i v) {
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(v))};
}

void careBitsSse2(const uint8_t* p, size_t windows, const CareBytes& cb, WindowBits* bits) {
  const __m128i keep = _mm_set1_epi8(static_cast<char>(cb.keep));
  const __m128i high5 = _mm_set1_epi8(static_cast<char>(0xF8)), eights = _mm_set1_epi8(0x08);
  const __m128i lf = _mm_set1_epi8(LF), tab = _mm_set1_epi8(TAB);
  auto mask = [](__m128i v) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(v))}; };
  for (size_t w = 0; w < windows; ++w, p += 64) {
    uint64_t controls = 0, lfs = 0, tabs = 0;
    for (unsigned k = 0; k < 64; k += 16) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), keep);
      controls |= mask(_mm_cmpeq_epi8(_mm_and_si128(v, high5), eights)) << k;
      lfs |= mask(_mm_cmpeq_epi8(v, lf)) << k;
      tabs |= mask(_mm_cmpeq_epi8(v, tab)) << k;
    }
    putBits(bits[w], controls, lfs, tabs, cb);
  }
}

// Every processor with AVX2 counts bits in one instruction too.
__attribute__((target("avx2,popcnt"))) void careBitsAvx2(const uint8_t* p, size_t windows, const CareBytes& cb,
                                                          WindowBits* bits) {
  const __m256i keep = _mm256_set1_epi8(static_cast<char>(cb.keep));
  const __m256i high5 = _mm256_set1_epi8(static_cast<char>(0xF8)), eights = _mm256_set1_epi8(0x08);
  const __m256i lf = _mm256_set1_epi8(LF), tab = _mm256_set1_epi8(TAB);
  for (size_t w = 0; w < windows; ++w, p += 64) {
    uint64_t controls = 0, lfs = 0, tabs = 0;
    for (unsigned k = 0; k < 64; k += 32) {
      const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k)), keep);
      controls |= maskAvx2(_mm256_cmpeq_epi8(_mm256_and_si256(v, high5), eights)) << k;
      lfs |= maskAvx2(_mm256_cmpeq_epi8(v, lf)) << k;
      tabs |= maskAvx2(_mm256_cmpeq_epi8(v, tab)) << k;
    }
    WindowBits& b = bits[w];
    b.lf = lfs;
    b.tab = tabs & cb.tabs;
    b.other = controls & ~(lfs | tabs);
    b.lfs = static_cast<uint32_t>(std::popcount(b.lf));
    b.tabs = static_cast<uint32_t>(std::popcount(b.tab));
  }
}
#endif

bool hasAvx2() {
  return cpuHasAvx2();
}

CareScan careScan(LineBuilder::Scan how) {
  static const bool avx2 = hasAvx2();
  switch (how) {
    case LineBuilder::Scan::Portable: return careBitsPortable;
#if defined(__x86_64__)
    case LineBuilder::Scan::Sse2: return careBitsSse2;
    case LineBuilder::Scan::Avx2:
    case LineBuilder::Scan::Best: return avx2 ? careBitsAvx2 : careBitsSse2;
#else
    default: break;
#endif
  }
  return careBitsPortable;
}

// A window of line ends and TABs, neither limit in reach: the blanks its
// TABs add beyond their own byte, and the column at its end. col is the
// column at its start; with a tab interval of a power of two, stopFrom is
// where, counted from the window's first byte (modulo the interval), the
// column last stood at a tab stop.
struct WindowTaken {
  size_t blanks = 0;
  size_t column = 0;
};

[[gnu::always_inline]] inline WindowTaken takeWindow(const WindowBits& b, size_t col, size_t stopFrom,
                                                     unsigned tabInterval) {
  WindowTaken t;
  // The line the window ends in starts at byte lastLine (0: before it).
  const size_t lastLine = b.lf == 0 ? 0 : 64 - static_cast<size_t>(std::countl_zero(b.lf));
  size_t lastBlanks = 0;  // of the TABs on that line
  if ((tabInterval & (tabInterval - 1)) == 0) {
    // A TAB ends at a tab stop, so a TAB's blanks depend only on the bytes
    // since the TAB or line end before it, or since the window's own tab
    // stop: no TAB waits for the one before, nor for the window before.
    const uint64_t events = b.lf | b.tab;
    const size_t low = tabInterval - 1;
    auto take = [&](uint64_t m) {
      const auto at = static_cast<size_t>(std::countr_zero(m)) & 63;
      const uint64_t before = events & ((uint64_t{1} << at) - 1);
      const size_t c = at - (before == 0 ? stopFrom : 64 - static_cast<size_t>(std::countl_zero(before)));
      // Nothing for no TAB (m empty): a branch on how many there are
      // would be mispredicted.
      const size_t blanks = (low - (c & low)) & (0 - size_t{m != 0});
      t.blanks += blanks;
      lastBlanks += blanks & (0 - size_t{at >= lastLine});
    };
    uint64_t m = b.tab;
    for (int k = 0; k < 2; ++k, m &= m - 1) take(m);
    for (; m != 0; m &= m - 1) take(m);
    t.column = (b.lf == 0 ? col : 0) + (64 - lastLine) + lastBlanks;
    return t;
  }
  // The column at byte from is base.
  size_t from = 0, base = col;
  for (uint64_t m = b.tab; m != 0; m &= m - 1) {
    const auto at = static_cast<size_t>(std::countr_zero(m));
    const uint64_t before = b.lf & ((uint64_t{1} << at) - 1);
    const size_t lineStart = before == 0 ? 0 : 64 - static_cast<size_t>(std::countl_zero(before));
    if (lineStart > from) from = lineStart, base = 0;
    const size_t c = base + (at - from);
    const size_t n = tabStopAfter(c, tabInterval) - c;
    t.blanks += n - 1;
    from = at + 1;
    base = c + n;
  }
  if (lastLine > from) from = lastLine, base = 0;
  t.column = base + (64 - from);
  return t;
}

// The count's state: the line area's fill, the length word of the line in
// progress, the used bytes, the lines, whether a line has just ended.
struct CountState {
  size_t w, rec, used;
  uint32_t lines;
  bool ended;
};

// Windows from win on taken at once while they hold only line ends and TABs
// and neither limit is in reach; the first window not taken. inner, where
// it is given (a tab interval of a power of two), holds each window's
// blanks of the TABs after an LF or TAB of their own window (tabBlanksAvx2).
using WindowRun = size_t (*)(const WindowBits* bits, const uint64_t* inner, size_t win, size_t windows,
                             size_t width, unsigned tabInterval, CountState& st);

[[gnu::always_inline]] inline size_t takeWindows(const WindowBits* bits, size_t win, size_t windows,
                                                 size_t width, unsigned tabInterval, CountState& st) {
  size_t w = st.w, rec = st.rec, used = st.used;
  uint32_t lines = st.lines;
  bool ended = st.ended;
  // Where the column last stood at a tab stop, as a byte of the block
  // (modulo a tab interval of a power of two; unused for others).
  size_t stopAt = win * 64 - ((w - rec - 2) & (tabInterval - 1));
  for (; win < windows; ++win) {
    const WindowBits& b = bits[win];
    // Even TABs of the most blanks keep the line below the width and the
    // area below its limit.
    const size_t lfs = b.lfs;
    const size_t most = 64 + size_t{b.tabs} * (tabInterval - 1);
    const size_t col = w - rec - 2;
    if (b.other != 0 || col + most >= width || w + most + lfs >= LineAreaLimit) break;
    const WindowTaken t = takeWindow(b, col, stopAt - win * 64, tabInterval);
    const uint64_t events = b.lf | b.tab;
    if (events != 0) stopAt = win * 64 + 64 - static_cast<size_t>(std::countl_zero(events));
    w += 64 + lfs + t.blanks;
    rec = w - t.column - 2;
    lines += static_cast<uint32_t>(lfs);
    if (b.lf != 0) used = win * 64 + 64 - static_cast<size_t>(std::countl_zero(b.lf));
    ended = (b.lf >> 63) != 0;
  }
  st = CountState{w, rec, used, lines, ended};
  return win;
}

// The same for a tab interval of a power of two, the usual one: a TAB's
// blanks come from its distance to the TAB or line end before it, or to
// where the column last stood at a tab stop (windowTabBlanks). The column
// is carried as an upper bound, over by the blanks of the TABs before the
// last line end of the last window with one, and made exact only where the
// width is in reach and when the run stops: the split of a window's blanks
// at its last line end costs more than the rare correction.
template <bool HasInner>
[[gnu::always_inline]] inline size_t takeWindowsToStops(const WindowBits* bits, const uint64_t* inner, size_t win,
                                                        size_t windows, size_t width, unsigned tabInterval,
                                                        CountState& st) {
  const size_t first = win;
  size_t w = st.w, col = st.w - st.rec - 2;
  uint32_t lines = st.lines;
  const size_t low = tabInterval - 1;
  // Where, counted from the window's first byte, the column last stood at a
  // tab stop (modulo the interval: at or before it).
  size_t stopFrom = 0 - (col & low);
  // The last window with an LF, and its stopFrom; col is over for it until
  // made exact.
  constexpr size_t None = SIZE_MAX;
  size_t lfWin = None, lfStopFrom = 0;
  bool exact = true;
  auto makeExact = [&] {
    if (exact) return;
    const WindowBits& b = bits[lfWin];
    const size_t lastLine = 64 - static_cast<size_t>(std::countl_zero(b.lf));
    const uint64_t below = (uint64_t{1} << (lastLine - 1)) - 1;  // before the last LF
    col -= windowTabBlanks(b.tab & below, b.lf | b.tab, low, lfStopFrom);
    exact = true;
  };
  for (; win < windows; ++win) {
    const WindowBits& b = bits[win];
    const size_t lfs = b.lfs;
    const size_t most = 64 + size_t{b.tabs} * low;
    if (b.other != 0 || w + most + lfs >= LineAreaLimit) break;
    if (col + most >= width) {
      makeExact();
      if (col + most >= width) break;
    }
    const uint64_t events = b.lf | b.tab;
    const size_t lastLine = 64 - static_cast<size_t>(std::countl_zero(b.lf));  // 0 for none
    size_t blanks;
    if constexpr (HasInner) {
      // The TAB before every other event of the window, when it is the
      // first, from the tab stop before the window.
      const auto at = static_cast<size_t>(std::countr_zero(events)) & 63;
      blanks = inner[win] + ((stopFrom - at - 1) & low & (0 - ((b.tab >> at) & 1)));
    } else {
      blanks = windowTabBlanks(b.tab, events, low, stopFrom);
    }
    w += 64 + lfs + blanks;
    // Selected by masks: whether a window holds an LF is a branch that
    // ordinary text would mispredict.
    col = (b.lf == 0 ? col : 0) + (64 - lastLine) + blanks;
    exact = exact && b.lf == 0;
    lfWin = b.lf == 0 ? lfWin : win;
    lfStopFrom = b.lf == 0 ? lfStopFrom : stopFrom;
    lines += static_cast<uint32_t>(lfs);
    stopFrom = (events == 0 ? stopFrom : 64 - static_cast<size_t>(std::countl_zero(events))) - 64;
  }
  makeExact();
  // The used bytes end with the last LF, and a line has just ended if the
  // last window's last byte is one.
  size_t used = st.used;
  if (lfWin != None) used = lfWin * 64 + 64 - static_cast<size_t>(std::countl_zero(bits[lfWin].lf));
  const bool ended = win > first ? (bits[win - 1].lf >> 63) != 0 : st.ended;
  st = CountState{w, w - col - 2, used, lines, ended};
  return win;
}

size_t takeWindowsPortable(const WindowBits* bits, const uint64_t*, size_t win, size_t windows, size_t width,
                           unsigned tabInterval, CountState& st) {
  if ((tabInterval & (tabInterval - 1)) == 0)
    return takeWindowsToStops<false>(bits, nullptr, win, windows, width, tabInterval, st);
  return takeWindows(bits, win, windows, width, tabInterval, st);
}

#if defined(__x86_64__)
// The same with the instructions that find and count bits in one step,
// which every processor with AVX2 has.
__attribute__((target("popcnt,bmi,bmi2,lzcnt"))) size_t takeWindowsBmi(const WindowBits* bits, const uint64_t* inner,
                                                                        size_t win, size_t windows, size_t width,
                                                                        unsigned tabInterval, CountState& st) {
  if ((tabInterval & (tabInterval - 1)) == 0) {
    if (inner != nullptr) return takeWindowsToStops<true>(bits, inner, win, windows, width, tabInterval, st);
    return takeWindowsToStops<false>(bits, nullptr, win, windows, width, tabInterval, st);
  }
  return takeWindows(bits, win, windows, width, tabInterval, st);
}

// Each window's blanks of the TABs with an LF or TAB before them in the
// window (tabBlanksAfterEvents4), four windows at a time.
__attribute__((target("avx2"))) void tabBlanksAvx2(const WindowBits* bits, size_t windows, unsigned tabInterval,
                                                   uint64_t* inner) {
  static_assert(sizeof(WindowBits) == 32 && offsetof(WindowBits, lf) == 0 && offsetof(WindowBits, tab) == 8);
  size_t win = 0;
  for (; win + 4 <= windows; win += 4) {
    // The LF and TAB masks of four windows, one a lane.
    const auto* p = reinterpret_cast<const __m256i*>(bits + win);
    const __m256i r0 = _mm256_loadu_si256(p), r1 = _mm256_loadu_si256(p + 1);
    const __m256i r2 = _mm256_loadu_si256(p + 2), r3 = _mm256_loadu_si256(p + 3);
    const __m256i lo01 = _mm256_unpacklo_epi64(r0, r1), hi01 = _mm256_unpackhi_epi64(r0, r1);
    const __m256i lo23 = _mm256_unpacklo_epi64(r2, r3), hi23 = _mm256_unpackhi_epi64(r2, r3);
    const __m256i lf = _mm256_permute2x128_si256(lo01, lo23, 0x20);
    const __m256i tab = _mm256_permute2x128_si256(hi01, hi23, 0x20);
    const __m256i sum = tabBlanksAfterEvents4(tab, _mm256_or_si256(lf, tab), tabInterval);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(inner + win), sum);
  }
  const size_t low = tabInterval - 1;
  for (; win < windows; ++win) {
    const uint64_t events = bits[win].lf | bits[win].tab;
    inner[win] = windowTabBlanks(bits[win].tab & ~(events & (0 - events)), events, low, 0);
  }
}
#endif

bool hasBitInstructions() { return cpuHasAvx2AndBitInstructions(); }

// The window run and, for a tab interval of a power of two, what gives it
// each window's blanks beforehand.
using TabBlanks = void (*)(const WindowBits* bits, size_t windows, unsigned tabInterval, uint64_t* inner);

struct WindowKernels {
  WindowRun run;
  TabBlanks tabs;
};

WindowKernels windowKernels(LineBuilder::Scan how, unsigned tabInterval) {
  const bool stops = (tabInterval & (tabInterval - 1)) == 0;
#if defined(__x86_64__)
  static const bool bits = hasBitInstructions();
  if (bits && (how == LineBuilder::Scan::Best || how == LineBuilder::Scan::Avx2))
    return WindowKernels{takeWindowsBmi, stops ? tabBlanksAvx2 : nullptr};
#endif
  (void)how, (void)stops;
  return WindowKernels{takeWindowsPortable, nullptr};
}

// What the per-character method does to the line count, the used bytes and
// the line area's fill, byte for byte the same, with a run of one-column
// bytes taken at once wherever it meets neither the width limit nor the
// area's limit.
class LineCounter {
 public:
  LineCounter(const uint8_t* raw, size_t count, const LineSettings& s, CareScan scan, WindowKernels kernels)
      : raw_(raw), count_(count), table_(tableFor(s)), scan_(scan), kernels_(kernels), care_(careBytesFor(s)),
        tabInterval_(std::clamp(s.tabInterval, 1u, 128u)), width_(std::clamp(s.widthLimit, 1u, 2048u)) {}

  BuildResult run() {
    std::array<WindowBits, BlockSize / 64> bits;
    std::array<uint64_t, BlockSize / 64> innerBlanks;
    const bool tabs = kernels_.tabs != nullptr && care_.tabs != 0;
    const uint64_t* inner = tabs ? innerBlanks.data() : nullptr;
    const size_t windows = count_ / 64;
    // Windows are marked as far as the line area may reach, in steps: the
    // area usually fills some windows before the block's end, and every
    // window taken at once adds at least its 64 bytes.
    size_t marked = 0;
    auto mark = [&](size_t areaUsed) {
      const size_t reach = (LineAreaLimit - std::min<size_t>(areaUsed, LineAreaLimit)) / 64 + 1;
      const size_t upTo = std::min(windows, marked + std::clamp<size_t>(reach, 4, 32));
      scan_(raw_ + marked * 64, upTo - marked, care_, bits.data() + marked);
      if (tabs) kernels_.tabs(bits.data() + marked, upTo - marked, tabInterval_, innerBlanks.data() + marked);
      marked = upTo;
    };
    const Kind* const kind = table_.kind.data();
    const uint8_t* const raw = raw_;
    const size_t count = count_;
    const size_t width = width_;
    const unsigned tabInterval = tabInterval_;
    // The state in locals, kept in registers, and in the members for the
    // rest of the cases.
    size_t w = w_, rec = rec_, used = used_;
    uint32_t lines = lines_;
    bool ended = ended_;
    auto save = [&] { w_ = w, rec_ = rec, used_ = used, lines_ = lines, ended_ = ended; };
    auto load = [&] { w = w_, rec = rec_, used = used_, lines = lines_, ended = ended_; };
    size_t i = 0;  // the next byte not yet taken
    for (size_t win = 0; win < windows && !stop_; ++win) {
      if (win == marked) mark(w);
      if (i == win * 64 && bits[win].other == 0) {
        CountState st{w, rec, used, lines, ended};
        for (;;) {
          win = kernels_.run(bits.data(), inner, win, marked, width, tabInterval, st);
          if (win < marked || marked == windows) break;
          mark(st.w);
        }
        w = st.w, rec = st.rec, used = st.used, lines = st.lines, ended = st.ended;
        i = win * 64;
        if (win == windows) break;
      }
      // The window not taken at once: its bytes that need care one by one.
      const size_t c = win * 64;
      const WindowBits& b = bits[win];
      for (uint64_t m = b.lf | b.tab | b.other; m != 0; m &= m - 1) {
        const size_t at = c + static_cast<size_t>(std::countr_zero(m));
        if (at < i) continue;  // taken with the byte before it (CR LF)
        const Kind k = kind[raw[at]];
        if (k == Kind::Plain) continue;  // one column, with the run
        // The common case without a branch between its kinds, which follow
        // one another at random: the run up to raw[at], then a TAB, an LF
        // or a CR LF, none of them reaching the width or the area's limit.
        const size_t wAt = w + (at - i);
        const bool crlf = k == Kind::Cr && at + 1 < count && raw[at + 1] == LF;
        const bool lineEnd = k == Kind::Lf || crlf;
        const size_t tabs = 0 - size_t{k == Kind::Tab};  // all ones for a TAB
        const size_t col = wAt - rec - 2;
        const size_t n = (tabStopAfter(col, tabInterval) - col) & tabs;
        const size_t textEnd = std::min(rec + 2 + width, LineAreaLimit);
        if ((!lineEnd && tabs == 0) | (wAt + n >= textEnd)) {
          save();
          plainRun(i, at);
          if (!stop_) i = control(at, k);
          load();
          if (stop_) break;
          continue;
        }
        // Selected by masks: a branch on the kind would be mispredicted.
        const size_t ends = 0 - size_t{lineEnd};
        const size_t next = at + 1 + crlf;
        lines += lineEnd;
        rec = pick(ends, wAt, rec);
        w = wAt + pick(ends, 2, n);
        used = pick(ends, next, used);
        ended = lineEnd;
        i = next;
        if (w >= LineAreaLimit) {  // after a line end's length word
          stop_ = true;
          break;
        }
      }
      if (!stop_ && i < c + 64) {
        // The window's last run.
        const size_t n = c + 64 - i;
        if (w + n < std::min(rec + 2 + width, LineAreaLimit)) {
          w += n;
          ended = false;
        } else {
          save();
          plainRun(i, c + 64);
          load();
        }
        i = c + 64;
      }
    }
    save();
    // The last bytes of the block one at a time.
    while (i < count_ && !stop_) {
      const Kind k = table_.kind[raw_[i]];
      if (k == Kind::Plain) {
        plainRun(i, i + 1);
        ++i;
      } else {
        i = control(i, k);
      }
    }
    if (!stop_ && !ended_ && count_ < BlockSize) endLine(count_);
    return BuildResult{lines_, static_cast<uint32_t>(used_), BuildMethod::PerCharacter};
  }

 private:
  size_t column() const { return w_ - rec_ - 2; }

  // n one-column bytes, the last of them at next - 1; a line that reaches
  // the width ends after that byte, and what the area's limit stops stays.
  void store(size_t n, size_t next, bool lineMayGoOn) {
    while (n > 0 && !stop_) {
      const size_t t = std::min({n, width_ - column(), LineAreaLimit - w_});
      w_ += t;
      n -= t;
      ended_ = false;
      if (column() >= width_) {
        if (!lineMayGoOn) {  // a TAB's blanks end with its line
          endLine(next);
          return;
        }
        endLine(next - n);
      } else if (w_ >= LineAreaLimit) {
        stop_ = true;
      }
    }
  }

  void plainRun(size_t from, size_t to) {
    if (to <= from) return;
    const size_t n = to - from;
    if (w_ + n < std::min(rec_ + 2 + width_, LineAreaLimit)) {  // no limit reached
      w_ += n;
      ended_ = false;
      return;
    }
    store(n, to, true);
  }

  // raw[i] is a TAB, a BS, a CR or an LF; the next byte not yet taken.
  size_t control(size_t i, Kind k) {
    switch (k) {
      case Kind::Tab: {
        const size_t col = column();
        store(tabStopAfter(col, tabInterval_) - col, i + 1, false);
        return i + 1;
      }
      case Kind::Backspace:
        if (column() == 0 || i + 1 == count_) store(1, i + 1, true);  // kept as a character
        else --w_;
        return i + 1;
      case Kind::Lf:
        endLine(i + 1);
        return i + 1;
      case Kind::Cr: {
        if (i + 1 == count_) {  // the block's last byte is dropped
          ended_ = false;
          return i + 1;
        }
        const uint8_t next = table_.value[raw_[i + 1]];
        if (next == LF) {
          endLine(i + 2);
          return i + 2;
        }
        if (next == FF) {
          ended_ = false;
          return i + 1;
        }
        if (next != CR && !table_.junk) w_ = rec_ + 2;
        endLine(i + 1);
        return i + 1;
      }
      case Kind::Plain:
        break;
    }
    store(1, i + 1, true);
    return i + 1;
  }

  void endLine(size_t usedUpTo) {
    ++lines_;
    rec_ = w_;
    w_ += 2;
    used_ = usedUpTo;
    ended_ = true;
    if (w_ >= LineAreaLimit) stop_ = true;
  }

  const uint8_t* raw_;
  size_t count_;
  const ByteTable& table_;
  CareScan scan_;
  WindowKernels kernels_;
  CareBytes care_;
  unsigned tabInterval_;
  size_t width_;
  size_t rec_ = 0;
  size_t w_ = 2;
  size_t used_ = 0;
  uint32_t lines_ = 0;
  bool ended_ = true;
  bool stop_ = false;
};

BuildResult countCopying(const uint8_t* raw, size_t count) {
  size_t start = 0;
  uint32_t lines = 0;
  for (;;) {
    const void* hit = std::memchr(raw + start, CR, count - start);
    if (hit == nullptr) break;
    const size_t cr = static_cast<size_t>(static_cast<const uint8_t*>(hit) - raw);
    if (cr + 1 >= count) break;
    start = cr + 2;
    ++lines;
  }
  if (lines == 0) return BuildResult{1, static_cast<uint32_t>(count), BuildMethod::Copying};
  return BuildResult{lines, static_cast<uint32_t>(start), BuildMethod::Copying};
}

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

// "XX " and a blank per byte, stored four bytes at a time; each store's
// blank is overwritten by the next one, the last lands on column 57.
constexpr std::array<std::array<uint8_t, 4>, 256> makeHexQuads() {
  std::array<std::array<uint8_t, 4>, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    t[i] = {static_cast<uint8_t>(HexDigits[i >> 4]), static_cast<uint8_t>(HexDigits[i & 15]),
            ' ', ' '};
  }
  return t;
}

constexpr auto HexQuads = makeHexQuads();

// The digits an offset is shown with: six, and more once it needs them.
size_t offsetDigits(uint64_t offset) {
  size_t d = HexOffsetDigits;
  while (d < 16 && (offset >> (4 * d)) != 0) ++d;
  return d;
}

// The offset and two blanks; the number of bytes written.
size_t putOffset(uint8_t* out, uint64_t offset) {
  const size_t digits = offsetDigits(offset);
  for (size_t d = digits; d-- > 0;) {
    out[d] = static_cast<uint8_t>(HexDigits[offset & 15]);
    offset >>= 4;
  }
  out[digits] = ' ';
  out[digits + 1] = ' ';
  return digits + 2;
}

// Eight bytes of the character column: with dots, bytes below 0x20 or from
// 0x80 up become ".".
uint64_t dotted(uint64_t bytes) {
  constexpr uint64_t Tops = 0x8080808080808080u;
  constexpr uint64_t Dots = 0x2E2E2E2E2E2E2E2Eu;
  const uint64_t low7 = bytes & ~Tops;
  const uint64_t printable = (low7 + 0x6060606060606060u) & Tops;  // low 7 bits >= 0x20
  const uint64_t bad = ((bytes & Tops) | (printable ^ Tops)) >> 7;
  const uint64_t mask = bad * 0xFF;
  return (bytes & ~mask) | (Dots & mask);
}

uint8_t dottedByte(uint8_t b) { return (b < 0x20 || b >= 0x80) ? '.' : b; }

// One dump line's text; its length.
size_t putDumpLine(uint8_t* text, const uint8_t* bytes, size_t n, uint64_t offset, bool dots) {
  const size_t lead = putOffset(text, offset);
  uint8_t* hex = text + lead;
  uint8_t* column = hex + 49;
  const size_t length = lead + 65;
  if (n == HexBytesPerLine) {
    for (size_t k = 0; k < HexBytesPerLine; ++k) {
      std::memcpy(hex + 3 * k, HexQuads[bytes[k]].data(), 4);
    }
    for (size_t k = 0; k < HexBytesPerLine; k += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + k, sizeof word);
      if (dots) word = dotted(word);
      std::memcpy(column + k, &word, sizeof word);
    }
    return length;
  }
  // The last line of the file: blanks in place of the missing bytes.
  std::memset(hex, ' ', length - lead);
  for (size_t k = 0; k < n; ++k) {
    std::memcpy(hex + 3 * k, HexQuads[bytes[k]].data(), 2);
    column[k] = dots ? dottedByte(bytes[k]) : bytes[k];
  }
  return length;
}

BuildResult buildHex(const uint8_t* raw, size_t count, uint64_t startOffset, bool dots,
                     uint8_t* area) {
  size_t w = 0;
  size_t pos = 0;
  uint32_t lines = 0;
  while (pos < count && lines < HexLinesPerBlock) {
    const size_t n = std::min(HexBytesPerLine, count - pos);
    const size_t length = putDumpLine(area + w + 2, raw + pos, n, startOffset + pos, dots);
    putLength(area + w, length);
    w += length + 2;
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

BuildResult LineBuilder::build(uint8_t* raw, size_t count, uint64_t startOffset,
                               const LineSettings& s, uint8_t* lineArea, std::vector<StyleRun>* styles) {
  if (styles) styles->clear();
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
  if (s.decodes() && !s.coloursApply()) {
    // One scan for plain ASCII: the classic builder's own windows.
    CharBuilder b(raw, count, s, lineArea);
    b.handOverAtHighBytes();
    const BuildResult r = b.run();
    Utf8Resume at;
    return b.handedOver(at) ? buildUtf8Lines(raw, count, s, lineArea, at) : r;
  }
  const BlockKind kind = lookAtBlock(raw, count, s);
  if (kind.colours) return buildColourLines(raw, count, s, lineArea, styles);
  if (s.decodes() && !kind.ascii) return buildUtf8Lines(raw, count, s, lineArea);
  return CharBuilder(raw, count, s, lineArea).run();
}

bool LineBuilder::scanAvailable(Scan how) {
  switch (how) {
    case Scan::Portable: case Scan::Best: return true;
#if defined(__x86_64__)
    case Scan::Sse2: return true;
    case Scan::Avx2: return hasAvx2();
#else
    default: return false;
#endif
  }
  return false;
}

namespace {
// Whether any of the bytes is from 0x80 up, eight at a time.
bool highByteIn(const uint8_t* p, size_t n) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  for (; i < n; ++i) any |= p[i];
  return (any & 0x8080808080808080ull) != 0;
}
}  // namespace

BuildResult LineBuilder::count(uint8_t* raw, size_t count, const LineSettings& s, Scan how) {
  count = std::min(count, BlockSize);
  if (count == 0) return BuildResult{0, 0, chooseMethod(s)};
  if (s.sevenBit && !s.stripDisable) {
    for (size_t i = 0; i < count; ++i) raw[i] &= 0x7F;
  }
  switch (chooseMethod(s)) {
    case BuildMethod::Hex: {
      const size_t lines = std::min((count + HexBytesPerLine - 1) / HexBytesPerLine, HexLinesPerBlock);
      return BuildResult{static_cast<uint32_t>(lines),
                         static_cast<uint32_t>(std::min(lines * HexBytesPerLine, count)), BuildMethod::Hex};
    }
    case BuildMethod::Copying:
      return countCopying(raw, count);
    case BuildMethod::PerCharacter:
      break;
  }
  BlockKind kind;
  // UTF-8 text with a byte from 0x80 near the block's start goes straight
  // to the UTF-8 windows, which look for escapes as they count; a block that
  // may be plain ASCII is looked at first, as the classic count is faster.
  const bool looked = s.decodes() && !highByteIn(raw, std::min<size_t>(count, 256)) &&
                      ((kind = lookAtBlock(raw, count, s)).colours || kind.ascii);
  if (s.decodes() && !looked) {
    BuildResult counted;
    const Utf8Block u = countUtf8Block(raw, count, s, how, counted);
    if (u == Utf8Block::Counted) return counted;
    kind = BlockKind{};
    kind.colours = u == Utf8Block::Colours;
  } else if (!s.decodes()) {
    kind = lookAtBlock(raw, count, s);
  }
  if (kind.colours) {
    static thread_local std::vector<uint8_t> area(LineAreaCapacity);
    return buildColourLines(raw, count, s, area.data(), nullptr);
  }
  return LineCounter(raw, count, s, careScan(how), windowKernels(how, std::clamp(s.tabInterval, 1u, 128u))).run();
}

uint32_t LineBuilder::lineStart(const uint8_t* raw, size_t count, const LineSettings& s, uint32_t k,
                               uint8_t* scratchArea) {
  count = std::min(count, BlockSize);
  if (k == 0 || count == 0) return 0;
  switch (chooseMethod(s)) {
    case BuildMethod::Hex:
      return static_cast<uint32_t>(std::min<size_t>(size_t{k} * HexBytesPerLine, count));
    case BuildMethod::Copying: {
      size_t start = 0;
      for (uint32_t line = 0; line < k; ++line) {
        const void* hit = std::memchr(raw + start, CR, count - start);
        if (hit == nullptr) return static_cast<uint32_t>(count);
        start = static_cast<size_t>(static_cast<const uint8_t*>(hit) - raw) + 2;
        if (start >= count) return static_cast<uint32_t>(count);
      }
      return static_cast<uint32_t>(start);
    }
    case BuildMethod::PerCharacter:
      break;
  }
  const BlockKind kind = lookAtBlock(raw, count, s);
  if (kind.colours) return buildColourLines(raw, count, s, scratchArea, nullptr, k).usedBytes;
  if (s.decodes() && !kind.ascii) return buildUtf8Lines(raw, count, s, scratchArea, k).usedBytes;
  CharBuilder b(raw, count, s, scratchArea);
  b.stopAfter(k);
  return b.run().usedBytes;
}

uint16_t LineBuilder::recordLength(const uint8_t* record) {
  uint16_t v;
  std::memcpy(&v, record, sizeof v);
  return v;
}

}  // namespace kelp
