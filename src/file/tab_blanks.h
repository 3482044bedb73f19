// The blanks the TABs of a window of 64 columns add beyond their own column,
// with a tab interval of a power of two: a TAB ends at a tab stop, so its
// blanks come from its distance to the TAB or line end before it alone (or,
// for a TAB with neither before it in the window, to where the column last
// stood at a tab stop), and no TAB waits for the blanks of the one before.
// Header only and always inlined, so that it is compiled with the
// instructions of the function that uses it (TZCNT, LZCNT and BZHI in the
// counts chosen at run time).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kelp {

// v, which the compiler may not reason about: a selection by a mask made of
// it stays arithmetic rather than becoming a branch that ordinary text
// would mispredict (whether a window holds an LF, or a second TAB).
[[gnu::always_inline]] inline uint64_t opaque(uint64_t v) {
  asm("" : "+r"(v));
  return v;
}

// tabs and events (the TABs and the line ends, tabs among them) hold a bit
// a column; low is the tab interval less one (an interval of 1 to 128);
// stopFrom is where, counted from the window's first column, the column
// last stood at a tab stop before it (any value of the same residue modulo
// the interval: 0 - column for a line in progress).
[[gnu::always_inline]] inline size_t windowTabBlanks(uint64_t tabs, uint64_t events, size_t low, size_t stopFrom) {
  // A TAB at column at after an event at column prev adds (prev - at)
  // modulo the interval; with lz the leading zeros of the events below it,
  // prev is 63 - lz, and 63 - lz - at is ~(lz + at + 64) modulo every
  // interval up to 128. With no event below, lz is 64 and stopFrom - 1
  // stands for prev.
  auto blanksAt = [&](uint64_t m) {  // the TAB at m's lowest bit
    const auto at = static_cast<size_t>(std::countr_zero(m)) & 63;
    const uint64_t before = events & ((uint64_t{1} << at) - 1);
    const auto lz = static_cast<size_t>(std::countl_zero(before));
    return ~(lz + at + 64) & low;
  };
  // The first two TABs without a branch on how many there are (a window of
  // ordinary text holds none, one or two at random), masked when missing;
  // the masks are hidden from the compiler, which would make branches of
  // them again.
  auto opaque = [](size_t v) {
    asm("" : "+r"(v));
    return v;
  };
  uint64_t m = tabs;
  const auto firstAt = static_cast<size_t>(std::countr_zero(m)) & 63;
  const size_t alone = opaque(0 - size_t{(events & ((uint64_t{1} << firstAt) - 1)) == 0});
  size_t blanks = ((blanksAt(m) + (stopFrom & alone)) & low) & opaque(0 - size_t{m != 0});
  m &= m - 1;
  blanks += blanksAt(m) & opaque(0 - size_t{m != 0});
  m &= m - 1;
  for (; m != 0; m &= m - 1) blanks += blanksAt(m);
  return blanks;
}

}  // namespace kelp
