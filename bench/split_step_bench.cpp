// The bytes sent to the terminal for one line step (Down) in window 2 of a
// split screen, against two baselines measured in the same run with the
// same renderer: two full rows of that window drawn anew (what scrolling
// the window's rows and drawing the new one should cost) and a repaint of
// the whole screen. "vs_two_rows" is the step's bytes over the two rows'
// (about 1 is the goal), "vs_repaint" over the repaint's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/fake_platform.h"
#include "platform/host_terminal.h"
#include "program/kelp.h"

namespace {

std::string lineText(int i) {
  std::string s = "line " + std::to_string(i) + " ";
  while (s.size() < 70) s += static_cast<char>('a' + (s.size() + static_cast<size_t>(i)) % 26);
  return s;
}

// Bytes a renderer sends to draw `rows` rows of text at once over what it
// showed before.
size_t rowsCost(int rows, bool repaint) {
  size_t bytes = 0;
  kelp::HostTerminal term([&](std::string_view b) { bytes += b.size(); });
  kelp::Console con(25, 80);
  for (int r = 0; r < 25; ++r) con.writeCharsAttr(r, 0, lineText(r), 0x0F);
  term.present(con);
  bytes = 0;
  if (repaint) {
    kelp::HostTerminal fresh([&](std::string_view b) { bytes += b.size(); });
    fresh.present(con);
    return bytes;
  }
  for (int r = 13; r < 13 + rows; ++r) con.writeCharsAttr(r, 0, lineText(r + 1000), 0x0F);
  term.present(con);
  return bytes;
}

void BM_SplitWindowLineStep(benchmark::State& state) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelp_split_bench_" +
                           std::to_string(::getpid()) + ".txt";
  {
    std::ofstream out(path);
    for (int i = 1; i <= 200000; ++i) out << lineText(i) << '\n';
  }
  std::atomic<size_t> bytes{0};
  kelp::HostTerminal term([&](std::string_view b) { bytes += b.size(); });
  kelp::FakePlatform fake;
  fake.console.setSink(&term);
  size_t steps = 0, stepBytes = 0;
  {
    std::string name = path;  // "/" starts a switch on the command line
    for (char& c : name)
      if (c == '/') c = '\\';
    kelp::Kelp program(fake.platform(), name);
    std::thread runner([&] { program.run(); });
    fake.keyboard.waitIdle();
    fake.keyboard.push({kelp::alt('W'), kelp::Enter});  // window 2: rows 13 to 25
    fake.keyboard.waitIdle();
    for (auto _ : state) {
      bytes = 0;
      fake.keyboard.push(kelp::Down);
      fake.keyboard.waitIdle();
      stepBytes += bytes;
      ++steps;
    }
    fake.keyboard.closeWhenEmpty();
    runner.join();
  }
  std::remove(path.c_str());
  const double perStep = steps ? static_cast<double>(stepBytes) / static_cast<double>(steps) : 0;
  const double twoRows = static_cast<double>(rowsCost(2, false));
  const double repaint = static_cast<double>(rowsCost(25, true));
  state.counters["bytes_per_step"] = perStep;
  state.counters["two_rows_bytes"] = twoRows;
  state.counters["repaint_bytes"] = repaint;
  state.counters["vs_two_rows"] = perStep / twoRows;
  state.counters["vs_repaint"] = perStep / repaint;
}
BENCHMARK(BM_SplitWindowLineStep)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
