// Whether a block's raw bytes can hold a line that matches the search text,
// told by byte scans over the block, so that a forward search passes over
// the blocks that cannot without building their records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "search/matcher.h"
#include "search/utf8_matcher.h"

namespace kelp {

class BlockFilter {
 public:
  // needed: a block must hold one of these bytes (none: no such test).
  // linesAsRaw: a line's record is its raw bytes with TABs as blanks
  // wherever the block holds no other control character (so not under the
  // 7 and * settings); only then do the text's runs tell blocks apart.
  BlockFilter(std::vector<uint8_t> needed, bool linesAsRaw) : needed_(std::move(needed)), linesAsRaw_(linesAsRaw) {}

  // Runs of the text that every matching line holds, by kind of text;
  // each is looked for by its character least frequent in sample.
  void addRuns(const std::string& exactText);
  void addRuns(const TableMatcher& text, const uint8_t* sample, size_t sampleLen);
  void addRuns(const Utf8Matcher& text, const uint8_t* sample, size_t sampleLen);

  // Nothing to tell blocks apart by.
  bool empty() const { return needed_.empty() && !hasRuns(); }
  bool mayMatch(const uint8_t* raw, size_t count) const;

 private:
  bool hasRuns() const { return linesAsRaw_ && !(plain_.empty() && table_.empty() && utf8_.empty()); }

  std::vector<uint8_t> needed_;
  bool linesAsRaw_;
  std::vector<std::string> plain_;  // exact text between blanks and controls
  std::vector<TableMatcher> table_;
  std::vector<Utf8Matcher> utf8_;
};

}  // namespace kelp
