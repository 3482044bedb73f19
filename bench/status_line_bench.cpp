// The status line drawn as every key draws it, with a path of European and
// wide letters: in UTF-8 text (the path as the host has it, by columns)
// beside classic text (code-page letters) in the same loop.
//
// Counter: vs_classic is the classic draw's time divided by the UTF-8
// draw's (1.0 = as fast; below 1 = slower).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/options.h"
#include "display/screen.h"
#include "display/status_line.h"
#include "platform/console.h"

namespace {

class Figures : public kelp::StatusSource {
 public:
  kelp::StatusFigures statusFigures() const override {
    kelp::StatusFigures f;
    f.top = kelp::LineNo(1234);
    f.lastLine = kelp::LineNo(56789);
    f.path = path;
    f.utf8Names = utf8;
    return f;
  }
  std::string path = "C:\\home\\user\\notes\\Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\\\xE6\x97\xA5\xE6\x9C\xAC.txt";
  bool utf8 = false;
};

void BM_StatusLineUtf8AgainstClassic(benchmark::State& state) {
  kelp::Console console(25, 80);
  kelp::OptionBlock opt;
  kelp::Screen screen(console, opt);
  screen.readMode();
  Figures classic, utf8;
  utf8.utf8 = true;
  kelp::StatusLine classicLine(screen, opt, classic), utf8Line(screen, opt, utf8);
  using Clock = std::chrono::steady_clock;
  double own = 0, base = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    utf8Line.drawStatus();
    const auto t1 = Clock::now();
    classicLine.drawStatus();
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(console.at(0, 50));
    const double t = std::chrono::duration<double>(t1 - t0).count();
    own += t;
    base += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(t);
  }
  state.counters["vs_classic"] = own > 0 ? base / own : 0;
}

}  // namespace

BENCHMARK(BM_StatusLineUtf8AgainstClassic)->UseManualTime()->Unit(benchmark::kNanosecond);
