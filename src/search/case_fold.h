// Letters of either case alike, for a search with any case in UTF-8 text:
// the C library's simple case mappings (one character to one) under
// C.UTF-8, looked up through a locale object of their own so that the
// process's locale stays as it is. Where no UTF-8 locale is installed only
// the ASCII letters fold.
#pragma once
#include <cstdint>
#include <vector>

namespace kelp::case_fold {

// The form a character shares with its other cases: lower(upper(c)), so
// that "K", "k" and the Kelvin sign fold alike, and "S", "s" and the long s.
char32_t fold(char32_t c);
// The character in upper case (itself when it has none).
char32_t upper(char32_t c);
// Every character whose fold is f, f among them when it folds to itself.
std::vector<char32_t> forms(char32_t f);

}  // namespace kelp::case_fold
