// Both search methods on any text and record, against a plain model: a
// position at a time, element by element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "search/matcher.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 0x20) : c; }

long plainModel(const uint8_t* rec, size_t len, const uint8_t* text, size_t n) {
  for (size_t s = 0; s + n <= len; ++s) {
    size_t k = 0;
    while (k < n && rec[s + k] == text[k]) ++k;
    if (k == n) return long(s);
  }
  return -1;
}

// The table method as its rules read: "?" is any byte, escape + "?" one
// literal "?", letters of either case alike with anyCase, and a text byte 0
// matching nothing.
long tableModel(const uint8_t* rec, size_t len, const uint8_t* text, size_t n, bool anyCase,
                uint8_t escape) {
  std::vector<std::optional<uint8_t>> pattern;  // nullopt: any byte
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == escape && i + 1 < n && text[i + 1] == '?') {
      pattern.push_back('?');
      ++i;
    } else if ((anyCase ? upper(text[i]) : text[i]) == '?') {
      pattern.push_back(std::nullopt);
    } else {
      if (text[i] == 0) return -1;
      pattern.push_back(anyCase ? upper(text[i]) : text[i]);
    }
  }
  for (size_t s = 0; s + pattern.size() <= len; ++s) {
    size_t k = 0;
    for (; k < pattern.size(); ++k) {
      if (!pattern[k]) continue;
      const uint8_t r = anyCase ? upper(rec[s + k]) : rec[s + k];
      if (r != *pattern[k]) break;
    }
    if (k == pattern.size()) return long(s);
  }
  return -1;
}

}  // namespace

// Bytes: flags (bit 0 any case), the escape byte, the text length, the text,
// and the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool anyCase = data[0] & 1;
  const uint8_t escape = data[1];
  size_t n = data[2] % 48;
  data += 3;
  size -= 3;
  if (n > size) n = size;
  // Copies of exactly the right length, so that a read past either end is
  // caught.
  const std::vector<uint8_t> text(data, data + n);
  const std::vector<uint8_t> rec(data + n, data + size);

  const long plain = kelp::findPlain(rec.data(), rec.size(), text.data(), text.size());
  require(plain == (n == 0 ? 0 : plainModel(rec.data(), rec.size(), text.data(), n)));

  const kelp::TableMatcher m(text.data(), text.size(), anyCase, escape);
  const long table = m.find(rec.data(), rec.size());
  require(table == tableModel(rec.data(), rec.size(), text.data(), n, anyCase, escape));
  return 0;
}
