// What the file menu does after every read, on a directory of 1,146
// entries (".." and 1,145 files): read it into the entry table through the
// menu's own directory reader, sort it by name, fit the grid and draw the
// page on a console grid. Beside it, in the same loop, the work of "ls -f"
// on the same directory: every name in directory order, written out.
//
// Counters: vs_ls_f is the in-process baseline's time divided by the
// menu's (1.0 = as fast; below 1 = slower, the menu also stats every entry
// and sorts); vs_ls_f_process does the same against running "ls -f" itself.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/options.h"
#include "display/screen.h"
#include "menu/directory.h"
#include "menu/menu_grid.h"
#include "menu/menu_screen.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

constexpr int FileCount = 1145;  // and ".."
constexpr size_t Entries = 1146;

std::string name(int i) {
  const std::string n = std::to_string(i);
  switch (i % 6) {
    case 0: return "FILE" + n + ".TXT";
    case 1: return "Long descriptive name " + n + ".docx";
    case 2: return ".hidden" + n;
    case 3: return "caf\xC3\xA9_" + n + ".txt";
    case 4: return "a;b$c'" + n + ".sh";
    default: return "x" + n + ".c";
  }
}

class LayoutDir {
 public:
  LayoutDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelp_layout_bench.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    for (int i = 0; i < FileCount; ++i) {
      const int fd = ::open((path_ + "/" + name(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) continue;
      const std::string body(static_cast<size_t>(i % 7) * 11, 'x');
      if (::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size())) ++made_;
      ::close(fd);
    }
  }
  ~LayoutDir() {
    if (path_.empty()) return;
    for (int i = 0; i < FileCount; ++i) ::unlink((path_ + "/" + name(i)).c_str());
    ::rmdir(path_.c_str());
  }
  LayoutDir(const LayoutDir&) = delete;
  LayoutDir& operator=(const LayoutDir&) = delete;
  const std::string& path() const { return path_; }
  bool ready() const { return made_ == FileCount; }

 private:
  std::string path_;
  int made_ = 0;
};

const LayoutDir& layoutDir() {
  static const LayoutDir d;  // benchmark fixture only
  return d;
}

// The work of "ls -f": names in directory order, one a line, written out.
size_t lsF(const std::string& dir, int out) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  std::string names;
  size_t n = 0;
  while (const struct dirent* de = ::readdir(d)) {
    names += de->d_name;
    names += '\n';
    ++n;
  }
  ::closedir(d);
  if (::write(out, names.data(), names.size()) < 0) return 0;
  return n;
}

bool lsFProcess(const std::string& dir) {
  const std::string cmd = "ls -f '" + dir + "' > /dev/null";
  return std::system(cmd.c_str()) == 0;
}

// The menu's pieces on an 80 x 25 console grid, reading the directory.
struct MenuRig {
  explicit MenuRig(const std::string& hostDir, bool utf8 = false) {
    rs.utf8Text = utf8;
    std::string text = hostDir;
    for (char& c : text)
      if (c == '/') c = '\\';
    dir.setDirectory("C:" + text + "\\");
    screen.readMode();
  }
  // One read, sort, fit and page as the menu does them; the entries read.
  size_t pass() {
    dir.read(files, [] {});
    kelp::sortTable(dir.entries(), 0, 12, false);
    kelp::MenuGrid grid;
    grid.fit(5, screen.window().width, screen.window().textRows());
    grid.setCount(static_cast<int>(dir.entries().size()));
    kelp::MenuScreen ms(screen, opt, rs);
    ms.drawAll(grid, dir.entries(), dir.spec());
    ms.drawEntry(grid, dir.entries(), grid.current(), opt.findColour());
    ms.drawBottom(static_cast<unsigned>(dir.entries().size()), dir.usedBytes(), "1234567890");
    return dir.entries().size();
  }
  kelp::Files files;
  kelp::MenuDirectory dir;
  kelp::Console console{25, 80};
  kelp::OptionBlock opt;
  kelp::RunState rs;
  kelp::Screen screen{console, opt};
};

// Argument 1: UTF-8 text, the names shown by columns as the host has them.
void BM_MenuReadSortLayout(benchmark::State& state) {
  const LayoutDir& d = layoutDir();
  if (!d.ready()) {
    state.SkipWithError("could not make the directory");
    return;
  }
  MenuRig rig(d.path(), state.range(0) != 0);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  using Clock = std::chrono::steady_clock;
  double own = 0, base = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const size_t entries = rig.pass();
    const auto t1 = Clock::now();
    const size_t listed = lsF(d.path(), devNull);
    const auto t2 = Clock::now();
    // "ls -f" lists "." too; the table skips it.
    if (entries != Entries || listed != Entries + 1) state.SkipWithError("wrong entry count");
    const double t = std::chrono::duration<double>(t1 - t0).count();
    own += t;
    base += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(t);
  }
  ::close(devNull);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Entries));
  state.counters["vs_ls_f"] = own > 0 ? base / own : 0;
}

// The same pass against the real "ls -f" (a process each time).
void BM_MenuAgainstLsProcess(benchmark::State& state) {
  const LayoutDir& d = layoutDir();
  if (!d.ready() || !lsFProcess(d.path())) {
    state.SkipWithError("no directory or no ls");
    return;
  }
  MenuRig rig(d.path());
  using Clock = std::chrono::steady_clock;
  double own = 0, base = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(rig.pass());
    const auto t1 = Clock::now();
    lsFProcess(d.path());
    const auto t2 = Clock::now();
    const double t = std::chrono::duration<double>(t1 - t0).count();
    own += t;
    base += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(t);
  }
  state.counters["vs_ls_f_process"] = own > 0 ? base / own : 0;
}

}  // namespace

BENCHMARK(BM_MenuReadSortLayout)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuAgainstLsProcess)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
