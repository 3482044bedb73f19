#include "search/case_fold.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <utility>

namespace kelp::case_fold {

namespace {

// No letter with another case lies beyond the Supplementary Multilingual
// Plane, so the table of other forms looks no further.
constexpr char32_t CasedLimit = 0x20000;

class CaseMap {
 public:
  CaseMap() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      locale_ = newlocale(LC_CTYPE_MASK, name, locale_t{});
      if (locale_) break;
    }
    for (char32_t c = 0; c < CasedLimit; ++c) {
      const char32_t f = fold(c);
      if (f != c) others_.emplace_back(f, c);
    }
    std::sort(others_.begin(), others_.end());
  }
  CaseMap(const CaseMap&) = delete;
  CaseMap& operator=(const CaseMap&) = delete;
  // Lives as long as the process, like the tables it stands for.

  char32_t upper(char32_t c) const {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    return locale_ ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale_)) : c;
  }
  char32_t lower(char32_t c) const {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    return locale_ ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale_)) : c;
  }
  char32_t fold(char32_t c) const {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    return c > 0x10FFFF ? c : lower(upper(c));
  }
  std::vector<char32_t> forms(char32_t f) const {
    std::vector<char32_t> out;
    if (fold(f) == f) out.push_back(f);
    auto at = std::lower_bound(others_.begin(), others_.end(), std::pair<char32_t, char32_t>{f, 0});
    for (; at != others_.end() && at->first == f; ++at) out.push_back(at->second);
    return out;
  }

 private:
  locale_t locale_ = locale_t{};
  std::vector<std::pair<char32_t, char32_t>> others_;  // (fold, a character that folds to it but is not it)
};

const CaseMap& caseMap() {
  static const CaseMap map;  // built once: a table of about 1,400 pairs
  return map;
}

}  // namespace

char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  return caseMap().fold(c);
}

char32_t upper(char32_t c) { return caseMap().upper(c); }

std::vector<char32_t> forms(char32_t f) { return caseMap().forms(f); }

}  // namespace kelp::case_fold
