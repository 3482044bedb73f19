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

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace kelp::test {
namespace {

class PtyProgram {
 public:
  // Starts the program on a new terminal, in dir, with args; a file size
  // limit in bytes when fileSizeLimit >= 0, and the signal ignored ignored.
  PtyProgram(const std::string& dir, std::vector<std::string> args, long fileSizeLimit = -1,
             int ignored = 0) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    tcgetattr(slave_, &before_);
    args.insert(args.begin(), KELP_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string term = "TERM=xterm-256color";
    // The private directory of temporary files goes under dir/tmp when the
    // test made one, so that it can be seen to go at the end.
    std::string tmpdir = "TMPDIR=" + dir + "/tmp";
    char* env[] = {term.data(), tmpdir.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      ::close(master_);
      ::close(slave_);
      // Default handling for every signal, whatever the test runner set, and
      // no core files from the signals that make them.
      for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
      if (ignored) ::signal(ignored, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      struct rlimit noCore {};
      setrlimit(RLIMIT_CORE, &noCore);
      if (fileSizeLimit >= 0) {
        struct rlimit size {};
        size.rlim_cur = size.rlim_max = static_cast<rlim_t>(fileSizeLimit);
        setrlimit(RLIMIT_FSIZE, &size);
      }
      if (chdir(dir.c_str()) == 0) execve(argv[0], argv.data(), env);
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  bool started() const { return pid_ > 0; }

  // Reads what the program writes until text appears (false at the time-out).
  bool waitFor(const std::string& text, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end || ended()) return false;
      readSome(100);
    }
    return true;
  }
  // Reads what the program writes until it has put the terminal in raw mode.
  bool waitRaw(int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (now().c_lflag & ICANON) {
      if (std::chrono::steady_clock::now() >= end) return false;
      readSome(20);
    }
    return true;
  }
  // Reads everything until the program has ended; its wait status.
  int waitEnd(int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended()) {
      if (std::chrono::steady_clock::now() >= end) return -1;
      readSome(20);
    }
    while (readSome(0)) {
    }
    return status_;
  }
  // The program has ended (and was reaped).
  bool ended() {
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }
  void type(const std::string& bytes) { [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size()); }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return out_; }
  const struct termios& before() const { return before_; }
  struct termios now() const {
    struct termios t {};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  // One read of what is waiting within ms; false when nothing came.
  bool readSome(int ms) {
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  struct termios before_ {};
  std::string out_;
};

constexpr tcflag_t kLocalModes = ICANON | ECHO | ISIG | IEXTEN;
constexpr tcflag_t kInputModes = IXON | ICRNL | BRKINT;

std::string printable(const std::string& s) { return testing::PrintToString(s.substr(s.size() > 200 ? s.size() - 200 : 0)); }

TEST(TerminalRescue, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  std::filesystem::create_directory(dir.path() + "/tmp");
  const int signals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                         SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,
                         SIGSEGV,   SIGBUS,  SIGABRT, SIGRTMIN, SIGRTMAX};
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
