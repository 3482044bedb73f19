// The search methods on any text and record, against plain models: a
// position at a time, element by element; in UTF-8 text a character at a
// time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/utf8.h"
#include "search/case_fold.h"
#include "search/matcher.h"
#include "search/utf8_matcher.h"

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

// UTF-8 text as its rules read: the record cut into characters (a byte
// that starts no valid sequence is one), each start tried in turn.
struct Chars {
  std::vector<size_t> at;     // where each character starts
  std::vector<char32_t> ch;  // a lone byte above U+10FFFF
};

Chars split(const uint8_t* p, size_t n) {
  Chars c;
  for (size_t i = 0; i < n;) {
    const kelp::Utf8Sequence q = p[i] < 0x80 ? kelp::Utf8Sequence{p[i], 1} : kelp::utf8SequenceAt(p + i, n - i);
    c.at.push_back(i);
    c.ch.push_back(q.length ? q.cp : char32_t(0x110000 + p[i]));
    i += q.length ? q.length : 1;
  }
  return c;
}

kelp::Utf8Matcher::Match utf8Model(const uint8_t* rec, size_t len, const uint8_t* text, size_t n, bool anyCase,
                                   bool wildcards, uint8_t escape) {
  const Chars t = split(text, n), r = split(rec, len);
  std::vector<std::optional<char32_t>> pattern;
  for (size_t i = 0; i < t.ch.size(); ++i) {
    const bool single = (i + 1 < t.at.size() ? t.at[i + 1] : n) - t.at[i] == 1;
    if (wildcards && single && text[t.at[i]] == escape && i + 1 < t.ch.size() && t.ch[i + 1] == '?') {
      pattern.push_back(U'?');
      ++i;
    } else if (wildcards && t.ch[i] == '?') {
      pattern.push_back(std::nullopt);
    } else {
      pattern.push_back(t.ch[i]);
    }
  }
  auto fold = [&](char32_t c) { return anyCase ? kelp::case_fold::fold(c) : c; };
  for (size_t s = 0; s + pattern.size() <= r.ch.size(); ++s) {
    size_t k = 0;
    while (k < pattern.size() && (!pattern[k] || fold(*pattern[k]) == fold(r.ch[s + k]))) ++k;
    if (k == pattern.size()) {
      const size_t start = s < r.at.size() ? r.at[s] : len;  // an empty text matches at the end too
      const size_t end = s + k < r.at.size() ? r.at[s + k] : len;
      return {long(start), end - start};
    }
  }
  return {};
}

}  // namespace

// Bytes: flags (bit 0 any case, bit 1 wildcards in UTF-8 text), the escape byte, the text length, the text,
// and the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool anyCase = data[0] & 1;
  const bool wildcards = data[0] & 2;  // the UTF-8 matcher's, which a plain Scan leaves off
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

  // UTF-8 text, looked for by its first character and by its rarest in
  // the record itself taken as the sample.
  const kelp::Utf8Matcher::Match want =
      utf8Model(rec.data(), rec.size(), text.data(), n, anyCase, wildcards, escape);
  kelp::Utf8Matcher u(text.data(), text.size(), anyCase, wildcards, escape);
  for (int round = 0; round < 2; ++round) {
    const kelp::Utf8Matcher::Match got = u.find(rec.data(), rec.size());
    require(got.at == want.at && (want.at < 0 || got.length == want.length));
    u.anchorOnRarest(rec.data(), rec.size());
  }
  return 0;
}
