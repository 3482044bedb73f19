#include "search/matcher.h"

#include <cstring>

namespace kelp {

namespace {

bool isLower(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool isUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
uint8_t toUpper(uint8_t c) { return isLower(c) ? uint8_t(c - 0x20) : c; }

constexpr uint64_t Ones = 0x0101010101010101ULL;
constexpr uint64_t Highs = 0x8080808080808080ULL;

// Nonzero when some byte of v is 0; the lowest flagged byte is exact.
uint64_t zeroBytes(uint64_t v) { return (v - Ones) & ~v & Highs; }

// First byte in [p, p + n) equal to a or b, eight bytes a step.
const uint8_t* findEither(const uint8_t* p, size_t n, uint8_t a, uint8_t b) {
  const uint64_t wa = Ones * a, wb = Ones * b;
  const uint8_t* end = p + n;
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (zeroBytes(w ^ wa) | zeroBytes(w ^ wb)) break;
  }
  for (; p < end; ++p)
    if (*p == a || *p == b) return p;
  return nullptr;
}

}  // namespace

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

void TableMatcher::chooseAnchor() {
  for (size_t k = 0; k < pattern_.size(); ++k) {
    if (pattern_[k] == AnyChar) continue;
    anchor_ = long(k);
    for (int r = 0; r < 256; ++r) {
      if (table_[r] != pattern_[k]) continue;
      if (anchorBytes_ < 2) anchorByte_[anchorBytes_] = uint8_t(r);
      ++anchorBytes_;
    }
    return;
  }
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
  return findAnchored(record, len);
}

// Candidates are the positions whose anchor element matches; they are
// found with a byte search and only they are compared in full.
long TableMatcher::findAnchored(const uint8_t* record, size_t len) const {
  const size_t m = pattern_.size();
  const size_t k = size_t(anchor_);
  const uint8_t* p = record + k;               // anchor byte of the first start
  const uint8_t* last = record + (len - m) + k;  // anchor byte of the last start
  const uint16_t want = pattern_[k];
  while (p <= last) {
    const size_t n = size_t(last - p) + 1;
    const uint8_t* hit;
    if (anchorBytes_ == 1)
      hit = static_cast<const uint8_t*>(std::memchr(p, anchorByte_[0], n));
    else if (anchorBytes_ == 2)
      hit = findEither(p, n, anchorByte_[0], anchorByte_[1]);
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

}  // namespace kelp
