// Line building of a coloured `git log --stat` (16 MB, SGR escapes on
// every commit line and every stat line) with the colours shown, against
// classic text over the same bytes, in the same loop, alternately.
// "colour_vs_classic" is classic time / colour time over all passes (1.0:
// as fast), "_best" the same for the fastest pass of each. And the same
// log without its escapes, colours on against off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "file/line_builder.h"
#include "file/text_style.h"

namespace {

using kelp::BlockSize;
using kelp::LineAreaSize;
using kelp::LineBuilder;
using kelp::LineSettings;

const char* const Words[] = {"Fix",   "the",     "line", "builder", "when",  "a",      "block", "ends",
                             "in",    "escape",  "add",  "tests",   "for",   "colour", "speed", "of",
                             "merge", "changes", "from", "main",    "ruler", "wrap",   "tabs",  "search"};
const char* const Files[] = {"src/file/line_builder.cpp", "src/display/draw_line.cpp", "tests/viewer_test.cpp",
                             "README.md", "src/platform/renderer.cpp"};

// The generator has a fixed seed and its values are taken with %, not through a library
// distribution, so every call returns the same bytes. BM_ColourlessText relies on this: its text
// is the other benchmark's log less the escapes.
std::vector<uint8_t> makeGitLog() {
  std::mt19937 rng(2026);
  std::string text;
  const size_t target = 16u << 20;
  auto hex = [&](int n) {
    std::string h;
    for (int k = 0; k < n; ++k) h += "0123456789abcdef"[rng() % 16];
    return h;
  };
  while (text.size() < target) {
    text.append("\x1b[33mcommit ").append(hex(40)).append("\x1b[m");
    // About one commit in eight gets this decoration, which puts several short sequences, some
    // with two parameters, on one line.
    if (rng() % 8 == 0) text += "\x1b[33m (\x1b[m\x1b[1;36mHEAD -> \x1b[m\x1b[1;32mmain\x1b[m\x1b[33m)\x1b[m";
    text += "\nAuthor: A Developer <dev@example.com>\nDate:   Sun Dec 20 20:54:04 2026 +0000\n\n";
    for (int l = 0, n = 1 + static_cast<int>(rng() % 4); l < n; ++l) {
      text += "   ";
      for (int w = 0, m = 3 + static_cast<int>(rng() % 9); w < m; ++w) {
        text += ' ';
        text += Words[rng() % (sizeof Words / sizeof *Words)];
      }
      text += '\n';
    }
    text += '\n';
    const int files = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < files; ++f) {
      const int plus = static_cast<int>(rng() % 20), minus = static_cast<int>(rng() % 10);
      char head[80];
      // The longest name has 25 characters and the padding makes it 28, so head takes 36
      // characters and the 80 bytes never cut it.
      std::snprintf(head, sizeof head, " %-28s | %3d ", Files[rng() % 5], plus + minus);
      text += head;
      // With a count of 0 the opening and closing sequences are still written, with nothing
      // between them.
      text.append("\x1b[32m").append(static_cast<size_t>(plus), '+').append("\x1b[m");
      text.append("\x1b[31m").append(static_cast<size_t>(minus), '-').append("\x1b[m\n");
    }
    text.append(" ").append(std::to_string(files)).append(" files changed, 12 insertions(+), 4 deletions(-)\n\n");
  }
  // The loop adds whole commits and so runs past the target. The cut makes the size exact, and may
  // fall inside a line or an escape sequence.
  text.resize(target);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Hands the text to the builder a block at a time and returns the lines built. Each call moves on
// by the bytes used, not the bytes offered, so what the builder left at the end of one block is
// offered again at the start of the next. The same area serves every block; runs is null for the
// passes without colours.
size_t buildPass(std::vector<uint8_t>& t, const LineSettings& s, uint8_t* area, std::vector<kelp::StyleRun>* runs) {
  size_t lines = 0;
  for (size_t pos = 0; pos < t.size();) {
    const size_t count = std::min(BlockSize, t.size() - pos);
    const kelp::BuildResult r = LineBuilder::build(t.data() + pos, count, pos, s, area, runs);
    lines += r.lines;
    // With no bytes used pos would stay where it is and the loop would never end, so the pass
    // stops with the lines counted so far.
    if (r.usedBytes == 0) break;
    pos += r.usedBytes;
  }
  return lines;
}

void BM_ColouredGitLog(benchmark::State& state) {
  // The library may call this function several times to settle the iteration count; being static,
  // the log is made once, before the timed loop.
  static std::vector<uint8_t> t = makeGitLog();  // benchmark fixture only
  std::vector<uint8_t> area(LineAreaSize);
  std::vector<kelp::StyleRun> runs;
  LineSettings classic, colour;
  colour.utf8 = true;
  colour.colours = true;
  using Clock = std::chrono::steady_clock;
  // The best times start far above what a pass can take, in seconds, so the first pass replaces
  // them.
  double own = 0, base = 0, bestOwn = 1e9, bestBase = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const size_t a = buildPass(t, colour, area.data(), &runs);
    const auto t1 = Clock::now();
    const size_t b = buildPass(t, classic, area.data(), nullptr);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    // Only an empty result counts as an error here; unlike in BM_ColourlessText the two line
    // counts are not compared.
    if (a == 0 || b == 0) state.SkipWithError("no lines");
    const double d = std::chrono::duration<double>(t1 - t0).count();
    const double c = std::chrono::duration<double>(t2 - t1).count();
    own += d;
    base += c;
    bestOwn = std::min(bestOwn, d);
    bestBase = std::min(bestBase, c);
    // Only the colour pass is reported as the iteration's time; the classic pass shows up in the
    // counters alone.
    state.SetIterationTime(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
  state.counters["colour_vs_classic"] = own > 0 ? base / own : 0;
  state.counters["colour_vs_classic_best"] = bestOwn > 0 ? bestBase / bestOwn : 0;
}

// Text without a single escape, colours on against colours off: what
// looking for escapes costs the text that has none ("on_vs_off", 1.0: as
// fast).
void BM_ColourlessText(benchmark::State& state) {
  static std::vector<uint8_t> t = [] {
    std::vector<uint8_t> log = makeGitLog();
    std::vector<uint8_t> plain;
    plain.reserve(log.size());
    for (size_t i = 0; i < log.size(); ++i) {
      // At an escape the inner loop runs to the closing 'm' and the outer ++i steps over it: for
      // "\x1b[33mcommit" the next byte kept is the 'c'. This works because the log holds only
      // sequences that end in 'm'. One cut off by the end of the log just ends both loops.
      if (log[i] != 0x1B) {
        plain.push_back(log[i]);
        continue;
      }
      while (i < log.size() && log[i] != 'm') ++i;  // the SGR sequence left out
    }
    return plain;
  }();
  std::vector<uint8_t> area(LineAreaSize);
  std::vector<kelp::StyleRun> runs;
  LineSettings off, on;
  // Both sides read UTF-8, so colours is the only setting set differently.
  off.utf8 = on.utf8 = true;
  on.colours = true;
  using Clock = std::chrono::steady_clock;
  double own = 0, base = 0, bestOwn = 1e9, bestBase = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const size_t a = buildPass(t, on, area.data(), &runs);
    const auto t1 = Clock::now();
    const size_t b = buildPass(t, off, area.data(), nullptr);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    // Without escapes the colours setting must not change the line count. Once a equals b, testing
    // a for 0 covers both.
    if (a == 0 || a != b) state.SkipWithError("not the same lines");
    const double d = std::chrono::duration<double>(t1 - t0).count();
    const double c = std::chrono::duration<double>(t2 - t1).count();
    own += d;
    base += c;
    bestOwn = std::min(bestOwn, d);
    bestBase = std::min(bestBase, c);
    state.SetIterationTime(d);
  }
  // The size is that of the stripped text, which is less than 16 MB.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
  state.counters["on_vs_off"] = own > 0 ? base / own : 0;
  state.counters["on_vs_off_best"] = bestOwn > 0 ? bestBase / bestOwn : 0;
}

BENCHMARK(BM_ColouredGitLog)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourlessText)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
