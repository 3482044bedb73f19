// Matching a search text in one line record.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelp {

// The first (plain) method: exact text, no wildcard. Returns the offset of
// the leftmost match in the record, or -1.
long findPlain(const uint8_t* record, size_t len, const uint8_t* text, size_t textLen);

// The second (table) method: "?" matches any character unless it directly
// follows the escape character; with anyCase, letters match in either case
// (the text is expected in upper case already).
class TableMatcher {
 public:
  TableMatcher(const uint8_t* text, size_t textLen, bool anyCase, uint8_t escapeChar);
  long find(const uint8_t* record, size_t len) const;

 private:
  std::string text_;
  std::array<uint8_t, 256> table_{};
  uint8_t escape_;
};

}  // namespace kelp
