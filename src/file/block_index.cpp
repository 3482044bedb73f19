/*
 * Keeps the first line and starting byte of each block and finds the block that holds a line.
 * Starts are either computed from a fixed stride or stored in groups of 4096, and clear() chooses
 * which. Blocks enter in order through fill() or fillStrides(), and nextFirst_ and nextStart_ say
 * where the next one begins, which also gives the last filled block its end.
 */
#include "file/block_index.h"

#include <algorithm>
#include <new>

namespace kelp {

void BlockIndex::clear(uint64_t strideBytes, uint64_t strideLines) {
  groups_.clear();
  filled_ = 0;
  nextFirst_ = 1;
  nextStart_ = 0;
  // If either stride is 0 both become 0, so strideLines_ alone tells which form is in use.
  strideBytes_ = strideLines != 0 ? strideBytes : 0;
  strideLines_ = strideBytes_ != 0 ? strideLines : 0;
}

uint64_t BlockIndex::firstOf(uint64_t n) const {
  if (strideLines_ != 0) return (n - 1) * strideLines_ + 1;
  // Block 4097 is record 0 of the second group.
  const Group& g = groups_[(n - 1) / GroupBlocks];
  return g.first + g.records[(n - 1) % GroupBlocks].first;
}

uint64_t BlockIndex::startOf(uint64_t n) const {
  if (strideLines_ != 0) return (n - 1) * strideBytes_;
  const Group& g = groups_[(n - 1) / GroupBlocks];
  return g.start + g.records[(n - 1) % GroupBlocks].start;
}

IndexEntry BlockIndex::entry(uint64_t n) const {
  IndexEntry e;
  if (n == 0 || n > filled_ + 1) return e;
  if (n == filled_ + 1) {
    e.first = nextFirst_;
    e.start = nextStart_;
    return e;
  }
  e.first = firstOf(n);
  e.start = startOf(n);
  const bool lastFilled = n == filled_;
  e.last = (lastFilled ? nextFirst_ : firstOf(n + 1)) - 1;
  e.end = (lastFilled ? nextStart_ : startOf(n + 1)) - 1;
  return e;
}

bool BlockIndex::fill(uint64_t n, const IndexEntry& e) {
  if (n == 0 || n > filled_ + 1) return true;  // only ever in file order
  if (n < filled_) return true;                // built again, the same
  if (n == filled_ + 1) {
    if (filled_ >= ceiling_) return false;
    // Only the start is compared. A short block fits the stride by itself; the one filled after it
    // is what breaks it.
    if (strideLines_ != 0 && (e.first != firstOf(n) || e.start != startOf(n))) {
      // A block that broke the stride (a file that changed under us):
      // every block is recorded from here on.
      if (!recordAll()) return false;
    }
    if (strideLines_ == 0 && !append(e)) return false;
    ++filled_;
  }
  // Filling the last block again also comes here, so its end can move.
  nextFirst_ = e.last + 1;
  nextStart_ = e.end + 1;
  return true;
}

bool BlockIndex::fillStrides(uint64_t n) {
  n = std::min(n, ceiling_);
  if (strideLines_ == 0 || n <= filled_) return false;
  // After a short last block the next start is off the stride, and counting on would give wrong
  // places.
  if (nextFirst_ != firstOf(filled_ + 1) || nextStart_ != startOf(filled_ + 1)) return false;
  filled_ = n;
  nextFirst_ = firstOf(n + 1);
  nextStart_ = startOf(n + 1);
  return true;
}

bool BlockIndex::append(const IndexEntry& e) {
  const uint64_t at = filled_ % GroupBlocks;
  try {
    if (at == 0) {
      Group g;
      g.start = e.start;
      g.first = e.first;
      // The records are left uninitialised, so only those of filled blocks may be read.
      g.records.reset(new Record[GroupBlocks]);
      groups_.push_back(std::move(g));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  Group& g = groups_.back();
  // Distances are held in 32 bits, so a group's blocks must start within that range of its base.
  g.records[at] = Record{static_cast<uint32_t>(e.start - g.start), static_cast<uint32_t>(e.first - g.first)};
  return true;
}

bool BlockIndex::recordAll() {
  const uint64_t n = filled_;
  std::vector<IndexEntry> kept;
  try {
    kept.reserve(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The entries are computed from the strides, so they must be copied before clear() drops them.
  for (uint64_t k = 1; k <= n; ++k) kept.push_back(entry(k));
  const uint64_t first = nextFirst_, start = nextStart_;
  clear();
  for (const IndexEntry& e : kept) {
    if (!append(e)) return false;
    ++filled_;
  }
  nextFirst_ = first;
  nextStart_ = start;
  return true;
}

void BlockIndex::unfillFrom(uint64_t n) {
  if (n == 0 || n > filled_) return;
  const IndexEntry e = entry(n);
  filled_ = n - 1;
  nextFirst_ = e.first;
  nextStart_ = e.start;
  // Rounding up keeps a partly filled group: 4096 blocks need one, 4097 need two. append() relies
  // on this when it adds to the last group.
  if (strideLines_ == 0) groups_.resize((filled_ + GroupBlocks - 1) / GroupBlocks);
}

uint64_t BlockIndex::blockOf(LineNo l) const {
  if (filled_ == 0 || l < 1 || l >= nextFirst_) return 0;
  if (strideLines_ != 0) return (l - 1) / strideLines_ + 1;
  // The last group starting at or below l, then its last block that does.
  auto g = std::upper_bound(groups_.begin(), groups_.end(), l.value(),
                            [](uint64_t v, const Group& x) { return v < x.first; });
  if (g == groups_.begin()) return 0;
  --g;
  const uint64_t groupNo = static_cast<uint64_t>(g - groups_.begin());
  // The last group may be partly filled, and the search must stop before its unset records.
  const uint64_t inGroup = std::min(GroupBlocks, filled_ - groupNo * GroupBlocks);
  const uint64_t rel = l - g->first;
  const Record* begin = g->records.get();
  // The search stops one past the wanted record, which is its number from 1. With firsts 0, 40 and
  // 95, a distance of 60 stops at index 2, the second block.
  const Record* r = std::upper_bound(begin, begin + inGroup, rel,
                                     [](uint64_t v, const Record& x) { return v < x.first; });
  return groupNo * GroupBlocks + static_cast<uint64_t>(r - begin);
}

size_t BlockIndex::bytesHeld() const {
  return groups_.size() * (sizeof(Group) + GroupBlocks * sizeof(Record));
}

}  // namespace kelp
