#include "search/matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace kelp {
namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

long plain(const std::string& text, const std::string& record) {
  return findPlain(bytes(record), record.size(), bytes(text), text.size());
}

long table(const std::string& text, bool anyCase, const std::string& record, char esc = '&') {
  TableMatcher m(bytes(text), text.size(), anyCase, uint8_t(esc));
  return m.find(bytes(record), record.size());
}

struct Case {
  std::string text;
  bool anyCase;
  std::string record;
  long expected;
};

TEST(TableMatcher, CasesFromTheCommands) {
  const std::vector<Case> cases = {
      // Find (any case; the text arrives upper-cased).
      {"ABC", true, "ABC", 0},
      {"ABC", true, "xAbc", 1},
      {"ABC", true, "..aBC", 2},
      {"ABC", true, "abd ab", -1},
      // Scan (exact) with a wildcard.
      {"abc", false, "ABC Abc aBC abc", 12},
      {"a?c", false, "abc", 0},
      {"a?c", false, "a-c", 0},
      {"a?c", false, "A-c ac", -1},
      {"A?C", true, "xa\xff" "c", 1},
      // A lone "?" takes the first character of any non-empty line.
      {"?", true, "z", 0},
      {"?", false, "\x00"s, 0},
      {"?", true, "", -1},
      {"??", false, "a", -1},
      // Leftmost match, also after a failed partial attempt.
      {"aab", false, "aaab aab", 1},
      {"?b", false, "xbyb", 0},
      {"a?a", false, "aaaa", 0},
      // Non-letters are not folded.
      {"[1]", true, "{1} [1]", 4},
      {"\xc4", true, "\xe4\xc4", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table(c.text, c.anyCase, c.record), c.expected)
        << "text \"" << c.text << "\" in \"" << c.record << "\"";
}

// The escape pair stands for one literal "?"; elsewhere the escape
// character is an ordinary one.
TEST(TableMatcher, EscapeCharacter) {
  const std::vector<Case> cases = {
      {"a&?c", false, "a?c", 0},
      {"a&?c", false, "ab?c", -1},
      {"a&?c", false, "abc", -1},
      {"a&?c", false, "xxabc a?c", 6},
      {"A&?C", true, "A?c", 0},
      {"&?", false, "?", 0},
      {"&?", false, "&", -1},
      {"a&b", false, "a&b", 0},  // not before "?": ordinary
      {"a&b", false, "ab", -1},
      {"a&", false, "xa&", 1},   // a trailing escape is ordinary
      {"&&?", false, "&?", 0},   // the second "&" is the one before "?"
      {"&&?", false, "&&x", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table(c.text, c.anyCase, c.record), c.expected)
        << "text \"" << c.text << "\" in \"" << c.record << "\"";

  EXPECT_EQ(table("a&?c", false, "a&?c", '%'), 0);  // another escape character
  EXPECT_EQ(table("a%?c", false, "a?c", '%'), 0);
  EXPECT_EQ(table("a%?c", false, "abc", '%'), -1);
}

TEST(Matchers, TextLongerThanRecordNeverMatches) {
  EXPECT_EQ(plain("abcd", "abc"), -1);
  EXPECT_EQ(table("ABCD", true, "abc"), -1);
  EXPECT_EQ(table("????", false, "abc"), -1);
  EXPECT_EQ(plain("abc", "abc"), 0);
  EXPECT_EQ(table("a&?", false, "a?"), 0);  // the pair takes one position
  EXPECT_EQ(plain("x", ""), -1);
  EXPECT_EQ(findPlain(nullptr, 0, bytes("x"), 1), -1);
  TableMatcher m(bytes("X"), 1, true, '&');
  EXPECT_EQ(m.find(nullptr, 0), -1);
}

TEST(Matchers, AnyBytesInRecords) {
  const std::string rec = "\x00\x80\xff\x00zz\x00\xe9t\xe9"s;
  EXPECT_EQ(plain("\x00z"s, rec), 3);
  EXPECT_EQ(plain("\xe9t\xe9", rec), 7);
  EXPECT_EQ(plain("\xff\x00"s, rec), 2);
  EXPECT_EQ(table("\xe9?\xe9", false, rec), 7);
  EXPECT_EQ(table("Z?\xe9", true, rec), 5);
  EXPECT_EQ(table("?\x80", false, rec), 0);
  // A text byte 0 matches nothing through the table (0 means "no match").
  EXPECT_EQ(table("\x00z"s, false, rec), -1);
}

TEST(FindPlain, LeftmostAndExact) {
  EXPECT_EQ(plain("abc", "ABC Abc aBC abc"), 12);
  EXPECT_EQ(plain("aab", "aaab aab"), 1);
  EXPECT_EQ(plain("b", "abcb"), 1);
  EXPECT_EQ(plain("cb", "abcb"), 2);
  EXPECT_EQ(plain("bc", "abcb"), 1);
  EXPECT_EQ(plain("a?c", "abc a?c"), 4);  // no wildcard in this method
  EXPECT_EQ(plain("cbx", "abcb"), -1);    // fits only past the end
}

// Naive leftmost search with the same rules, written out longhand.
long reference(const std::string& text, bool anyCase, const std::string& rec) {
  std::vector<int> pat;  // -1 for a wildcard
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '?') {
      pat.push_back('?');
      ++i;
    } else {
      pat.push_back(text[i] == '?' ? -1 : uint8_t(text[i]));
    }
  }
  auto fold = [&](int c) { return anyCase && c >= 'a' && c <= 'z' ? c - 32 : c; };
  for (size_t s = 0; s + pat.size() <= rec.size(); ++s) {
    size_t k = 0;
    while (k < pat.size() && (pat[k] < 0 || fold(uint8_t(rec[s + k])) == fold(pat[k]))) ++k;
    if (k == pat.size()) return long(s);
  }
  return -1;
}

// Many random records over a small alphabet, so that partial matches and
// matches near both ends are frequent; lengths cross the 8-byte steps.
TEST(Matchers, AgreeWithNaiveSearch) {
  std::mt19937 rng(12345);
  const std::string alphabet = "aAbB?&\x80\xe1";
  auto pick = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string rec = pick(rng() % 60);
    std::string text = pick(1 + rng() % 4);
    const bool anyCase = rng() % 2;
    if (anyCase)
      for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    const long want = reference(text, anyCase, rec);
    ASSERT_EQ(table(text, anyCase, rec), want) << text << " in " << rec << " anyCase " << anyCase;
    // Looked for by its rarest characters in a sample, the same.
    const std::string sample = pick(rng() % 8);
    TableMatcher rare(bytes(text), text.size(), anyCase, '&');
    rare.anchorOnRarest(bytes(sample), sample.size());
    ASSERT_EQ(rare.find(bytes(rec), rec.size()), want) << text << " in " << rec << " sample " << sample;
    if (text.find('?') == std::string::npos && text.find('&') == std::string::npos) {
      ASSERT_EQ(plain(text, rec), reference(text, false, rec)) << text << " in " << rec;
    }
    found += want >= 0;
  }
  EXPECT_GT(found, 2000);  // the fixture really exercises matches
}

}  // namespace
}  // namespace kelp
