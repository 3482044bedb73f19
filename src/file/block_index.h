// The block index: for every block read so far, the lines it holds and
// where it starts in the file. Blocks are filled strictly in file order, so
// a block's last line and end are the next block's first line and start,
// less one, and the index keeps only where each block starts: a distance
// from the base of its group of blocks, eight bytes a block. Dump lines take
// the same bytes from every block but the last, so in hex mode the blocks
// are counted, not recorded.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/lineno.h"

namespace kelp {

struct IndexEntry {
  LineNo first;
  uint64_t start = 0;
  LineNo last;         // 0: not yet filled
  uint64_t end = 0;    // last byte taken into complete lines
};

class BlockIndex {
 public:
  // Forget every block. With a stride (hex mode) each block but the last
  // holds strideLines lines of strideBytes bytes.
  void clear(uint64_t strideBytes = 0, uint64_t strideLines = 0);
  // Blocks filled, from block 1 on.
  uint64_t filled() const { return filled_; }
  // Entry n (from 1): unfilled past filled(), block filled() + 1 with the
  // first line and start that follow the last filled block.
  IndexEntry entry(uint64_t n) const;
  // Fill block n: the next one, or a filled one again (its values do not
  // change, only the last filled block's end may). False when memory for
  // the record was refused.
  bool fill(uint64_t n, const IndexEntry& e);
  // Hex mode: blocks up to n filled at once without reading them, each a
  // whole stride (the file holds them all). False when the index does not
  // follow the stride, or n is not past the filled blocks.
  bool fillStrides(uint64_t n);
  // Blocks from n on are unfilled again.
  void unfillFrom(uint64_t n);
  // The filled block that holds line l: 0 when l lies past them, or below
  // the first.
  uint64_t blockOf(LineNo l) const;
  // Bytes the records take (for the memory figures).
  size_t bytesHeld() const;
  // For tests: memory is refused past this many filled blocks.
  void refusePast(uint64_t blocks) { ceiling_ = blocks; }

 private:
  static constexpr uint64_t GroupBlocks = 4096;
  struct Record {
    uint32_t start;  // from the group's base
    uint32_t first;
  };
  struct Group {
    uint64_t start = 0;
    uint64_t first = 0;
    std::unique_ptr<Record[]> records;
  };
  uint64_t firstOf(uint64_t n) const;  // n from 1 to filled_
  uint64_t startOf(uint64_t n) const;
  bool append(const IndexEntry& e);  // the record of block filled_ + 1
  bool recordAll();                  // from counted blocks to records

  std::vector<Group> groups_;
  uint64_t filled_ = 0;
  uint64_t nextFirst_ = 1;  // what block filled_ + 1 starts with
  uint64_t nextStart_ = 0;
  uint64_t strideBytes_ = 0;
  uint64_t strideLines_ = 0;
  uint64_t ceiling_ = UINT64_MAX;
};

}  // namespace kelp
