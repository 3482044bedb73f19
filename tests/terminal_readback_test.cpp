// The real binary's bytes as a real terminal emulator takes them: after each
// key, what tmux shows must be what the in-memory console holds for the same
// keys (kelp-headless), text and colours, through scrolls of the text area,
// page steps and jumps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "tmux.h"
#include "platform/host_terminal.h"
#include "vt_model.h"

namespace kelp::test {
namespace {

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

// Polls until tmux shows the expected text (false after 10 s); shown is
// the last screen read.
bool showsText(Tmux& t, const std::vector<std::string>& want, std::string& shown) {
  return t.waitFor([&](const std::string& screen) {
    shown = screen;
    std::vector<std::string> got = lines(screen);
    for (std::string& l : got) l = rtrim(l);
    got.resize(want.size());
    return got == want;
  });
}

// The cells tmux shows, with colours, and how far each row was printed.
VtModel cells(Tmux& t, int rows, int cols, std::vector<int>& extent) {
  VtModel m(rows, cols);
  const std::vector<std::string> shown = lines(t.fullRows(true));
  extent.assign(static_cast<size_t>(rows), 0);
  for (size_t r = 0; r < shown.size() && r < static_cast<size_t>(rows); ++r) {
    m.feed("\x1b[" + std::to_string(r + 1) + "H");
    m.feed(shown[r]);
    extent[r] = m.pastEnd() ? cols : m.col();
  }
  return m;
}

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

  Tmux tmux(dir.path(), std::string("env TERM=xterm-256color ") + KELP_BINARY + " log.txt", cols, rows);
  for (size_t i = 0; i < want.size(); ++i) {
    if (i > 0) tmux.keys(steps[i - 1].second);
    const std::string when = i == 0 ? "the first screen" : "after " + steps[i - 1].second;
    std::string shown;
    ASSERT_TRUE(showsText(tmux, want[i].text, shown)) << when << "\n" << shown;
    std::vector<int> extent;
    const VtModel m = cells(tmux, rows, cols, extent);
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
