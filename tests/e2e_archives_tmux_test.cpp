// The real binary in tmux: into an archive from the menu and back out, and
// the shell escape, with the terminal handed over and taken back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "harness.h"

namespace kelp::test {
namespace {

std::string output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A tmux server of this test's own, ended with it.
class Tmux {
 public:
  explicit Tmux(const std::string& dir) : server_("kelp-e2e-arc-" + std::to_string(getpid())) {
    const std::string shell =
        "env -u COMSPEC PS1='$ ' TERM=xterm-256color SHELL=/bin/sh bash --norc --noprofile";
    output(tmux() + "-f /dev/null new-session -d -s k -x 80 -y 25 -c " + quote(dir) + " " + quote(shell));
    waitText("$");
  }
  ~Tmux() { output(tmux() + "kill-server 2>/dev/null"); }
  void type(const std::string& text) { output(tmux() + "send-keys -t k -l " + quote(text)); }
  void keys(const std::string& names) { output(tmux() + "send-keys -t k " + names); }
  std::string screen() { return output(tmux() + "capture-pane -p -t k"); }
  std::string line(int r) {
    std::string s = screen();
    size_t at = 0;
    for (int i = 1; i < r; ++i) {
      at = s.find('\n', at);
      if (at == std::string::npos) return "";
      ++at;
    }
    return s.substr(at, s.find('\n', at) - at);
  }
  bool waitFor(const std::function<bool()>& ok, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (ok()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool waitText(const std::string& t) {
    return waitFor([&] { return screen().find(t) != std::string::npos; });
  }
  bool waitLine(int r, const std::string& t) {
    return waitFor([&] { return line(r) == t; });
  }

 private:
  std::string tmux() const { return "tmux -L " + server_ + " "; }
  std::string server_;
};

TEST(EndToEndArchives, IntoAZipAndBackThenAShellAndBack) {
  if (output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  if (output("command -v zip").empty() || output("command -v lsar").empty())
    GTEST_SKIP() << "zip and lsar are needed";
  TempDir dir;
  dir.write("A.TXT", "hello from the archive\n");
  ASSERT_EQ(std::system(("cd " + quote(dir.path()) + " && zip -q t.zip A.TXT && rm A.TXT").c_str()), 0);
  dir.write("f.txt", numberedLines(100));

  Tmux t(dir.path());
  t.type(std::string(KELP_BINARY));
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.type("T");  // shift-T: the entry t.zip
  t.type("v");
  ASSERT_TRUE(t.waitText("A.TXT ")) << t.screen();
  EXPECT_EQ(t.line(2).rfind("Archive ", 0), 0u) << t.screen();
  t.type("i");
  ASSERT_TRUE(t.waitText("Move cursor to start of filename.")) << t.screen();
  // The picker starts on row 8; the member is on row 3.
  for (int i = 0; i < 5; ++i) t.keys("Up");
  t.keys("Enter");
  ASSERT_TRUE(t.waitLine(2, "hello from the archive")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor([&] { return t.line(2).rfind("Archive ", 0) == 0; })) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();

  // The file, a page on, then the shell escape.
  t.type("F");
  t.keys("Enter");
  ASSERT_TRUE(t.waitLine(2, "line 1")) << t.screen();
  t.keys("PgDn");
  ASSERT_TRUE(t.waitLine(2, "line 24")) << t.screen();
  t.keys("M-g");
  ASSERT_TRUE(t.waitText(" >>  Use EXIT to return to KELP  << ")) << t.screen();
  // Keys belong to the shell now, with echo and line editing.
  t.type("echo in''side");
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("inside\n")) << t.screen();
  t.type("exit");
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor([&] { return t.line(2) == "line 24" && t.screen().find("inside") == std::string::npos; }))
      << t.screen();
  t.keys("Down");
  ASSERT_TRUE(t.waitLine(2, "line 25")) << t.screen();
  t.keys("F10");
  // The terminal is sane: a typed command runs.
  ASSERT_TRUE(t.waitText("\n$\n")) << t.screen();  // the shell's prompt below the last page
  t.type("echo sh''ell-ok");
  t.keys("Enter");
  EXPECT_TRUE(t.waitText("shell-ok\n")) << t.screen();
}

// With the viewed data piped in, standard input is a drained pipe: the
// shell, the editor and an invoked program read the terminal instead.
TEST(EndToEndArchives, WithPipedInputTheShellReadsTheTerminal) {
  if (output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  Tmux t(dir.path());
  t.type("printf 'piped one\\npiped two\\n' | " + std::string(KELP_BINARY));
  t.keys("Enter");
  ASSERT_TRUE(t.waitLine(2, "piped one")) << t.screen();
  t.keys("M-g");
  ASSERT_TRUE(t.waitText(" >>  Use EXIT to return to KELP  << ")) << t.screen();
  t.type("echo in''side");
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("inside\n")) << t.screen();
  t.type("exit");
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor([&] {
    return t.line(2) == "piped one" && t.screen().find("inside") == std::string::npos;
  })) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitText("\n$\n")) << t.screen();
}

// The private directory of the temporary files goes when a hang-up ends the
// program, with an archive's contents file in it.
TEST(EndToEndArchives, AHangUpRemovesThePrivateDirectory) {
  if (output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  if (output("command -v zip").empty() || output("command -v lsar").empty())
    GTEST_SKIP() << "zip and lsar are needed";
  TempDir dir;
  dir.write("A.TXT", "a\n");
  const std::string make = "cd " + quote(dir.path()) + " && zip -q t.zip A.TXT && rm A.TXT && mkdir tmp";
  ASSERT_EQ(std::system(make.c_str()), 0);
  Tmux t(dir.path());
  t.type("TMPDIR=" + quote(dir.path() + "/tmp") + " sh -c 'echo $$ > pid; exec " + std::string(KELP_BINARY) +
         "'");
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.type("T");
  t.type("v");
  ASSERT_TRUE(t.waitText("A.TXT ")) << t.screen();
  EXPECT_NE(output("ls " + quote(dir.path() + "/tmp")), "");
  ASSERT_EQ(std::system(("kill -HUP \"$(cat " + quote(dir.path() + "/pid") + ")\"").c_str()), 0);
  ASSERT_TRUE(t.waitFor([&] { return output("ls -A " + quote(dir.path() + "/tmp")).empty(); }))
      << output("ls -AR " + quote(dir.path() + "/tmp"));
}

}  // namespace
}  // namespace kelp::test
