// Matching a search text in a line record of UTF-8 text, character by
// character: a well-formed UTF-8 sequence is one character, and so is each
// byte that is not part of one (it matches only the same lone byte).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelp {

class Utf8Matcher {
 public:
  struct Match {
    long at = -1;       // record offset of the leftmost match, -1 for none
    size_t length = 0;  // the record bytes it covers
  };

  // With anyCase, characters match in any of their cases (folded as
  // search/case_fold.h says, so a match may take more or fewer bytes than
  // the text). With wildcards "?" matches any one character, unless it
  // directly follows the escape character: the pair is one literal "?".
  Utf8Matcher(const uint8_t* text, size_t len, bool anyCase, bool wildcards, uint8_t escapeChar);

  Match find(const uint8_t* record, size_t len) const;

  // The bytes a block must hold for a line of it to match: for the text's
  // character whose forms are least frequent in sample (a block of the
  // file), a byte of each form, the rarest of its bytes there. Blanks
  // (which TABs become) and wildcards never count. Empty when no character
  // will do.
  std::vector<uint8_t> bytesNeeded(const uint8_t* sample, size_t sampleLen) const;

  // The runs of the text's own characters between its blanks, control
  // characters and wildcards, each a matcher of its own: a line that
  // matches holds every one of them.
  std::vector<Utf8Matcher> literalRuns() const;
  size_t characters() const { return pattern_.size(); }

  // Look for the character of the text whose forms begin with the bytes
  // least frequent in sample (a block of the file) first.
  void anchorOnRarest(const uint8_t* sample, size_t sampleLen);

 private:
  // One character of the text: the character (folded with anyCase; a lone
  // byte as LoneByte + its value), or any character.
  struct Element {
    char32_t ch = 0;
    bool any = false;
  };
  static constexpr char32_t LoneByte = 0x110000;

  Utf8Matcher(const Utf8Matcher& whole, size_t from, size_t to);
  void chooseAnchor(const size_t* seen = nullptr);  // seen: 256 counts
  char32_t charAt(const uint8_t* p, size_t n, size_t& length) const;
  // The text's character at element k, as byte strings: every form that
  // matches it.
  std::vector<std::vector<uint8_t>> formsOf(const Element& e) const;
  // The match that starts at record[at], or nothing (length 0 and at -1).
  Match matchAt(const uint8_t* record, size_t len, size_t at) const;
  long startBefore(const uint8_t* record, size_t at, size_t characters) const;

  std::vector<Element> pattern_;
  bool anyCase_;
  long anchor_ = -1;                // first element that is not a wildcard
  bool anchorLone_ = false;         // it is a lone byte (its candidates need a boundary check)
  std::vector<uint8_t> firstBytes_;  // the first bytes of the anchor's forms
  bool frequent_ = false;            // they are frequent in the sample
  long neighbour_ = 0;               // a byte offset from the anchor's first byte, or 0
  std::vector<uint8_t> neighbourBytes_;  // what that byte is in any match
};

}  // namespace kelp
