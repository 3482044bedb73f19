/*
 * Rules a block out by what its raw bytes lack. The addRuns overloads cut the search text into
 * pieces without blanks or control characters and order them longest first; mayMatch then looks
 * for a needed byte and for each piece in turn, stopping at the first one absent. A false is
 * final, while a true only means the block's records must be built and searched.
 */
#include "search/block_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace kelp {

namespace {

constexpr uint8_t TAB = 0x09, LF = 0x0A, CR = 0x0D;

bool otherControl(uint8_t b) { return b < 0x20 && b != TAB && b != LF && b != CR; }

// A control character other than TAB, LF and CR: an overstrike's BS, an
// escape, a FF after a CR make a line's record more than its raw bytes.
bool holdsOtherControls(const uint8_t* p, size_t n) {
  const uint8_t* const end = p + n;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(0x1F);
  const __m128i tab = _mm_set1_epi8(TAB), lf = _mm_set1_epi8(LF), cr = _mm_set1_epi8(CR);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The minimum is unsigned, so 0x85 becomes 0x1F, differs from v and is not low; a signed
    // compare would take it for a control.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v);  // v <= 0x1F
    const __m128i allowed =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
    if (_mm_movemask_epi8(_mm_andnot_si128(allowed, low)) != 0) return true;
  }
#endif
  // The last 0 to 15 bytes, or the whole block without SSE2.
  for (; p < end; ++p)
    if (otherControl(*p)) return true;
  return false;
}

}  // namespace

void BlockFilter::addRuns(const std::string& exactText) {
  for (size_t k = 0; k < exactText.size();) {
    // A TAB in the file is a blank in the record, so "foo bar" is split into "foo" and "bar",
    // which raw "foo<TAB>bar" also holds. The cast keeps bytes from 0x80 up literal where char is
    // signed.
    auto literal = [&](size_t i) { return uint8_t(exactText[i]) > ' '; };
    if (!literal(k)) {
      ++k;
      continue;
    }
    size_t end = k;
    while (end < exactText.size() && literal(end)) ++end;
    plain_.push_back(exactText.substr(k, end - k));
    k = end;
  }
  // The longest first: it is the likeliest to be missing.
  std::stable_sort(plain_.begin(), plain_.end(), [](const std::string& a, const std::string& b) {
    return a.size() > b.size();
  });
}

void BlockFilter::addRuns(const TableMatcher& text, const uint8_t* sample, size_t sampleLen) {
  table_ = text.literalRuns();
  for (TableMatcher& run : table_) run.anchorOnRarest(sample, sampleLen);
  std::stable_sort(table_.begin(), table_.end(), [](const TableMatcher& a, const TableMatcher& b) {
    return a.matchLength() > b.matchLength();
  });
}

void BlockFilter::addRuns(const Utf8Matcher& text, const uint8_t* sample, size_t sampleLen) {
  utf8_ = text.literalRuns();
  for (Utf8Matcher& run : utf8_) run.anchorOnRarest(sample, sampleLen);
  std::stable_sort(utf8_.begin(), utf8_.end(), [](const Utf8Matcher& a, const Utf8Matcher& b) {
    return a.characters() > b.characters();
  });
}

bool BlockFilter::mayMatch(const uint8_t* raw, size_t count) const {
  if (!needed_.empty() && !findAnyOf(raw, raw + count, needed_.data(), needed_.size())) return false;
  if (!hasRuns() || holdsOtherControls(raw, count)) return true;
  // Runs are sought independently, so ones found on different lines still pass the block.
  for (const std::string& run : plain_)
    if (!memmem(raw, count, run.data(), run.size())) return false;
  for (const TableMatcher& run : table_)
    if (run.find(raw, count) < 0) return false;
  for (const Utf8Matcher& run : utf8_)
    if (run.find(raw, count).at < 0) return false;
  return true;
}

}  // namespace kelp
