// Reading a directory of 1,146 files into the menu's entry table, sorting it
// by name and making the cells of a 5-column grid, against what "ls -f" does
// with the same directory (opendir/readdir, names only) in the same loop.
// The "vs_ls_f" counter is the baseline's time divided by KELP's (1.0 = as
// fast, below 1 = slower: KELP also stats every entry).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu/entry.h"
#include "platform/files.h"

namespace {

constexpr int FileCount = 1146;
constexpr size_t TableLimit = 1146;

std::string benchName(int i) {
  const std::string n = std::to_string(i);
  switch (i % 10) {
    case 0: return "FILE" + n + ".TXT";
    case 1: return "report_" + n + ".md";
    case 2: return "Long descriptive name " + n + " (copy).docx";
    case 3: return ".hidden" + n;
    case 4: return "caf\xC3\xA9_" + n + ".txt";
    case 5: return "\xE6\x97\xA5\xE6\x9C\xAC_" + n;
    case 6: return "a;b$c'" + n + "\".sh";
    case 7: return "archive." + n + ".tar.gz";
    case 8: return "NOEXT" + n;
    default: return "x" + n + ".c";
  }
}

// A temporary directory with the files, removed when the run ends.
class BenchDir {
 public:
  BenchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelp_menu_bench.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    for (int i = 0; i < FileCount; ++i) {
      const std::string p = path_ + "/" + benchName(i);
      const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) continue;
      const std::string body(static_cast<size_t>(i % 13) * 37, 'x');
      if (::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size())) ++made_;
      ::close(fd);
    }
  }
  ~BenchDir() {
    if (path_.empty()) return;
    for (int i = 0; i < FileCount; ++i) ::unlink((path_ + "/" + benchName(i)).c_str());
    ::rmdir(path_.c_str());
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;

  const std::string& path() const { return path_; }
  bool ready() const { return made_ == FileCount; }

 private:
  std::string path_;
  int made_ = 0;
};

const BenchDir& benchDir() {
  static const BenchDir d;  // benchmark fixture only
  return d;
}

// What "ls -f" does: every name in directory order, nothing else.
size_t lsF(const std::string& dir, std::string& out) {
  out.clear();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  size_t n = 0;
  while (const struct dirent* de = ::readdir(d)) {
    out += de->d_name;
    out += '\n';
    ++n;
  }
  ::closedir(d);
  return n;
}

std::vector<kelp::MenuEntry> readTable(kelp::Files& files, const std::string& dir) {
  std::vector<kelp::MenuEntry> table;
  table.reserve(TableLimit);
  kelp::DirSearch search;
  kelp::FoundEntry found;
  for (uint16_t rc = files.findFirst(dir + "/*.*", 0x17, search, found);
       rc == kelp::err::None && table.size() < TableLimit; rc = files.findNext(search, found)) {
    if (auto e = kelp::makeMenuEntry(found)) table.push_back(std::move(*e));
  }
  return table;
}

std::vector<std::string> gridCells(const std::vector<kelp::MenuEntry>& table) {
  const kelp::MenuLayout l = kelp::menuLayout(5, 80);
  std::vector<std::string> cells;
  cells.reserve(table.size());
  for (const auto& e : table) cells.push_back(kelp::menuCellText(e, l.setting, l.width, false));
  return cells;
}

size_t fullMenu(kelp::Files& files, const std::string& dir) {
  std::vector<kelp::MenuEntry> table = readTable(files, dir);
  kelp::sortTable(table, 0, 12, false);
  std::vector<std::string> cells = gridCells(table);
  benchmark::DoNotOptimize(cells.data());
  return cells.size();
}

size_t readOnly(kelp::Files& files, const std::string& dir) {
  std::vector<kelp::MenuEntry> table = readTable(files, dir);
  benchmark::DoNotOptimize(table.data());
  return table.size();
}

// Times one pass of KELP's work and one of the baseline per iteration.
template <class Pass>
void runAgainstLs(benchmark::State& state, Pass pass) {
  const BenchDir& d = benchDir();
  if (!d.ready()) {
    state.SkipWithError("could not make the directory");
    return;
  }
  kelp::Files files;
  std::string names;
  using Clock = std::chrono::steady_clock;
  double own = 0, base = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const size_t entries = pass(files, d.path());
    const auto t1 = Clock::now();
    const size_t listed = lsF(d.path(), names);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(names.data());
    // ls -f lists "." and ".."; the table skips "." and stops at 1,146.
    if (listed != FileCount + 2 || entries != TableLimit) state.SkipWithError("wrong entry count");
    const double t = std::chrono::duration<double>(t1 - t0).count();
    own += t;
    base += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(t);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * FileCount);
  state.counters["vs_ls_f"] = own > 0 ? base / own : 0;
}

void BM_LsF(benchmark::State& state) {
  const BenchDir& d = benchDir();
  std::string names;
  for (auto _ : state) benchmark::DoNotOptimize(lsF(d.path(), names));
  state.SetItemsProcessed(int64_t(state.iterations()) * FileCount);
}

void BM_MenuRead(benchmark::State& state) { runAgainstLs(state, readOnly); }
void BM_MenuReadSortCells(benchmark::State& state) { runAgainstLs(state, fullMenu); }

// The pure part alone: sorting a table in directory order by name and making
// the cells.
void BM_MenuSortCells(benchmark::State& state) {
  const BenchDir& d = benchDir();
  kelp::Files files;
  const std::vector<kelp::MenuEntry> readOrder = readTable(files, d.path());
  for (auto _ : state) {
    std::vector<kelp::MenuEntry> table = readOrder;
    kelp::sortTable(table, 0, 12, false);
    benchmark::DoNotOptimize(gridCells(table).data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(readOrder.size()));
}

}  // namespace

BENCHMARK(BM_LsF)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuRead)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuReadSortCells)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuSortCells)->Unit(benchmark::kMicrosecond);
