// The blanks the TABs of a window of 64 columns add beyond their own column,
// with a tab interval of a power of two: a TAB ends at a tab stop, so its
// blanks come from its distance to the TAB or line end before it alone (or,
// for a TAB with neither before it in the window, to where the column last
// stood at a tab stop), and no TAB waits for the blanks of the one before.
// windowTabBlanks takes one window, TAB by TAB; tabBlanksAfterEvents4 four
// at once with AVX2, with no branch, and tabBlanksAfterEvents8 eight with
// AVX-512. Header only and always inlined, so
// that they are compiled with the instructions of the function that uses
// them (TZCNT, LZCNT and BZHI in the counts chosen at run time).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kelp {

// v, which the compiler may not reason about: a selection by a mask made of
// it stays arithmetic rather than becoming a branch that ordinary text
// would mispredict (whether a window holds a second TAB).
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

#if defined(__x86_64__)
// The bits of each 64-bit lane counted.
__attribute__((target("avx2"), always_inline)) inline __m256i laneBitCounts(__m256i v) {
  const __m256i nibbles = _mm256_set1_epi8(0x0F);
  const __m256i counts = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                          0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i lo = _mm256_shuffle_epi8(counts, _mm256_and_si256(v, nibbles));
  const __m256i hi = _mm256_shuffle_epi8(counts, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibbles));
  return _mm256_sad_epu8(_mm256_add_epi8(lo, hi), _mm256_setzero_si256());
}

// Four windows at once, a window of 64 columns in each 64-bit lane of tabs
// and events (as for windowTabBlanks): each lane's blanks of the TABs with
// an LF or TAB before them in their window, with no branch on where or how
// many they are; a first TAB before every other event of its window, whose
// blanks depend on the windows before, counts nothing. With the interval
// 2^k, a TAB at column a after an event at column p adds (p - a) modulo
// 2^k, the low k bits of the difference, worked out bit-sliced across the
// 64 columns: for each bit j of p, a fill carries the bit from each event
// up to the next one (an addition whose carries run from an event with the
// bit to the next event without it), and shifted one column on gives each
// column bit j of the event before it; a bit-sliced subtraction of the
// column's own number follows, and each bit of the difference is counted at
// the TABs.
__attribute__((target("avx2"), always_inline)) inline __m256i tabBlanksAfterEvents4(__m256i tabs, __m256i events,
                                                                                  unsigned tabInterval) {
  const unsigned k = static_cast<unsigned>(std::countr_zero(tabInterval));
  // The columns whose number has bit j.
  static constexpr uint64_t Columns[6] = {0xAAAAAAAAAAAAAAAAu, 0xCCCCCCCCCCCCCCCCu, 0xF0F0F0F0F0F0F0F0u,
                                          0xFF00FF00FF00FF00u, 0xFFFF0000FFFF0000u, 0xFFFFFFFF00000000u};
  const __m256i ones = _mm256_set1_epi8(-1), zero = _mm256_setzero_si256();
  // The TABs after another event: without the lowest event.
  const __m256i lowest = _mm256_and_si256(events, _mm256_sub_epi64(zero, events));
  const __m256i after = _mm256_andnot_si256(lowest, tabs);
  __m256i borrow = zero, sum = zero;
  for (unsigned j = 0; j < k && j < 6; ++j) {
    const __m256i column = _mm256_set1_epi64x(static_cast<long long>(Columns[j]));
    const __m256i set = _mm256_and_si256(events, column);       // events with bit j
    const __m256i clear = _mm256_andnot_si256(column, events);  // events without it
    const __m256i open = _mm256_xor_si256(clear, ones);
    const __m256i carried = _mm256_add_epi64(set, open);
    const __m256i filled = _mm256_andnot_si256(clear, _mm256_or_si256(_mm256_xor_si256(carried, open), set));
    const __m256i before = _mm256_slli_epi64(filled, 1);  // bit j of the event before each column
    const __m256i differ = _mm256_xor_si256(before, column);
    const __m256i bit = _mm256_xor_si256(differ, borrow);
    borrow = _mm256_or_si256(_mm256_andnot_si256(before, column), _mm256_andnot_si256(differ, borrow));
    const __m256i counted = laneBitCounts(_mm256_and_si256(bit, after));
    sum = _mm256_add_epi64(sum, _mm256_sll_epi64(counted, _mm_cvtsi32_si128(static_cast<int>(j))));
  }
  // Bit 6 of the difference, negative and above -64, for an interval of 128.
  if (k > 6) sum = _mm256_add_epi64(sum, _mm256_slli_epi64(laneBitCounts(after), 6));
  return sum;
}

// The same with AVX-512, eight windows at once. (The complements and shifts
// are written as operators: g++ 12 warns of its own intrinsics for them.)
#define KELP_AVX512_INLINE __attribute__((target("avx512f,avx512bw"), always_inline)) inline
KELP_AVX512_INLINE __m512i laneBitCounts8(__m512i v) {
  alignas(64) static constexpr uint8_t Counts[64] = {
      0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
      0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  const __m512i nibbles = _mm512_set1_epi8(0x0F), counts = _mm512_load_si512(Counts);
  const __m512i lo = _mm512_shuffle_epi8(counts, _mm512_and_si512(v, nibbles));
  const __m512i hi = _mm512_shuffle_epi8(counts, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibbles));
  return _mm512_sad_epu8(_mm512_add_epi8(lo, hi), _mm512_setzero_si512());
}

KELP_AVX512_INLINE __m512i tabBlanksAfterEvents8(__m512i tabs, __m512i events, unsigned tabInterval) {
  const unsigned k = static_cast<unsigned>(std::countr_zero(tabInterval));
  static constexpr uint64_t Columns[6] = {0xAAAAAAAAAAAAAAAAu, 0xCCCCCCCCCCCCCCCCu, 0xF0F0F0F0F0F0F0F0u,
                                          0xFF00FF00FF00FF00u, 0xFFFF0000FFFF0000u, 0xFFFFFFFF00000000u};
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lowest = _mm512_and_si512(events, _mm512_sub_epi64(zero, events));
  const __m512i after = ~lowest & tabs;
  __m512i borrow = zero, sum = zero;
  for (unsigned j = 0; j < k && j < 6; ++j) {
    const __m512i column = _mm512_set1_epi64(static_cast<long long>(Columns[j]));
    const __m512i set = _mm512_and_si512(events, column);
    const __m512i clear = ~column & events;
    const __m512i open = ~clear;
    const __m512i carried = _mm512_add_epi64(set, open);
    const __m512i filled = ~clear & _mm512_or_si512(_mm512_xor_si512(carried, open), set);
    const __m512i before = filled << 1;
    const __m512i differ = _mm512_xor_si512(before, column);
    const __m512i bit = _mm512_xor_si512(differ, borrow);
    borrow = _mm512_or_si512(~before & column, ~differ & borrow);
    sum = _mm512_add_epi64(sum, laneBitCounts8(_mm512_and_si512(bit, after)) << j);
  }
  if (k > 6) sum = _mm512_add_epi64(sum, laneBitCounts8(after) << 6);
  return sum;
}
#undef KELP_AVX512_INLINE
#endif

}  // namespace kelp
