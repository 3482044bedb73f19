#include "search/utf8_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "search/case_fold.h"

using namespace std::string_literals;

namespace kelp {
namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

Utf8Matcher::Match find(const std::string& text, bool anyCase, const std::string& record, char esc = '&') {
  const Utf8Matcher m(bytes(text), text.size(), anyCase, true, uint8_t(esc));
  return m.find(bytes(record), record.size());
}

struct Case {
  const char* what;
  std::string text;
  bool anyCase;
  std::string record;
  long at;        // byte offset, -1: no match
  size_t length;  // record bytes of the match
};

TEST(Utf8Matcher, CharactersAndCases) {
  const std::vector<Case> cases = {
      {"Latin with diacritics", "köln", true, "Grüße aus Köln", 12, 5},
      {"upper-cased text", "KÖLN", true, "nach köln", 5, 5},
      {"exact keeps the case", "köln", false, "Köln köln", 6, 5},
      {"exact misses the other case", "Köln", false, "KÖLN köln", -1, 0},
      {"Greek", "ΑΘΗΝΑ", true, "στην αθηνα", 9, 10},
      {"Greek final sigma", "ΟΔΟΣ", true, "ο δρόμος οδος", 16, 8},
      {"Cyrillic", "москва", true, "Город МОСКВА", 11, 12},
      {"Cyrillic exact", "Москва", false, "МОСКВА Москва", 13, 12},
      {"ASCII letters alone", "ABC", true, "xaBc", 1, 3},
      {"no fold across letters", "é", true, "e E è", -1, 0},
      {"leftmost after a partial match", "ööx", true, "öÖöx", 2, 5},
      // Folds that change the byte length.
      {"long s in the record", "SS", true, "maſs", 2, 3},
      {"long s in the text", "ſ", true, "Ss", 0, 1},
      {"Kelvin sign in the record", "K", true, "1 \u212A", 2, 3},
      {"Kelvin sign in the text", "\u212A", true, "ok", 1, 1},
      {"dotted capital I", "\u0130", true, "xi", 1, 1},
      {"capital sharp s", "ß", true, "GROẞ", 3, 3},
      {"exact Kelvin sign is not k", "k", false, "\u212A", -1, 0},
  };
  for (const Case& c : cases) {
    const Utf8Matcher::Match m = find(c.text, c.anyCase, c.record);
    EXPECT_EQ(m.at, c.at) << c.what;
    if (c.at >= 0) {
      EXPECT_EQ(m.length, c.length) << c.what;
    }
  }
}

// "?" takes one character, however many bytes it has; a byte that is not
// part of a sequence is a character of its own and matches only itself.
TEST(Utf8Matcher, WildcardsAndLoneBytes) {
  const std::vector<Case> cases = {
      {"? over two bytes", "a?c", false, "xaéc", 1, 4},
      {"? over three bytes", "a?c", false, "a€c", 0, 5},
      {"? over four bytes", "a?c", false, "a😀c", 0, 6},
      {"? over a lone byte", "a?c", false, "a\xE9" "c", 0, 3},
      {"? over a lone continuation", "a?c", true, "A\x80" "C", 0, 3},
      {"? is not two characters", "a?c", false, "aé\xA9" "c", -1, 0},
      {"?? is not one", "a??c", false, "a€c", -1, 0},
      {"leading wildcard before a wide character", "?本", false, "日本", 0, 6},
      {"wildcards on both sides", "?ö?", true, "xÖ€", 0, 6},
      {"only wildcards", "??", false, "€x", 0, 4},
      {"only wildcards, too few characters", "???", false, "€x", -1, 0},
      {"lone byte in the text", "caf\xE9", true, "CAF\xE9", 0, 4},
      {"lone byte is not part of a sequence", "\xA9", false, "é", -1, 0},
      {"lone lead byte is not a sequence's start", "\xC3", false, "é", -1, 0},
      {"lone byte found after a sequence with it", "\xA9", false, "é\xA9", 2, 1},
      {"truncated sequence at the end", "x\xE2\x82", false, "€ x\xE2\x82", 4, 3},
      // The escape character before "?" stands for one literal "?".
      {"escaped ? is literal", "a&?c", false, "aéc a?c", 5, 3},
      {"escaped ? with any case", "Ö&?", true, "ö?", 0, 3},
      {"escape elsewhere is ordinary", "a&é", false, "a&é", 0, 4},
  };
  for (const Case& c : cases) {
    const Utf8Matcher::Match m = find(c.text, c.anyCase, c.record);
    EXPECT_EQ(m.at, c.at) << c.what;
    if (c.at >= 0) {
      EXPECT_EQ(m.length, c.length) << c.what;
    }
  }
  EXPECT_EQ(find("a%?c", false, "a?c", '%').at, 0) << "another escape character";
  EXPECT_EQ(find("a%?c", false, "aéc", '%').at, -1);
  EXPECT_EQ(find("a&?c", false, "aéc", '%').at, -1) << "& is ordinary then, ? a wildcard";
  EXPECT_EQ(find("x", false, "").at, -1);
}

// The case folding covers the alphabets through the C library, and is
// sound for the search: every character is among the forms of its fold
// (which the candidate bytes come from), and folding twice changes nothing.
TEST(CaseFold, FormsHoldEveryCharacterOfTheirFold) {
  EXPECT_EQ(case_fold::fold(U'Ä'), U'ä');
  EXPECT_EQ(case_fold::fold(U'Ω'), U'ω');
  EXPECT_EQ(case_fold::fold(U'Ж'), U'ж');
  EXPECT_EQ(case_fold::fold(U'Ա'), U'ա');  // Armenian too
  EXPECT_EQ(case_fold::upper(U'ö'), U'Ö');
  const std::vector<char32_t> s = case_fold::forms(U's');
  EXPECT_EQ(s, (std::vector<char32_t>{U's', U'S', U'ſ'}));
  size_t folded = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const char32_t f = case_fold::fold(c);
    if (f == c) continue;
    ++folded;
    ASSERT_EQ(case_fold::fold(f), f) << std::hex << uint32_t(c);
    const std::vector<char32_t> forms = case_fold::forms(f);
    ASSERT_NE(std::find(forms.begin(), forms.end(), c), forms.end()) << std::hex << uint32_t(c);
  }
  EXPECT_GT(folded, 1000u);
}

