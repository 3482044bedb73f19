// The real binary on a pseudo-terminal of the test's own: what it writes is
// read back, bytes are typed into it as a terminal sends them, and the
// terminal's modes can be read at any time.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelp::test {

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

}  // namespace kelp::test
