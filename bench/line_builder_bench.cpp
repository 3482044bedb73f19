// Line building over 16 MB of ordinary text, block by block as the viewer
// loads it (each block starts where the previous one's complete lines end).
// Each method is timed against a memchr pass over the same bytes (one call
// a block, streaming through it), alternately in the same loop; the "vs_memchr" counter is the
// method's speed divided by memchr's (memchr time / method time) over all
// passes, "vs_memchr_best" the same for the fastest pass of each, which
// other work on the machine disturbs less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "file/line_builder.h"

namespace {

using kelp::BlockSize;
using kelp::LineAreaSize;
using kelp::LineBuilder;
using kelp::LineSettings;

const char* const Words[] = {
    "int",    "return", "const",  "auto",    "if",     "for",   "while", "std::string",
    "size_t", "buffer", "count",  "offset",  "line",   "block", "(i)",   "= 0;",
    "++i)",   "{",      "}",      "nullptr", "->next", "data",  "&&",    "||",
    "read",   "open",   "close",  "file",    "error",  "value", "0x1F",  "// note"};

const char* const Levels[] = {"INFO ", "DEBUG", "WARN ", "ERROR"};

// Deterministic mix of source-like lines (tab indents, now and then a TAB
// before a trailing comment) and log-like lines, ended by CR LF or by LF.
std::vector<uint8_t> makeText() {
  std::mt19937 rng(1993);
  std::string text;
  const size_t target = 16u << 20;
  text.reserve(target + 256);
  unsigned second = 0;
  while (text.size() < target) {
    const bool log = rng() % 3 == 0;
    if (log) {
      char stamp[40];
      std::snprintf(stamp, sizeof stamp, "2024-03-%02u %02u:%02u:%02u.%03u ",
                    1 + second / 86400 % 28, second / 3600 % 24, second / 60 % 60, second % 60,
                    unsigned(rng() % 1000));
      ++second;
      text += stamp;
      text += Levels[rng() % 4];
      text += " [worker-";
      text += std::to_string(rng() % 16);
      text += "] ";
    } else {
      text.append(rng() % 5, '\t');
    }
    const size_t words = rng() % 12;
    for (size_t w = 0; w < words; ++w) {
      if (w) text += ' ';
      text += Words[rng() % (sizeof Words / sizeof *Words)];
    }
    if (!log && rng() % 8 == 0) text.append(1 + rng() % 2, '\t') += "/* see above */";
    text += rng() % 5 < 3 ? "\r\n" : "\n";
  }
  text.resize(target);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t>& text() {
  static std::vector<uint8_t> t = makeText();  // benchmark fixture only
  return t;
}

// The baseline: one streaming memchr pass over each block, for a byte the
// text does not hold, so that every byte is read once by the C library's
// fastest scan, with no per-line call in it. Returns the blocks scanned.
size_t memchrPass(const std::vector<uint8_t>& t) {
  size_t blocks = 0;
  for (size_t pos = 0; pos < t.size(); pos += BlockSize) {
    const size_t count = std::min(BlockSize, t.size() - pos);
    const void* hit = std::memchr(t.data() + pos, 0, count);
    benchmark::DoNotOptimize(hit);
    if (!hit) ++blocks;
  }
  return blocks;
}

// Builds the whole text block by block; returns the lines built.
size_t buildPass(std::vector<uint8_t>& t, const LineSettings& s, uint8_t* area) {
  size_t lines = 0;
  size_t pos = 0;
  while (pos < t.size()) {
    const size_t count = std::min(BlockSize, t.size() - pos);
    const kelp::BuildResult r =
        LineBuilder::build(t.data() + pos, count, uint32_t(pos), s, area);
    lines += r.lines;
    if (r.usedBytes == 0) break;
    pos += r.usedBytes;
  }
  return lines;
}

void runAgainstMemchr(benchmark::State& state, const LineSettings& s) {
  std::vector<uint8_t>& t = text();
  std::vector<uint8_t> area(LineAreaSize);
  using Clock = std::chrono::steady_clock;
  double own = 0, base = 0;
  double bestOwn = 1e9, bestBase = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const size_t built = buildPass(t, s, area.data());
    const auto t1 = Clock::now();
    const size_t scanned = memchrPass(t);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(built);
    benchmark::DoNotOptimize(scanned);
    if (built == 0 || scanned == 0) state.SkipWithError("no lines");
    const double d = std::chrono::duration<double>(t1 - t0).count();
    const double m = std::chrono::duration<double>(t2 - t1).count();
    own += d;
    base += m;
    bestOwn = std::min(bestOwn, d);
    bestBase = std::min(bestBase, m);
    state.SetIterationTime(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
  state.counters["vs_memchr"] = own > 0 ? base / own : 0;
  state.counters["vs_memchr_best"] = bestOwn > 0 ? bestBase / bestOwn : 0;
}

void BM_Memchr(benchmark::State& state) {
  const std::vector<uint8_t>& t = text();
  for (auto _ : state) benchmark::DoNotOptimize(memchrPass(t));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

void BM_Copying(benchmark::State& state) {
  LineSettings s;
  s.junkFilter = false;
  s.tabExpansion = false;
  runAgainstMemchr(state, s);
}

void BM_PerCharacter(benchmark::State& state) {
  runAgainstMemchr(state, LineSettings{});  // the initial settings: junk filter and tabs on
}

void BM_Hex(benchmark::State& state) {
  LineSettings s;
  s.hexMode = true;
  runAgainstMemchr(state, s);
}

}  // namespace

BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copying)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerCharacter)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hex)->UseManualTime()->Unit(benchmark::kMillisecond);