// The same rules written out plainly: the record cut into characters, each
// start tried in turn.
Utf8Matcher::Match model(const std::string& text, bool anyCase, const std::string& rec) {
  auto split = [](const std::string& s) {
    std::vector<std::pair<size_t, char32_t>> out;  // start, character (a lone byte above U+10FFFF)
    for (size_t i = 0; i < s.size();) {
      const Utf8Sequence q = utf8SequenceAt(bytes(s) + i, s.size() - i);
      const size_t n = uint8_t(s[i]) < 0x80 ? 1 : q.length;
      out.emplace_back(i, n == 0 ? 0x110000 + uint8_t(s[i]) : n == 1 ? char32_t(uint8_t(s[i])) : q.cp);
      i += n ? n : 1;
    }
    return out;
  };
  const auto t = split(text), r = split(rec);
  std::vector<std::optional<char32_t>> pat;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].second == '&' && i + 1 < t.size() && t[i + 1].second == '?') {
      pat.push_back(U'?');
      ++i;
    } else if (t[i].second == '?') {
      pat.push_back(std::nullopt);
    } else {
      pat.push_back(t[i].second);
    }
  }
  auto fold = [&](char32_t c) { return anyCase ? case_fold::fold(c) : c; };
  for (size_t s = 0; s + pat.size() <= r.size(); ++s) {
    size_t k = 0;
    while (k < pat.size() && (!pat[k] || fold(*pat[k]) == fold(r[s + k].second))) ++k;
    if (k == pat.size()) {
      const size_t end = s + k < r.size() ? r[s + k].first : rec.size();
      return {long(r[s].first), end - r[s].first};
    }
  }
  return {};
}

// Random records of pieces that trip a byte-wise matcher: sequences of
// each length, their cases, folds of other lengths, lone and cut bytes.
TEST(Utf8Matcher, AgreesWithAPlainModel) {
  const std::vector<std::string> pieces = {"a", "A", "?", "&", "é", "É", "\xA9", "\xC3", "€",
                                           "😀", "s", "ſ", "k", "\u212A", "\xE2\x82", "Σ", "ς"};
  std::mt19937 rng(7);
  auto pick = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string rec = pick(rng() % 16), text = pick(1 + rng() % 3);
    const bool anyCase = rng() % 2;
    const Utf8Matcher::Match want = model(text, anyCase, rec), got = find(text, anyCase, rec);
    ASSERT_EQ(got.at, want.at) << text << " in " << rec << " anyCase " << anyCase;
    const std::string sample = pick(rng() % 4);  // looked for by its rarest character there
    Utf8Matcher rare(bytes(text), text.size(), anyCase, true, '&');
    rare.anchorOnRarest(bytes(sample), sample.size());
    ASSERT_EQ(rare.find(bytes(rec), rec.size()).at, want.at) << text << " in " << rec << " sample " << sample;
    if (want.at >= 0) {
      ASSERT_EQ(got.length, want.length) << text << " in " << rec;
    }
    found += want.at >= 0;
  }
  EXPECT_GT(found, 2000);
}

// A block is passed over only when it holds none of the bytes: one of every
// form of the rarest character, in any case.
TEST(Utf8Matcher, BytesNeededCoverEveryForm) {
  const std::string sample = "kkkk ssss €";
  auto needed = [&](const std::string& text, bool anyCase) {
    const Utf8Matcher m(bytes(text), text.size(), anyCase, true, '&');
    return m.bytesNeeded(bytes(sample), sample.size());
  };
  EXPECT_EQ(needed("kx", false), (std::vector<uint8_t>{'x'}));
  std::vector<uint8_t> k = needed("k", true);
  std::sort(k.begin(), k.end());
  EXPECT_EQ(k, (std::vector<uint8_t>{'K', 'k', 0x84})) << "the Kelvin sign (E2 84 AA) by a byte the sample lacks";
  EXPECT_EQ(needed("? &?", false), (std::vector<uint8_t>{'?'})) << "no blank or wildcard, the escaped ?";
  EXPECT_TRUE(needed("? ?", false).empty());
}

}  // namespace
}  // namespace kelp
