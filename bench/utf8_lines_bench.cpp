// Line building in UTF-8 text against classic text over the same 16 MB, in
// the same loop, alternately: ASCII text, mixed European text (German,
// French, Russian words among ASCII ones) and CJK text. "utf8_vs_classic" is
// classic time / UTF-8 time over all passes (1.0: as fast), "_best" the same
// for the fastest pass of each. BM_Utf8CountLog counts the lines of a log
// like that of scripts/bench-utf8.sh (the pass End makes) the same way,
// and BM_Utf8CountLogColours with the colour escapes looked for as well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "file/line_builder.h"

namespace {

using kelp::BlockSize;
using kelp::LineAreaSize;
using kelp::LineBuilder;
using kelp::LineSettings;

std::vector<uint8_t> makeText(const std::vector<std::string>& words, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  const size_t target = 16u << 20;
  while (text.size() < target) {
    if (rng() % 4 == 0) text += '\t';
    for (size_t w = 0, n = 3 + rng() % 12; w < n; ++w) {
      if (w) text += ' ';
      text += words[rng() % words.size()];
    }
    text += rng() % 3 ? "\n" : "\r\n";
  }
  text.resize(target);
  return std::vector<uint8_t>(text.begin(), text.end());
}

const std::vector<std::string> kAscii = {"int", "return", "buffer", "count", "offset", "line",
                                         "block", "error", "value", "read", "the", "file"};
const std::vector<std::string> kEuropean = {
    "Gr\xC3\xBC\xC3\x9F" "e", "aus", "K\xC3\xB6ln", "na\xC3\xAFve", "caf\xC3\xA9", "und", "die", "Stra\xC3\x9F" "e",
    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "le", "\xC3\xA9t\xC3\xA9", "M\xC3\xBCnchen", "f\xC3\xBCr", "of"};
const std::vector<std::string> kCjk = {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE4\xB8\xAD\xE6\x96\x87",
                                       "\xE6\x96\x87\xE5\xAD\x97", "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF",
                                       "\xE4\xB8\x96\xE7\x95\x8C", "\xE3\x80\x82"};

size_t buildPass(std::vector<uint8_t>& t, const LineSettings& s, uint8_t* area) {
  size_t lines = 0;
  for (size_t pos = 0; pos < t.size();) {
    const size_t count = std::min(BlockSize, t.size() - pos);
    const kelp::BuildResult r = LineBuilder::build(t.data() + pos, count, pos, s, area);
    lines += r.lines;
    if (r.usedBytes == 0) break;
    pos += r.usedBytes;
  }
  return lines;
}

// A log of 15 MB: a time, a word in brackets, a TAB, words, a TAB, words;
// German, French, Russian and CJK words among the ASCII ones.
std::vector<uint8_t> makeLog() {
  const std::vector<std::string> words = {
      "Gr\xC3\xBC\xC3\x9F" "e", "aus", "K\xC3\xB6ln", "na\xC3\xAFve", "caf\xC3\xA9", "request",
      "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
      "\xE4\xB8\xAD\xE6\x96\x87", "value", "Stra\xC3\x9F" "e", "ERROR", "INFO", "\xC3\xA9t\xC3\xA9", "int",
      "return"};
  std::mt19937 rng(19);
  std::string text;
  auto some = [&](unsigned lo, unsigned hi) {
    std::string r;
    for (unsigned k = 0, n = lo + rng() % (hi - lo + 1); k < n; ++k) r += (k ? " " : "") + words[rng() % words.size()];
    return r;
  };
  char time[32];
  for (unsigned i = 0; text.size() < 15'000'000; ++i) {
    std::snprintf(time, sizeof time, "2026-12-20 04:%02u:%02u [", i % 60, i % 60);
    text += time + words[rng() % words.size()] + "]\t" + some(2, 6) + "\t" + some(1, 6) + "\n";
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

size_t countPass(std::vector<uint8_t>& t, const LineSettings& s) {
  size_t lines = 0;
  for (size_t pos = 0; pos < t.size();) {
    const size_t count = std::min(BlockSize, t.size() - pos);
    const kelp::BuildResult r = LineBuilder::count(t.data() + pos, count, s);
    lines += r.lines;
    if (r.usedBytes == 0) break;
    pos += r.usedBytes;
  }
  return lines;
}

void runUtf8AgainstClassic(benchmark::State& state, std::vector<uint8_t>& t,
                           size_t (*pass)(std::vector<uint8_t>&, const LineSettings&), bool colours = false) {
  LineSettings classic, utf8;
  utf8.utf8 = true;
  utf8.colours = colours;
  using Clock = std::chrono::steady_clock;
  double own = 0, base = 0, bestOwn = 1e9, bestBase = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const size_t a = pass(t, utf8);
    const auto t1 = Clock::now();
    const size_t b = pass(t, classic);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    const double d = std::chrono::duration<double>(t1 - t0).count();
    const double c = std::chrono::duration<double>(t2 - t1).count();
    own += d;
    base += c;
    bestOwn = std::min(bestOwn, d);
    bestBase = std::min(bestBase, c);
    state.SetIterationTime(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
  state.counters["utf8_vs_classic"] = own > 0 ? base / own : 0;
  state.counters["utf8_vs_classic_best"] = bestOwn > 0 ? bestBase / bestOwn : 0;
}

void runUtf8AgainstClassic(benchmark::State& state, std::vector<uint8_t>& t) {
  static std::vector<uint8_t> area(LineAreaSize);
  runUtf8AgainstClassic(state, t, [](std::vector<uint8_t>& text, const LineSettings& s) {
    return buildPass(text, s, area.data());
  });
}

void BM_Utf8Ascii(benchmark::State& state) {
  static std::vector<uint8_t> t = makeText(kAscii, 1);
  runUtf8AgainstClassic(state, t);
}
void BM_Utf8European(benchmark::State& state) {
  static std::vector<uint8_t> t = makeText(kEuropean, 2);
  runUtf8AgainstClassic(state, t);
}
void BM_Utf8Cjk(benchmark::State& state) {
  static std::vector<uint8_t> t = makeText(kCjk, 3);
  runUtf8AgainstClassic(state, t);
}

void BM_Utf8CountLog(benchmark::State& state) {
  static std::vector<uint8_t> t = makeLog();
  runUtf8AgainstClassic(state, t, countPass);
}

// The same with colour escapes looked for, as KELP shows UTF-8 text (the
// classic text's colours are off, as they are there).
void BM_Utf8CountLogColours(benchmark::State& state) {
  static std::vector<uint8_t> t = makeLog();
  runUtf8AgainstClassic(state, t, countPass, true);
}

}  // namespace

BENCHMARK(BM_Utf8Ascii)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8European)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8Cjk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8CountLog)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8CountLogColours)->UseManualTime()->Unit(benchmark::kMillisecond);
