#include "platform/host_events.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace kelp {

namespace {

// A handler reaches only process-wide data.
struct Noted {
  std::atomic<bool> claimed{false};
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t stopped = 0;
  volatile std::sig_atomic_t continued = 0;
  int pipe[2] = {-1, -1};
  struct sigaction previous[3] {};
};
Noted noted;

constexpr int kSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

extern "C" void noteHandler(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) noted.resized = 1;
  if (sig == SIGTSTP) noted.stopped = 1;
  if (sig == SIGCONT) {
    noted.continued = 1;
    // While stopped the shell had the terminal and took its SIGWINCH: the
    // size is read again.
    noted.resized = 1;
  }
  const char b = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t n = ::write(noted.pipe[1], &b, 1);
  errno = saved;
}

bool take(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

HostEvents::HostEvents(std::function<TerminalSize()> size) : size_(std::move(size)) {
  if (noted.claimed.exchange(true)) return;
  if (pipe2(noted.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    noted.claimed = false;
    return;
  }
  installed_ = true;
  struct sigaction sa {};
  sa.sa_handler = noteHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    sigaction(kSignals[i], nullptr, &noted.previous[i]);
    // A stop ignored by whoever started the program stays ignored.
    if (noted.previous[i].sa_handler != SIG_IGN || (noted.previous[i].sa_flags & SA_SIGINFO))
      sigaction(kSignals[i], &sa, nullptr);
  }
  watcher_ = std::thread([this] { watch(); });
}

HostEvents::~HostEvents() {
  if (!installed_) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &noted.previous[i], nullptr);
  ::close(noted.pipe[1]);  // the watcher sees the end and leaves
  watcher_.join();
  ::close(noted.pipe[0]);
  noted.pipe[0] = noted.pipe[1] = -1;
  noted.claimed = false;
}

void HostEvents::watch() {
  for (;;) {
    struct pollfd p = {noted.pipe[0], POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    char buf[64];
    const ssize_t n = ::read(noted.pipe[0], buf, sizeof buf);
    if (n == 0) return;  // closed: the program is ending
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    wake();
  }
}

std::optional<TerminalSize> HostEvents::takeResize() {
  if (!take(noted.resized)) return std::nullopt;
  return size_();
}

bool HostEvents::takeStop() { return take(noted.stopped); }

bool HostEvents::takeContinue() { return take(noted.continued); }

// The whole process group stops, as ctrl-Z stops it, so that a job whose
// other processes go on (the program feeding a pipe into KELP, a man or git
// that started it as its pager) is seen by the shell as stopped and the shell
// takes the terminal back. An orphaned group is not stopped at all.
void HostEvents::stopHere() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &dfl, &mine);
  if (::kill(0, SIGTSTP) != 0) raise(SIGTSTP);  // stops here; returns once continued
  sigaction(SIGTSTP, &mine, nullptr);
}

}  // namespace kelp
