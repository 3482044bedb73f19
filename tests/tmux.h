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

#include "shell_run.h"

namespace kelp::test {

// A tmux server of the test's own (its own socket, no configuration), with
// one window of cols x rows running command in dir; the server is ended
// with the test. The command's text mode is the test's to name, never the
// caller's: it starts in the C locale without KELP_SWITCHES, and env words
// of its own ("LANG=C.UTF-8") come after and win.
class Tmux {
 public:
  explicit Tmux(const std::string& dir, const std::string& command = shell(""), int cols = 80, int rows = 25)
      : server_(uniqueName()) {
    const std::string classic = "env -u LC_ALL -u LC_CTYPE -u KELP_SWITCHES LANG=C ";
    run(tmux() + "-f /dev/null new-session -d -s " + name_ + " -x " + std::to_string(cols) + " -y " +
        std::to_string(rows) + " -c " + quote(dir) + " " + quote(classic + command));
    if (command.find("bash") != std::string::npos) {
      waitFor([](const std::string& s) { return s.find("$") != std::string::npos; });
      shellName_ = pane("#{pane_current_command}");
    }
    socket_ = pane("#{socket_path}");
  }
  // The server's socket stays behind it: it goes too.
  ~Tmux() {
    run(tmux() + "kill-server 2>/dev/null");
    if (socket_.size() > server_.size() && socket_.ends_with("/" + server_)) std::remove(socket_.c_str());
  }

  // A bare shell with the prompt "$ "; env holds env's own words that come
  // first ("-u NAME", "NAME=value").
  static std::string shell(const std::string& env = "") {
    return "env " + (env.empty() ? "" : env + " ") + "PS1=\"$ \" TERM=xterm-256color bash --norc --noprofile";
  }

  // One of tmux's facts about the pane (a format such as "#{pane_pid}").
  std::string pane(const std::string& format) {
    std::string v = run(tmux() + "display-message -p -t " + name_ + " " + quote(format));
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  void type(const std::string& text) { run(tmux() + "send-keys -t " + name_ + " -l " + quote(text)); }
  void keys(const std::string& names) { run(tmux() + "send-keys -t " + name_ + " " + names); }
  // A line typed and Enter.
  void command(const std::string& text) {
    type(text);
    keys("Enter");
  }
  // The window takes a new size, as a user dragging its edge gives it.
  void resize(int cols, int rows) {
    run(tmux() + "resize-window -t " + name_ + " -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  std::string screen(bool escapes = false) { return capture(escapes ? "-e " : ""); }
  // The screen with the blanks at each row's end kept: how far tmux printed
  // every row.
  std::string fullRows(bool escapes) { return capture(std::string("-N ") + (escapes ? "-e " : "")); }
  // Row r (from 1), with its colours as the terminal shows them or without.
  std::string row(int r, bool escapes) {
    std::string s = screen(escapes);
    size_t at = 0;
    for (int i = 1; i < r && at != std::string::npos; ++i) {
      at = s.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? "" : s.substr(at, s.find('\n', at) - at);
  }
  std::string line(int r) { return row(r, false); }
  // Poll the terminal until the condition holds (a stuck program fails by
  // the time-out).
  bool waitFor(const std::function<bool(const std::string&)>& ok, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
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
  bool waitLine(int r, const std::string& t) {
    return waitFor([&](const std::string&) { return line(r) == t; });
  }
  // The shell has the terminal again: the program run from it has ended.
  // Keys typed before that are the program's to read, never the shell's.
  bool waitShellBack() {
    const auto back = [&](const std::string&) { return pane("#{pane_current_command}") == shellName_; };
    return !shellName_.empty() && waitFor(back);
  }
  // The shell is back with echo and line editing: a typed command runs.
  bool shellWorks() {
    if (!waitShellBack()) return false;
    command("echo sh''ell-ok");
    return waitText("shell-ok\n");
  }

 private:
  // The pid, the test's name and a count: tests running at once never share
  // a server.
  static std::string uniqueName() {
    static int made = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return "kelp-tmux-" + std::to_string(getpid()) + "-" + (info ? info->name() : "none") + "-" +
           std::to_string(++made);
  }
  std::string tmux() const { return "tmux -L " + server_ + " "; }
  std::string capture(const std::string& flags) {
    return run(tmux() + "capture-pane -p " + flags + "-t " + name_);
  }

  std::string server_;
  std::string socket_;
  std::string shellName_;  // what tmux names the pane's command while the shell has the terminal
  const std::string name_ = "kelp";
};

}  // namespace kelp::test
