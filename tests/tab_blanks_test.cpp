// The blanks of a window's TABs after another LF or TAB of the window, four
// and eight windows at once, are those windowTabBlanks gives one TAB at a
// time, for every tab interval of a power of two.
#include "file/tab_blanks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/cpu_features.h"

namespace kelp {
namespace {

#if defined(__x86_64__)
using Lanes = std::array<uint64_t, 8>;

__attribute__((target("avx2"))) Lanes blanks4(const Lanes& tabs, const Lanes& events, unsigned interval) {
  Lanes out{};
  for (size_t at = 0; at < 8; at += 4) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tabs.data() + at));
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(events.data() + at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.data() + at), tabBlanksAfterEvents4(t, e, interval));
  }
  return out;
}

__attribute__((target("avx512f,avx512bw"))) Lanes blanks8(const Lanes& tabs, const Lanes& events, unsigned interval) {
  Lanes out{};
  _mm512_storeu_si512(out.data(), tabBlanksAfterEvents8(_mm512_loadu_si512(tabs.data()),
                                                        _mm512_loadu_si512(events.data()), interval));
  return out;
}

TEST(TabBlanks, WindowsAtOnceGiveWhatOneTabAtATimeGives) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937_64 rng(8);
  // Masks at random, sparse and dense, and the edges: none, every column,
  // the first or last column alone.
  std::vector<std::pair<uint64_t, uint64_t>> masks = {
      {0, 0}, {~uint64_t{0}, ~uint64_t{0}}, {1, 1}, {uint64_t{1} << 63, uint64_t{1} << 63},
      {uint64_t{1} << 63, 1 | uint64_t{1} << 63}, {0xAAAAAAAAAAAAAAAAu, ~uint64_t{0}}};
  for (int k = 0; k < 4000; ++k) {
    const uint64_t lfs = rng() & rng() & rng() & (k % 2 ? rng() : ~uint64_t{0});
    const uint64_t tabs = (k % 3 ? rng() & rng() : rng()) & ~lfs;
    masks.emplace_back(tabs, tabs | lfs);
  }
  while (masks.size() % 8 != 0) masks.emplace_back(0, 0);
  size_t compared = 0;
  for (unsigned interval = 1; interval <= 128; interval *= 2) {
    for (size_t at = 0; at < masks.size(); at += 8) {
      Lanes tabs, events, want;
      for (size_t lane = 0; lane < 8; ++lane) {
        tabs[lane] = masks[at + lane].first, events[lane] = masks[at + lane].second;
        const uint64_t e = events[lane];
        want[lane] = windowTabBlanks(tabs[lane] & ~(e & (0 - e)), e, interval - 1, 0);
      }
      ASSERT_EQ(blanks4(tabs, events, interval), want) << "interval " << interval << ", masks " << at;
      if (cpuHasAvx512Bw()) {
        ASSERT_EQ(blanks8(tabs, events, interval), want) << "interval " << interval << ", masks " << at;
        ++compared;
      }
    }
  }
  // Eight intervals, each over the masks eight at a time.
  if (cpuHasAvx512Bw()) {
    EXPECT_EQ(compared, masks.size());
  }
}
#endif

}  // namespace
}  // namespace kelp
