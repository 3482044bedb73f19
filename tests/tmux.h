// A tmux server of a test's own for end-to-end tests of the real binary:
// send-keys types, capture-pane reads what the terminal shows.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace kelp::test::tmux {

inline std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A tmux server of the test's own (its own socket, no configuration), with
// one window running command in dir; the server is ended with the test.
class Tmux {
 public:
  explicit Tmux(const std::string& dir,
                const std::string& command = "env PS1=\"$ \" TERM=xterm-256color bash --norc --noprofile")
      : server_(uniqueName()), name_("kelp") {
    run(tmux() + "-f /dev/null new-session -d -s " + name_ + " -x 80 -y 25 -c " + quote(dir) + " " +
        quote(command));
    if (command.find("bash") != std::string::npos)
      waitFor([](const std::string& s) { return s.find("$") != std::string::npos; });
  }
  ~Tmux() { run(tmux() + "kill-server 2>/dev/null"); }

  // One of tmux's facts about the pane (a format such as "#{pane_pid}").
  std::string pane(const std::string& format) {
    std::string v = run(tmux() + "display-message -p -t " + name_ + " " + quote(format));
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  void type(const std::string& text) { run(tmux() + "send-keys -t " + name_ + " -l " + quote(text)); }
  void keys(const std::string& names) { run(tmux() + "send-keys -t " + name_ + " " + names); }
  // The window takes a new size, as a user dragging its edge gives it.
  void resize(int cols, int rows) {
    run(tmux() + "resize-window -t " + name_ + " -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  std::string screen(bool escapes = false) {
    return run(tmux() + "capture-pane -p " + std::string(escapes ? "-e " : "") + "-t " + name_);
  }
  // Poll the terminal until the condition holds (a stuck program fails by
  // the time-out).
  bool waitFor(const std::function<bool(const std::string&)>& ok, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (ok(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool waitText(const std::string& t, int ms = 10000) {
    return waitFor([&](const std::string& s) { return s.find(t) != std::string::npos; }, ms);
  }
  bool waitGone(const std::string& t, int ms = 10000) {
    return waitFor([&](const std::string& s) { return s.find(t) == std::string::npos; }, ms);
  }
  // The shell is back with echo and line editing: a typed command runs.
  bool shellWorks() {
    type("echo sh''ell-ok");
    keys("Enter");
    return waitText("shell-ok\n");
  }
  std::string line(int r) {
    std::string s = screen();
    size_t at = 0;
    for (int i = 1; i < r && at != std::string::npos; ++i) at = s.find('\n', at) == std::string::npos ? std::string::npos : s.find('\n', at) + 1;
    if (at == std::string::npos) return "";
    return s.substr(at, s.find('\n', at) - at);
  }

 private:
  // The test's name and a count: tests running at once never share a server.
  static std::string uniqueName() {
    static int made = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return "kelp-tmux-" + std::to_string(getpid()) + "-" + (info ? info->name() : "none") + "-" +
           std::to_string(++made);
  }
  std::string tmux() const { return "tmux -L " + server_ + " "; }

  std::string server_;
  std::string name_;
};

}  // namespace kelp::test::tmux
