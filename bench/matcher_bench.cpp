// Searching the line records of 16 MB of ordinary text for a text found only
// on the last line. Each method is timed against glibc memmem over the same
// records in the same loop shape; the "vs_memmem" counter is memmem's time
// divided by the method's (1.0 = as fast, above 1 = faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "search/matcher.h"
#include "search/utf8_matcher.h"

namespace {

// The records lie end to end in data with no separator, so a search must keep to the length it is
// given. Offsets are stored, not pointers, because data may move while it grows.
struct Records {
  std::string data;
  std::vector<std::pair<size_t, size_t>> lines;  // offset, length
};

const char* const Words[] = {
    "the",    "of",      "and",     "to",     "in",      "file",   "line",  "screen",
    "a",      "is",      "that",    "for",    "with",    "viewer", "text",  "search",
    "window", "records", "display", "block",  "reading", "buffer", "menu",  "Options",
    "The",    "When",    "column",  "0x1F",   "42,",     "(see",   "below)", "data.",
    "editor", "printer", "mode",    "bottom", "top",     "page",   "key",   "status"};

// No word of the list occurs in it, so the random lines cannot hold it and only the line added
// last can match.
const std::string Needle = "quixotic zephyr";

Records makeRecords() {
  Records r;
  std::mt19937 rng(2024);
  const size_t target = 16u << 20;
  while (r.data.size() < target) {
    const size_t start = r.data.size();
    // Five in a hundred records are empty, the others aim at 10 to 119 characters. Whole words are
    // added until that is reached, so a record may run over by up to 7, to 126 at most.
    const size_t want = rng() % 100 < 5 ? 0 : 10 + rng() % 110;  // some empty lines
    while (r.data.size() - start < want) {
      if (r.data.size() > start) r.data += ' ';
      r.data += Words[rng() % (sizeof Words / sizeof *Words)];
    }
    r.lines.emplace_back(start, r.data.size() - start);
  }
  const size_t start = r.data.size();
  // Both spellings stand on this line: the capitalised one at offset 16, the lower-case one at 36.
  // A search that minds case has to pass over the first to hit the second.
  r.data += "and at last the Quixotic Zephyr and quixotic zephyr appear";
  r.lines.emplace_back(start, r.data.size() - start);
  return r;
}

const Records& records() {
  static const Records r = makeRecords();  // benchmark fixture only
  return r;
}

// Runs find over every record and returns the index of the last one that matched, or -1. It does
// not stop at a hit, so each method goes through the same records whatever it finds.
template <class Find>
long lastHitLine(const Records& r, Find find) {
  long hit = -1;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(r.data.data());
  for (size_t i = 0; i < r.lines.size(); ++i) {
    const auto [off, len] = r.lines[i];
    // Offset 0 is a hit at the start of the record; only a negative result means none.
    if (find(base + off, len) >= 0) hit = long(i);
  }
  return hit;
}

// Goes through the same template as the methods, so the cost of the loop is on both sides of the
// ratio. The pointer from memmem becomes an offset, as lastHitLine expects.
long memmemPass(const Records& r) {
  return lastHitLine(r, [](const uint8_t* rec, size_t len) -> long {
    const void* p = memmem(rec, len, Needle.data(), Needle.size());
    return p ? long(static_cast<const uint8_t*>(p) - rec) : -1;
  });
}

// Times one pass of the method and one of memmem per iteration, alternately.
template <class Pass>
void runAgainstMemmem(benchmark::State& state, Pass pass) {
  // Fetched before the loop, so that making the records on first use is not timed.
  const Records& r = records();
  using Clock = std::chrono::steady_clock;
  double own = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    long a = pass(r);
    auto t1 = Clock::now();
    long b = memmemPass(r);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    // The right answer is the last index, lines.size() - 1. A false hit on an earlier line alone
    // would not show here, since the later hit replaces it.
    if (a != long(r.lines.size()) - 1 || b != a) state.SkipWithError("wrong line found");
    const double d = std::chrono::duration<double>(t1 - t0).count();
    own += d;
    base += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.data.size()));
  state.counters["vs_memmem"] = own > 0 ? base / own : 0;
}

// The baseline by itself, on the library's own clock, since the whole iteration is the work to be
// measured.
void BM_Memmem(benchmark::State& state) {
  const Records& r = records();
  for (auto _ : state) benchmark::DoNotOptimize(memmemPass(r));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.data.size()));
}

void BM_FindPlain(benchmark::State& state) {
  runAgainstMemmem(state, [](const Records& r) {
    const auto* t = reinterpret_cast<const uint8_t*>(Needle.data());
    return lastHitLine(r, [t](const uint8_t* rec, size_t len) {
      return kelp::findPlain(rec, len, t, Needle.size());
    });
  });
}

// The matchers look for the character rarest in the first block, as a
// search does.
const uint8_t* sample() { return reinterpret_cast<const uint8_t*>(records().data.data()); }
// Far less than the 16 MB of data, so the sample stays inside it and does not reach the line with
// the needle.
constexpr size_t SampleLen = 16384;

// The matcher is built and anchored once, before the timed loop, so the time is that of searching
// alone. The lambdas hold it by reference, which is valid because runAgainstMemmem returns before
// m goes.
void tableBench(benchmark::State& state, const std::string& text, bool anyCase) {
  kelp::TableMatcher m(reinterpret_cast<const uint8_t*>(text.data()), text.size(), anyCase, '&');
  m.anchorOnRarest(sample(), SampleLen);
  runAgainstMemmem(state, [&m](const Records& r) {
    return lastHitLine(r, [&m](const uint8_t* rec, size_t len) { return m.find(rec, len); });
  });
}

void BM_TableAnyCase(benchmark::State& state) { tableBench(state, "QUIXOTIC ZEPHYR", true); }
void BM_TableWildcard(benchmark::State& state) { tableBench(state, "quix?tic zeph?r", false); }
// Here the wildcard also stands first, so the text does not begin with a fixed character.
void BM_TableAnyCaseWildcard(benchmark::State& state) {
  tableBench(state, "?UIXOTIC ZEPH?R", true);
}

// UTF-8 text, by characters: any case, and a wildcard.
void utf8Bench(benchmark::State& state, const std::string& text, bool anyCase) {
  kelp::Utf8Matcher m(reinterpret_cast<const uint8_t*>(text.data()), text.size(), anyCase, true, '&');
  m.anchorOnRarest(sample(), SampleLen);
  runAgainstMemmem(state, [&m](const Records& r) {
    // This find returns a structure; its at member is the offset that lastHitLine tests.
    return lastHitLine(r, [&m](const uint8_t* rec, size_t len) { return m.find(rec, len).at; });
  });
}

void BM_Utf8AnyCase(benchmark::State& state) { utf8Bench(state, "QUIXOTIC ZEPHYR", true); }
void BM_Utf8Wildcard(benchmark::State& state) { utf8Bench(state, "quix?tic zeph?r", false); }

}  // namespace

BENCHMARK(BM_Memmem)->Unit(benchmark::kMillisecond);
// Manual time is needed from here on: each iteration also runs memmem, which the library's own
// clock would count as part of the method.
BENCHMARK(BM_FindPlain)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableAnyCase)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWildcard)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableAnyCaseWildcard)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8AnyCase)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8Wildcard)->UseManualTime()->Unit(benchmark::kMillisecond);
