// The real binary's bytes as a real terminal emulator takes them: after each
// key, what tmux shows must be what the in-memory console holds for the same
// keys (kelp-headless), text and colours, through scrolls of the text area,
// page steps and jumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "platform/host_terminal.h"
#include "vt_model.h"

namespace kelp::test {
namespace {

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

struct Screen {
  std::vector<std::string> text;   // one row each, blanks at the end dropped
  std::vector<std::string> attrs;  // hex pairs, one a cell
};

// The screens of kelp-headless --each --attrs: one before each key, one after the last.
std::vector<Screen> headlessScreens(const std::string& out) {
  std::vector<Screen> screens;
  bool text = true;
  for (const std::string& l : lines(out)) {
    if (l.rfind("--- ", 0) == 0) {
      if (l == "--- final ---") break;
      screens.emplace_back();
      text = true;
      continue;
    }
    if (screens.empty()) continue;
    if (text) screens.back().text.push_back(rtrim(l));
    else screens.back().attrs.push_back(l);
    text = !text;
  }
  return screens;
}

// A tmux server of the test's own, running kelp on a file.
class TmuxKelp {
 public:
  TmuxKelp(const std::string& dir, const std::string& file, int rows, int cols)
      : server_("kelp-readback-" + std::to_string(getpid())), rows_(rows), cols_(cols) {
    run("tmux -L " + server_ + " -f /dev/null new-session -d -x " + std::to_string(cols) + " -y " +
        std::to_string(rows) + " -c " + dir + " 'env TERM=xterm-256color " + KELP_BINARY + " " +
        file + "'");
  }
  ~TmuxKelp() { run("tmux -L " + server_ + " kill-server 2>/dev/null"); }
  void key(const std::string& name) { run("tmux -L " + server_ + " send-keys " + name); }
  std::string capture(bool escapes) {
    return run("tmux -L " + server_ + " capture-pane -p -N " + (escapes ? "-e " : "") + "-t 0");
  }
  // Polls until the text shown is the expected one (false after 10 s).
  bool waitText(const std::vector<std::string>& want, std::string& shown) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      shown = capture(false);
      std::vector<std::string> got = lines(shown);
      for (std::string& l : got) l = rtrim(l);
      got.resize(want.size());
      if (got == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The cells tmux shows, with colours, and how far each row was printed.
  VtModel cells(std::vector<int>& extent) {
    VtModel m(rows_, cols_);
    const std::vector<std::string> rows = lines(capture(true));
    extent.assign(static_cast<size_t>(rows_), 0);
    for (size_t r = 0; r < rows.size() && r < static_cast<size_t>(rows_); ++r) {
      m.feed("\x1b[" + std::to_string(r + 1) + "H");
      m.feed(rows[r]);
      extent[r] = m.pastEnd() ? cols_ : m.col();
    }
    return m;
  }

 private:
  std::string server_;
  int rows_, cols_;
};

std::string logText() {
  std::string s;
  for (int i = 1; i <= 400; ++i) {
    s += "2026-01-0" + std::to_string(i % 9 + 1) + " 10:" + std::to_string(10 + i % 50) +
         " [" + (i % 7 == 0 ? "ERROR" : "INFO") + "]\trequest " + std::to_string(i * 37) + " " +
         std::string(static_cast<size_t>(i * 13 % 90), i % 2 ? 'x' : '-') + "\n";
    if (i % 11 == 0) s += "\n";
  }
  return s;
}

TEST(TerminalReadback, TmuxShowsTheConsoleAfterScrollsPagesAndJumps) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("log.txt", logText());
  const int rows = 25, cols = 80;
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"down", "Down"}, {"down", "Down"}, {"down", "Down"}, {"up", "Up"},   {"pgdn", "PgDn"},
      {"down", "Down"}, {"up", "Up"},     {"up", "Up"},     {"end", "End"}, {"up", "Up"},
      {"pgup", "PgUp"}, {"home", "Home"}, {"down", "Down"}};
  std::string script;
  for (const auto& s : steps) script += s.first + " ";
  const std::vector<Screen> want = headlessScreens(
      run(std::string(KELP_HEADLESS) + " --rows 25 --cols 80 --each --attrs --keys '" + script +
          "' -- log.txt"));
  ASSERT_EQ(want.size(), steps.size() + 1);

  TmuxKelp tmux(dir.path(), "log.txt", rows, cols);
  for (size_t i = 0; i < want.size(); ++i) {
    if (i > 0) tmux.key(steps[i - 1].second);
    const std::string when = i == 0 ? "the first screen" : "after " + steps[i - 1].second;
    std::string shown;
    ASSERT_TRUE(tmux.waitText(want[i].text, shown)) << when << "\n" << shown;
    std::vector<int> extent;
    const VtModel m = tmux.cells(extent);
    ASSERT_EQ(m.error(), "") << when;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const int attr = std::stoi(want[i].attrs[r].substr(static_cast<size_t>(c) * 2, 2), nullptr, 16);
        const VtCell colours = VtModel::penOf(HostTerminal::sgrFor(static_cast<uint8_t>(attr), false));
        const VtCell& got = m.at(r, c);
        // Blanks past what tmux prints of a row cannot be read back.
        if (got.glyph == " " && c >= extent[r]) continue;
        const bool blank = got.glyph == " ";
        EXPECT_EQ(got.bg, colours.bg) << when << " row " << r << " col " << c;
        if (!blank) {
          EXPECT_EQ(got.fg, colours.fg) << when << " row " << r << " col " << c;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kelp::test
