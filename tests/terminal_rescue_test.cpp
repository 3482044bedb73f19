// The real binary on a pseudo-terminal of the test's own: a signal ends it,
// and the terminal modes and the last bytes it wrote show what it gave back.
// The modes are read here, on the terminal, before anything else touches it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "pty_program.h"

namespace kelp::test {
namespace {

constexpr tcflag_t kLocalModes = ICANON | ECHO | ISIG | IEXTEN;
constexpr tcflag_t kInputModes = IXON | ICRNL | BRKINT;

std::string printable(const std::string& s) { return testing::PrintToString(s.substr(s.size() > 200 ? s.size() - 200 : 0)); }

// Every signal a program can catch whose default action ends the process,
// found by sending each to a child of the test's own: the system's table,
// not the program's list. SIGPIPE and SIGXFSZ are left out: the program
// keeps them from ending it (a write fails instead; tested on their own).
std::vector<int> signalsThatEndAProcess() {
  std::vector<int> found;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &now) != 0) continue;  // the C library's own
    if (sig == SIGPIPE || sig == SIGXFSZ) continue;
    const pid_t pid = fork();
    if (pid == 0) {
      ::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      struct rlimit noCore {};
      setrlimit(RLIMIT_CORE, &noCore);
      kill(getpid(), sig);
      _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, WUNTRACED) != pid) continue;
    if (WIFSTOPPED(status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == sig) {
      found.push_back(sig);
    }
  }
  return found;
}

TEST(TerminalRescue, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  std::filesystem::create_directory(dir.path() + "/tmp");
  const std::vector<int> signals = signalsThatEndAProcess();
  // The probe works: it finds the signals everyone knows, and no stop.
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV, SIGRTMIN, SIGRTMAX})
    EXPECT_NE(std::find(signals.begin(), signals.end(), sig), signals.end()) << strsignal(sig);
  EXPECT_EQ(std::find(signals.begin(), signals.end(), SIGTSTP), signals.end());
  for (int sig : signals) {
    SCOPED_TRACE(std::string("signal ") + strsignal(sig));
    PtyProgram p(dir.path(), {"f.txt", "/M"});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.before().c_lflag & ICANON);
    ASSERT_TRUE(p.waitFor("F10=exit")) << printable(p.output());
    // Raw mode and mouse reporting are on before the signal comes.
    ASSERT_TRUE(p.waitFor("\x1b[?1003h"));
    ASSERT_TRUE(p.waitRaw());
    kill(p.pid(), sig);
    const int status = p.waitEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    const struct termios after = p.now();
    EXPECT_EQ(after.c_lflag & kLocalModes, p.before().c_lflag & kLocalModes);
    EXPECT_EQ(after.c_iflag & kInputModes, p.before().c_iflag & kInputModes);
    // The last bytes leave the alternate screen with the mouse off, the
    // cursor shown and the whole screen the scroll region.
    const std::string& out = p.output();
    const size_t tail = out.rfind("\x1b[0m\x1b[?25h");
    ASSERT_NE(tail, std::string::npos) << printable(out);
    const std::string reset = out.substr(tail);
    EXPECT_NE(reset.find("\x1b[?1003l\x1b[?1006l"), std::string::npos) << printable(out);
    EXPECT_NE(reset.find("\x1b" "7\x1b[r\x1b" "8"), std::string::npos) << printable(out);
    EXPECT_TRUE(reset.ends_with("\x1b[?1049l")) << printable(out);
    EXPECT_EQ(reset.find("\x1b[?1003h"), std::string::npos) << printable(out);
    EXPECT_EQ(reset.find("\x1b[?25l"), std::string::npos) << printable(out);
    // The private directory of temporary files is gone too.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/tmp"));
  }
}

TEST(TerminalRescue, AWritePastTheFileSizeLimitIsAWriteError) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  PtyProgram p(dir.path(), {"f.txt"}, 100);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitFor("F10=exit")) << printable(p.output());
  p.type("\x1bm\x1b[F\x1b" "b\x1b" "dout.txt\r");  // alt-M End alt-B alt-D "out.txt" Enter
  ASSERT_TRUE(p.waitFor("Bad filename")) << printable(p.output());
  EXPECT_LE(std::filesystem::file_size(dir.path() + "/out.txt"), 100u);
  p.type("\x1b[21~");  // F10
  const int status = p.waitEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalRescue, FileSizeLimitSignalDoesNotEndTheProgram) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  PtyProgram p(dir.path(), {"f.txt"});
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitFor("F10=exit")) << printable(p.output());
  kill(p.pid(), SIGXFSZ);
  p.type("\x1b[21~");  // F10: the program ends as it always does
  const int status = p.waitEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(p.now().c_lflag & kLocalModes, p.before().c_lflag & kLocalModes);
}

TEST(TerminalRescue, ASignalIgnoredByWhoeverStartedTheProgramStaysIgnored) {
  TempDir dir;
  dir.write("f.txt", numberedLines(10));
  PtyProgram p(dir.path(), {"f.txt"}, -1, SIGHUP);  // as nohup starts it
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitFor("F10=exit")) << printable(p.output());
  kill(p.pid(), SIGHUP);
  p.type("\x1b[21~");
  const int status = p.waitEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Waits for a file whose name begins with prefix to be made in the watched
// directory (false at the time-out).
bool waitForCreated(int watch, const std::string& prefix, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  alignas(struct inotify_event) char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    struct pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    const ssize_t n = ::read(watch, buf, sizeof buf);
    for (ssize_t at = 0; n > 0 && at < n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
      if (e->len > 0 && std::string(e->name).starts_with(prefix)) return true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
    }
  }
  return false;
}

TEST(TerminalRescue, ASignalDuringACopyLeavesTheOldTargetAndNoPartialFile) {
  TempDir dir;
  constexpr off_t Size = off_t(512) << 20;  // long enough to copy that the signal comes first
  struct statvfs vfs;
  if (statvfs(dir.path().c_str(), &vfs) != 0 || uint64_t(vfs.f_bavail) * vfs.f_frsize < 4 * uint64_t(Size))
    GTEST_SKIP() << "too little room for the big source";
  std::filesystem::create_directory(dir.path() + "/dest");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(std::string("signal ") + strsignal(sig));
    dir.write("big.bin", "");
    std::filesystem::resize_file(dir.path() + "/big.bin", static_cast<uintmax_t>(Size));
    dir.write("dest/big.bin", "the old copy");
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (dir.path() + "/dest").c_str(), IN_CREATE), 0);
    PtyProgram p(dir.path(), {});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.waitFor("File Selection")) << printable(p.output());
    p.type("Bcdest\ry");  // big.bin, copy to dest, replace it
    const bool copying = waitForCreated(watch, ".kelp-copy-", 10000);
    kill(p.pid(), sig);
    ::close(watch);
    ASSERT_TRUE(copying) << printable(p.output());
    const int status = p.waitEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/dest"))
      names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"big.bin"});
    EXPECT_EQ(std::filesystem::file_size(dir.path() + "/dest/big.bin"), 12u);
  }
}

}  // namespace
}  // namespace kelp::test
