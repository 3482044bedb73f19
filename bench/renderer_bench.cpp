// The renderer's work for one line step (Down) of a full screen of text, at
// 80x25 and 200x50: the console scrolls its text rows, a new row and the
// status line change, and update() finds what to send ("bytes" a step).
// BM_GridCompare is the baseline for the same sizes, run beside it: the grid
// copied and compared row by row, the least any renderer must do to know
// what changed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/renderer.h"

namespace {

// A log line of its own for each number, as a viewer shows them.
std::string lineText(int i) {
  static const char* const words[] = {"request", "handled", "user", "cache", "miss", "timeout", "worker", "GET"};
  std::string s = "2026-12-20 04:" + std::to_string(i % 60) + ":" + std::to_string(i * 7 % 60) + " [INFO]";
  for (int w = 0; w < 3 + i % 9; ++w) s += std::string(" ") + words[(i * 31 + w * 17) % 8];
  return s;
}

void fillScreen(kelp::Console& con, int first) {
  const int rows = con.rows(), cols = con.cols();
  con.writeNCell(0, 0, kelp::Cell{' ', 0x4A}, static_cast<size_t>(cols));
  con.writeCharsAttr(0, 0, "KELP " + std::to_string(first), 0x4A);
  for (int r = 1; r < rows - 1; ++r) {
    con.writeNCell(r, 0, kelp::Cell{0, 0x02}, static_cast<size_t>(cols));
    con.writeCharsAttr(r, 0, lineText(first + r - 1), 0x02);
  }
  con.writeNCell(rows - 1, 0, kelp::Cell{' ', 0x4A}, static_cast<size_t>(cols));
  con.writeCharsAttr(rows - 1, 0, "Command\x10", 0x4A);
  con.setCursor(rows - 1, 9);
}

void step(kelp::Console& con, int& first) {
  ++first;
  const int rows = con.rows();
  con.scrollUp(1, 0, rows - 2, con.cols() - 1, 1, kelp::Cell{0, 0x02});
  con.writeCharsAttr(rows - 2, 0, lineText(first + rows - 3), 0x02);
  con.writeCharsAttr(0, 0, "KELP " + std::to_string(first), 0x4A);
}

void BM_RendererLineStep(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  kelp::Console con(rows, cols);
  kelp::Renderer renderer;
  int first = 1;
  fillScreen(con, first);
  std::string out;
  renderer.update(con, out);
  con.present();
  size_t bytes = 0, steps = 0;
  for (auto _ : state) {
    step(con, first);
    out.clear();
    renderer.update(con, out);
    con.present();
    bytes += out.size();
    ++steps;
  }
  state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(steps);
}
BENCHMARK(BM_RendererLineStep)->Args({25, 80})->Args({50, 200});

void BM_GridCompare(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  kelp::Console con(rows, cols);
  int first = 1;
  fillScreen(con, first);
  std::vector<kelp::Cell> last(static_cast<size_t>(rows) * cols), now(last.size());
  for (auto _ : state) {
    step(con, first);
    con.present();
    for (int r = 0; r < rows; ++r) con.readCells(r, 0, &now[static_cast<size_t>(r) * cols], static_cast<size_t>(cols));
    int changed = 0;
    for (int r = 0; r < rows; ++r)
      changed += std::memcmp(&now[static_cast<size_t>(r) * cols], &last[static_cast<size_t>(r) * cols],
                             static_cast<size_t>(cols) * sizeof(kelp::Cell)) != 0;
    last.swap(now);
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_GridCompare)->Args({25, 80})->Args({50, 200});

}  // namespace
