// Matching a search text in one line record.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelp {

// The first byte in [p, end) that is one of set (n bytes), or nullptr.
const uint8_t* findAnyOf(const uint8_t* p, const uint8_t* end, const uint8_t* set, size_t n);

// The first (plain) method: exact text, no wildcard. Returns the offset of
// the leftmost match in the record, or -1. An empty text matches at 0.
long findPlain(const uint8_t* record, size_t len, const uint8_t* text, size_t textLen);

// The bytes a block must hold for a line of it to match the text, found
// like memchr finds a byte: the record bytes that stand for the text's
// least frequent character in sample (a block of the file), in either case
// with anyCase, and with highBit the same with bit 7 set (the 7 and *
// settings strip it). Blanks (which TABs and control characters become) and
// wildcards ("?", unless it follows the escape character, with wildcards)
// never count. Empty when no character will do.
std::vector<uint8_t> bytesNeeded(const uint8_t* text, size_t len, bool anyCase, bool wildcards,
                                 uint8_t escapeChar, bool highBit, const uint8_t* sample,
                                 size_t sampleLen);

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

  // The runs of the text's own characters between its blanks, control
  // characters and wildcards, each a matcher of its own: a line that
  // matches holds every one of them.
  std::vector<TableMatcher> literalRuns() const;

  // Look for the character of the text least frequent in sample (a block
  // of the file) first, rather than for the first one.
  void anchorOnRarest(const uint8_t* sample, size_t sampleLen);

 private:
  static constexpr uint16_t AnyChar = 0x100;  // a wildcard element of pattern_

  TableMatcher(const TableMatcher& whole, size_t from, size_t to);

  void compile(bool anyCase);
  void chooseAnchor(const std::array<size_t, 256>* seen = nullptr);
  bool matchesAt(const uint8_t* at) const;
  long findAnchored(const uint8_t* record, size_t len, size_t from) const;
  long findPaired(const uint8_t* record, size_t len) const;
  int bytesFor(uint16_t element, std::array<uint8_t, 4>& bytes) const;

  std::string text_;
  std::array<uint8_t, 256> table_{};
  uint8_t escape_;
  // One element per record position: the table value it needs, or AnyChar.
  std::vector<uint16_t> pattern_;
  bool never_ = false;      // a text byte 0 can never match through the table
  long anchor_ = -1;        // first non-wildcard element, -1 when all are "?"
  int anchorBytes_ = 0;     // how many record bytes satisfy the anchor
  std::array<uint8_t, 4> anchorByte_{};  // the first four of them
  // A second element looked at together with the anchor, sixteen starts a
  // step, where the anchor is frequent in the sample; else -1.
  long second_ = -1;
  int secondBytes_ = 0;
  std::array<uint8_t, 4> secondByte_{};
};

}  // namespace kelp
