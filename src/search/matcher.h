// Matching a search text in one line record.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelp {

// The first (plain) method: exact text, no wildcard. Returns the offset of
// the leftmost match in the record, or -1. An empty text matches at 0.
long findPlain(const uint8_t* record, size_t len, const uint8_t* text, size_t textLen);

// The second (table) method: "?" matches any character unless it directly
// follows the escape character; with anyCase, letters match in either case
// (the text is expected in upper case already).
//
// The escape character followed by "?" stands for ONE literal "?" in the
// record: with "&", "a&?c" matches "a?c" and not "ab?c". Anywhere else the
// escape character is an ordinary character.
class TableMatcher {
 public:
  TableMatcher(const uint8_t* text, size_t textLen, bool anyCase, uint8_t escapeChar);
  long find(const uint8_t* record, size_t len) const;

  // Record positions one match takes (an escape pair counts once).
  size_t matchLength() const { return pattern_.size(); }

 private:
  static constexpr uint16_t AnyChar = 0x100;  // a wildcard element of pattern_

  void compile(bool anyCase);
  void chooseAnchor();
  bool matchesAt(const uint8_t* at) const;
  long findAnchored(const uint8_t* record, size_t len) const;

  std::string text_;
  std::array<uint8_t, 256> table_{};
  uint8_t escape_;
  // One element per record position: the table value it needs, or AnyChar.
  std::vector<uint16_t> pattern_;
  bool never_ = false;      // a text byte 0 can never match through the table
  long anchor_ = -1;        // first non-wildcard element, -1 when all are "?"
  int anchorBytes_ = 0;     // how many record bytes satisfy the anchor (1 or 2)
  std::array<uint8_t, 2> anchorByte_{};
};

}  // namespace kelp
