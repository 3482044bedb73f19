#include "search/matcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>

namespace kelp {

namespace {

bool isLower(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool isUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
uint8_t toUpper(uint8_t c) { return isLower(c) ? uint8_t(c - 0x20) : c; }

}  // namespace

const uint8_t* findAnyOf(const uint8_t* p, const uint8_t* end, const uint8_t* set, size_t n) {
  if (n == 0 || p >= end) return nullptr;
  if (n <= 4) {
    // memchr for each, each only as far as the nearest so far: the C
    // library's scan is wider than any loop here.
    const uint8_t* first = end;
    for (size_t k = 0; k < n && first > p; ++k)
      if (const void* hit = std::memchr(p, set[k], size_t(first - p))) first = static_cast<const uint8_t*>(hit);
    return first < end ? first : nullptr;
  }
  std::array<bool, 256> in{};
  for (size_t k = 0; k < n; ++k) in[set[k]] = true;
  for (; p < end; ++p)
    if (in[*p]) return p;
  return nullptr;
}

std::vector<uint8_t> bytesNeeded(const uint8_t* text, size_t len, bool anyCase, bool wildcards,
                                 uint8_t escapeChar, bool highBit, const uint8_t* sample,
                                 size_t sampleLen) {
  std::array<size_t, 256> seen{};
  for (size_t i = 0; i < sampleLen; ++i) ++seen[sample[i]];
  auto standsFor = [&](uint8_t c) {
    std::vector<uint8_t> bytes{c};
    if (anyCase && isUpper(toUpper(c))) bytes = {toUpper(c), uint8_t(toUpper(c) + 0x20)};
    if (highBit) {
      const size_t n = bytes.size();
      for (size_t k = 0; k < n; ++k)
        if (bytes[k] < 0x80) bytes.push_back(uint8_t(bytes[k] | 0x80));
    }
    return bytes;
  };
  std::vector<uint8_t> best;
  size_t bestCount = SIZE_MAX;
  for (size_t i = 0; i < len; ++i) {
    uint8_t c = text[i];
    if (wildcards && c == escapeChar && i + 1 < len && text[i + 1] == '?') {
      c = '?';  // one literal "?"
      ++i;
    } else if (wildcards && c == '?') {
      continue;
    }
    if (c == ' ') continue;
    std::vector<uint8_t> bytes = standsFor(c);
    size_t n = 0;
    for (uint8_t b : bytes) n += seen[b];
    if (n < bestCount) {
      bestCount = n;
      best = std::move(bytes);
    }
  }
  return best;
}

long findPlain(const uint8_t* record, size_t len, const uint8_t* text, size_t textLen) {
  if (textLen == 0) return 0;
  if (textLen > len) return -1;
  const uint8_t first = text[0];
  const uint8_t* p = record;
  const uint8_t* last = record + (len - textLen);  // last start where the text fits
  while (p <= last) {
    const void* hit = std::memchr(p, first, size_t(last - p) + 1);
    if (!hit) return -1;
    p = static_cast<const uint8_t*>(hit);
    if (std::memcmp(p + 1, text + 1, textLen - 1) == 0) return long(p - record);
    ++p;
  }
  return -1;
}

TableMatcher::TableMatcher(const uint8_t* text, size_t textLen, bool anyCase, uint8_t escapeChar)
    : text_(reinterpret_cast<const char*>(text), textLen), escape_(escapeChar) {
  compile(anyCase);
  chooseAnchor();
}

void TableMatcher::compile(bool anyCase) {
  for (size_t i = 0; i < text_.size(); ++i) {
    uint8_t c = uint8_t(text_[i]);
    if (anyCase) c = toUpper(c);  // the caller folds already; folding twice is harmless
    table_[c] = c;
    if (anyCase && isUpper(c)) table_[c + 0x20] = c;
  }
  for (size_t i = 0; i < text_.size(); ++i) {
    uint8_t c = uint8_t(text_[i]);
    if (anyCase) c = toUpper(c);
    if (uint8_t(text_[i]) == escape_ && i + 1 < text_.size() && text_[i + 1] == '?') {
      pattern_.push_back('?');  // the pair is one literal "?"
      ++i;
    } else if (c == '?') {
      pattern_.push_back(AnyChar);
    } else {
      // The table holds 0 for "no match", so a text byte 0 matches nothing.
      if (c == 0) never_ = true;
      pattern_.push_back(c);
    }
  }
}

int TableMatcher::bytesFor(uint16_t element, std::array<uint8_t, 4>& bytes) const {
  int n = 0;
  for (int r = 0; r < 256; ++r) {
    if (table_[r] != element) continue;
    if (n < 4) bytes[size_t(n)] = uint8_t(r);
    ++n;
  }
  return n;
}

void TableMatcher::chooseAnchor(const std::array<size_t, 256>* seen) {
  // The rarest element is the anchor, the next rarest the second (without
  // a sample: the first, and no second).
  anchor_ = second_ = -1;
  size_t best = SIZE_MAX, next = SIZE_MAX;
  for (size_t k = 0; k < pattern_.size(); ++k) {
    if (pattern_[k] == AnyChar) continue;
    if (!seen) {
      (anchor_ < 0 ? anchor_ : second_) = long(k);
      continue;
    }
    size_t count = 0;
    for (int r = 0; r < 256; ++r) count += table_[r] == pattern_[k] ? (*seen)[r] : 0;
    if (count < best) {
      second_ = anchor_, next = best;
      anchor_ = long(k), best = count;
    } else if (count < next) {
      second_ = long(k), next = count;
    }
  }
  if (anchor_ < 0) return;
  anchorBytes_ = bytesFor(pattern_[size_t(anchor_)], anchorByte_);
  // A byte scan for the anchor alone is the faster while its bytes are
  // rare (a few in a block): the pair pays once they are frequent.
  size_t sampled = 0;
  if (seen)
    for (size_t c : *seen) sampled += c;
  if (!seen || best * 128 < sampled) second_ = -1;
  if (second_ >= 0) {
    secondBytes_ = bytesFor(pattern_[size_t(second_)], secondByte_);
    if (secondBytes_ > 4 || anchorBytes_ > 4) second_ = -1;
  }
}

void TableMatcher::anchorOnRarest(const uint8_t* sample, size_t sampleLen) {
  std::array<size_t, 256> seen{};
  for (size_t i = 0; i < sampleLen; ++i) ++seen[sample[i]];
  chooseAnchor(&seen);
}

TableMatcher::TableMatcher(const TableMatcher& whole, size_t from, size_t to)
    : table_(whole.table_), escape_(whole.escape_),
      pattern_(whole.pattern_.begin() + long(from), whole.pattern_.begin() + long(to)) {
  chooseAnchor();
}

std::vector<TableMatcher> TableMatcher::literalRuns() const {
  std::vector<TableMatcher> runs;
  if (never_) return runs;
  auto literal = [](uint16_t e) { return e != AnyChar && e > ' '; };
  for (size_t k = 0; k < pattern_.size();) {
    if (!literal(pattern_[k])) {
      ++k;
      continue;
    }
    size_t end = k;
    while (end < pattern_.size() && literal(pattern_[end])) ++end;
    runs.push_back(TableMatcher(*this, k, end));
    k = end;
  }
  return runs;
}

bool TableMatcher::matchesAt(const uint8_t* at) const {
  for (size_t k = 0; k < pattern_.size(); ++k) {
    const uint16_t want = pattern_[k];
    if (want != AnyChar && table_[at[k]] != want) return false;
  }
  return true;
}

long TableMatcher::find(const uint8_t* record, size_t len) const {
  const size_t m = pattern_.size();
  if (never_ || m > len) return -1;
  if (anchor_ < 0) return 0;  // only wildcards: the first position fits
  if (second_ >= 0) return findPaired(record, len);
  return findAnchored(record, len, 0);
}

// Candidates are the starts from from on whose anchor element matches;
// they are found with a byte search and only they are compared in full.
long TableMatcher::findAnchored(const uint8_t* record, size_t len, size_t from) const {
  const size_t m = pattern_.size();
  const size_t k = size_t(anchor_);
  const uint8_t* p = record + from + k;          // anchor byte of the first start
  const uint8_t* last = record + (len - m) + k;  // anchor byte of the last start
  const uint16_t want = pattern_[k];
  while (p <= last) {
    const size_t n = size_t(last - p) + 1;
    const uint8_t* hit;
    if (anchorBytes_ <= 4)
      hit = findAnyOf(p, p + n, anchorByte_.data(), size_t(anchorBytes_));
    else {
      hit = nullptr;
      for (const uint8_t* q = p; q <= last; ++q)
        if (table_[*q] == want) { hit = q; break; }
    }
    if (!hit) return -1;
    if (matchesAt(hit - k)) return long(hit - k - record);
    p = hit + 1;
  }
  return -1;
}

// Sixteen starts at a time: those whose anchor and second element both
// match are compared in full; the last few starts go by the anchor alone.
long TableMatcher::findPaired(const uint8_t* record, size_t len) const {
  const size_t m = pattern_.size();
  size_t s = 0;
#if defined(__SSE2__)
  auto any = [](const __m128i v, const std::array<uint8_t, 4>& b, int n) {
    __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b[0])));
    for (int i = 1; i < n; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b[size_t(i)]))));
    return hit;
  };
  const size_t k1 = size_t(anchor_), k2 = size_t(second_);
  for (; s + 15 + m <= len; s += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + s + k1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + s + k2));
    auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(any(a, anchorByte_, anchorBytes_), any(b, secondByte_, secondBytes_))));
    for (; bits != 0; bits &= bits - 1) {
      const size_t at = s + size_t(std::countr_zero(bits));
      if (matchesAt(record + at)) return long(at);
    }
  }
#endif
  return s + m <= len ? findAnchored(record, len, s) : -1;
}

}  // namespace kelp
