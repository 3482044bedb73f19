#include "search/utf8_matcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "search/case_fold.h"
#include "search/matcher.h"

namespace kelp {

namespace {

// A whole valid sequence ends just before p: a lead byte is never inside
// another sequence, so the one that ends at a character boundary p is
// found by its length alone.
size_t previousCharacter(const uint8_t* record, size_t p) {
  for (size_t d = 2; d <= 4 && d <= p; ++d)
    if (utf8SequenceAt(record + p - d, d).length == d) return p - d;
  return p - 1;
}

// p starts a character: no valid sequence that starts before it covers it.
bool startsCharacter(const uint8_t* record, size_t len, size_t p) {
  for (size_t d = 1; d <= 3 && d <= p; ++d)
    if (utf8SequenceAt(record + p - d, len - (p - d)).length > d) return false;
  return true;
}

}  // namespace

Utf8Matcher::Utf8Matcher(const uint8_t* text, size_t len, bool anyCase, bool wildcards,
                         uint8_t escapeChar)
    : anyCase_(anyCase) {
  for (size_t i = 0; i < len;) {
    size_t n = 0;
    char32_t c = charAt(text + i, len - i, n);
    const bool single = n == 1 && text[i] == escapeChar;
    if (wildcards && single && i + 1 < len && text[i + 1] == '?') {
      pattern_.push_back({'?', false});  // the pair is one literal "?"
      i += 2;
      continue;
    }
    if (wildcards && c == '?') {
      pattern_.push_back({0, true});
    } else {
      if (anyCase) c = case_fold::fold(c);
      pattern_.push_back({c, false});
    }
    i += n;
  }
  chooseAnchor();
}

Utf8Matcher::Utf8Matcher(const Utf8Matcher& whole, size_t from, size_t to)
    : pattern_(whole.pattern_.begin() + long(from), whole.pattern_.begin() + long(to)),
      anyCase_(whole.anyCase_) {
  chooseAnchor();
}

void Utf8Matcher::chooseAnchor(const size_t* seen) {
  anchor_ = -1;
  size_t best = SIZE_MAX;
  for (size_t k = 0; k < pattern_.size(); ++k) {
    if (pattern_[k].any) continue;
    std::vector<uint8_t> first;
    for (const std::vector<uint8_t>& form : formsOf(pattern_[k]))
      if (std::find(first.begin(), first.end(), form[0]) == first.end()) first.push_back(form[0]);
    size_t count = 0;
    if (seen)
      for (uint8_t b : first) count += seen[b];
    if (count >= best) continue;
    best = count;
    anchor_ = static_cast<long>(k);
    anchorLone_ = pattern_[k].ch >= LoneByte;
    firstBytes_ = std::move(first);
    if (!seen) return;  // the first one
  }
}

void Utf8Matcher::anchorOnRarest(const uint8_t* sample, size_t sampleLen) {
  std::array<size_t, 256> seen{};
  for (size_t i = 0; i < sampleLen; ++i) ++seen[sample[i]];
  chooseAnchor(seen.data());
  size_t count = 0;
  for (uint8_t b : firstBytes_) count += seen[b];
  frequent_ = count * 128 >= sampleLen && count > 0;  // more than one in 128 bytes
  // A neighbour at a fixed byte beside the anchor: the character after it
  // when every form of the anchor is one byte, else the one before it when
  // every form of that one is.
  neighbour_ = 0;
  neighbourBytes_.clear();
  const size_t k = static_cast<size_t>(anchor_);
  auto singleBytes = [&](size_t e, std::vector<uint8_t>& firsts) {
    if (pattern_[e].any) return false;
    firsts.clear();
    for (const std::vector<uint8_t>& form : formsOf(pattern_[e])) {
      if (form.size() != 1 || firsts.size() == 4) return false;
      firsts.push_back(form[0]);
    }
    return true;
  };
  std::vector<uint8_t> firsts;
  if (anchor_ < 0 || firstBytes_.size() > 4) return;
  if (k + 1 < pattern_.size() && singleBytes(k, firsts) && !pattern_[k + 1].any) {
    std::vector<uint8_t> next;
    for (const std::vector<uint8_t>& form : formsOf(pattern_[k + 1]))
      if (std::find(next.begin(), next.end(), form[0]) == next.end()) next.push_back(form[0]);
    if (next.size() <= 4) neighbour_ = 1, neighbourBytes_ = next;
  } else if (k > 0 && singleBytes(k - 1, firsts)) {
    neighbour_ = -1, neighbourBytes_ = firsts;
  }
}

std::vector<Utf8Matcher> Utf8Matcher::literalRuns() const {
  std::vector<Utf8Matcher> runs;
  auto literal = [](const Element& e) { return !e.any && e.ch > ' '; };
  for (size_t k = 0; k < pattern_.size();) {
    if (!literal(pattern_[k])) {
      ++k;
      continue;
    }
    size_t end = k;
    while (end < pattern_.size() && literal(pattern_[end])) ++end;
    runs.push_back(Utf8Matcher(*this, k, end));
    k = end;
  }
  return runs;
}

// The character at p (n >= 1 bytes there) and its length; folded with any
// case. A byte that starts no valid sequence is one character of its own.
char32_t Utf8Matcher::charAt(const uint8_t* p, size_t n, size_t& length) const {
  if (p[0] < 0x80) {
    length = 1;
    return p[0];
  }
  const Utf8Sequence s = utf8SequenceAt(p, n);
  if (s.length == 0) {
    length = 1;
    return LoneByte + p[0];
  }
  length = s.length;
  return s.cp;
}

std::vector<std::vector<uint8_t>> Utf8Matcher::formsOf(const Element& e) const {
  std::vector<std::vector<uint8_t>> out;
  if (e.ch >= LoneByte) {
    out.push_back({static_cast<uint8_t>(e.ch - LoneByte)});
    return out;
  }
  const std::vector<char32_t> chars = anyCase_ ? case_fold::forms(e.ch) : std::vector<char32_t>{e.ch};
  for (char32_t c : chars) {
    std::string s;
    appendUtf8(s, c);
    out.emplace_back(s.begin(), s.end());
  }
  return out;
}

Utf8Matcher::Match Utf8Matcher::matchAt(const uint8_t* record, size_t len, size_t at) const {
  size_t p = at;
  for (const Element& e : pattern_) {
    if (p >= len) return {};
    size_t n = 0;
    char32_t c = charAt(record + p, len - p, n);
    if (!e.any) {
      if (anyCase_ && c < LoneByte) c = case_fold::fold(c);
      if (c != e.ch) return {};
    }
    p += n;
  }
  return {static_cast<long>(at), p - at};
}

// The start of the character the given number of characters before the
// one at record[at], or -1 when the record begins sooner.
long Utf8Matcher::startBefore(const uint8_t* record, size_t at, size_t characters) const {
  for (; characters > 0; --characters) {
    if (at == 0) return -1;
    at = previousCharacter(record, at);
  }
  return static_cast<long>(at);
}

Utf8Matcher::Match Utf8Matcher::find(const uint8_t* record, size_t len) const {
  const size_t m = pattern_.size();
  if (m > len) return {};  // every character takes a byte at least
  if (anchor_ < 0) {       // only wildcards: the first characters
    Match first = matchAt(record, len, 0);
    if (m == 0) first.at = 0;
    return first;
  }
  if (firstBytes_.empty()) return {};
  const size_t k = static_cast<size_t>(anchor_);
  const uint8_t* p = record + k;  // the anchor lies k characters, so k bytes at least, in
  const uint8_t* const end = record + len;
  auto matchFrom = [&](size_t hit) -> Match {
    if (anchorLone_ && !startsCharacter(record, len, hit)) return {};
    const long start = startBefore(record, hit, k);
    return start < 0 ? Match{} : matchAt(record, len, static_cast<size_t>(start));
  };
#if defined(__SSE2__)
  // A frequent anchor: its candidates sixteen bytes at a time, not a byte
  // search for each.
  if (frequent_ && firstBytes_.size() <= 4) {
    auto anyOf = [](const uint8_t* at, const std::vector<uint8_t>& bytes) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(bytes[0])));
      for (size_t i = 1; i < bytes.size(); ++i)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(bytes[i]))));
      return hit;
    };
    // With a neighbour, its byte beside the anchor's too; the window keeps
    // clear of both ends for it.
    const long nb = neighbour_;
    if (nb < 0 && p == record) ++p;
    for (; end - p >= 17; p += 16) {
      __m128i hit = anyOf(p, firstBytes_);
      if (nb != 0) hit = _mm_and_si128(hit, anyOf(p + nb, neighbourBytes_));
      for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit)); bits != 0; bits &= bits - 1) {
        const Match found = matchFrom(static_cast<size_t>(p - record) + static_cast<size_t>(std::countr_zero(bits)));
        if (found.at >= 0) return found;
      }
    }
  }
#endif
  while (p < end) {
    p = findAnyOf(p, end, firstBytes_.data(), firstBytes_.size());
    if (!p) return {};
    const Match found = matchFrom(static_cast<size_t>(p - record));
    if (found.at >= 0) return found;
    ++p;
  }
  return {};
}

std::vector<uint8_t> Utf8Matcher::bytesNeeded(const uint8_t* sample, size_t sampleLen) const {
  std::array<size_t, 256> seen{};
  for (size_t i = 0; i < sampleLen; ++i) ++seen[sample[i]];
  std::vector<uint8_t> best;
  size_t bestCount = SIZE_MAX;
  for (const Element& e : pattern_) {
    if (e.any || e.ch == ' ') continue;
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& form : formsOf(e)) {
      const uint8_t rarest = *std::min_element(form.begin(), form.end(),
                                               [&](uint8_t a, uint8_t b) { return seen[a] < seen[b]; });
      if (std::find(bytes.begin(), bytes.end(), rarest) == bytes.end()) bytes.push_back(rarest);
    }
    size_t n = 0;
    for (uint8_t b : bytes) n += seen[b];
    if (n < bestCount) {
      bestCount = n;
      best = std::move(bytes);
    }
  }
  return best;
}

}  // namespace kelp
