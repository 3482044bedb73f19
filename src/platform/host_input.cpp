#include "platform/host_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace kelp {

namespace {

constexpr std::string_view kMouseOn = "\x1b[?1003h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1003l\x1b[?1006l";

int16_t mickeys(int cells, int perCell) {
  return static_cast<int16_t>(std::clamp(cells * perCell, -32768, 32767));
}

}  // namespace

HostInput::HostInput() {
  if (isatty(STDIN_FILENO)) {
    in_ = STDIN_FILENO;
  } else {
    in_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    ownsIn_ = in_ >= 0;
  }
  out_ = isatty(STDOUT_FILENO) ? STDOUT_FILENO : in_;
  if (in_ >= 0 && tcgetattr(in_, &saved_) == 0) haveSaved_ = true;
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

HostInput::HostInput(int inFd, int outFd) : in_(inFd), out_(outFd) {
  if (in_ >= 0 && isatty(in_) && tcgetattr(in_, &saved_) == 0) haveSaved_ = true;
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

HostInput::~HostInput() {
  shutdown();
  close();
  setBinaryMode(false);
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
  if (ownsIn_) ::close(in_);
}

void HostInput::writeOut(std::string_view bytes) {
  while (out_ >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void HostInput::wake() {
  if (wake_[1] < 0) return;
  const char b = 1;
  // A full pipe already holds a wake-up, so a failed write loses nothing.
  [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
}

void HostInput::setBinaryMode(bool on) {
  if (!haveSaved_) return;
  if (on) {
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(in_, TCSADRAIN, &raw) == 0) raw_ = true;
  } else if (raw_) {
    tcsetattr(in_, TCSADRAIN, &saved_);
    raw_ = false;
  }
}

HostInput::Polled HostInput::pollTerminal(int limitMs) {
  Polled result;
  polled_.clear();
  struct pollfd fds[2] = {{in_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int wait = limitMs;
  bool sequenceWait = false;
  if (decoder_.pending()) {
    // The wait for the rest of a sequence runs from its last byte, however
    // many reads (a look with no time at all, say) come in between.
    const int full = decoder_.pendingLoneEsc() ? kEscWaitMs : kSequenceWaitMs;
    const auto since = std::chrono::steady_clock::now() - pendingSince_;
    const int rest = std::max(0, full - static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(since).count()));
    if (wait < 0 || rest <= wait) {
      wait = rest;
      sequenceWait = true;
    }
  }
  const int ready = ::poll(fds, wake_[0] >= 0 ? 2 : 1, wait);
  if (ready < 0) return result;  // EINTR: the caller looks at its flags again
  if (ready == 0) {
    if (sequenceWait) decoder_.timeout(polled_);
    else result.timedOut = true;
    return result;
  }
  if (fds[1].revents & POLLIN) {
    char drain[64];
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
    return result;  // woken: pause, shutdown or a wake may be asked for
  }
  if (fds[0].revents & POLLIN) {
    char buf[256];
    const ssize_t n = ::read(in_, buf, sizeof buf);
    if (n > 0) {
      decoder_.setTypedUtf8(typedUtf8_);  // the mode when the keys came
      decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), polled_);
      if (decoder_.pending()) pendingSince_ = std::chrono::steady_clock::now();
      return result;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return result;
  }
  result.dead = true;  // end of file, hang-up or error: nothing more will come
  return result;
}

KeyRead HostInput::readUntilWoken(int ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = ms >= 0 ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point{};
  std::lock_guard reader(readMutex_);
  std::unique_lock lock(m_);
  for (bool first = true;; first = false) {
    if (shutdown_) return {KeyRead::End::Closed};
    if (!keys_.empty()) {
      const Keystroke k = keys_.front();
      keys_.pop_front();
      return {KeyRead::End::Key, k};
    }
    if (woken_) {
      woken_ = false;
      return {KeyRead::End::Woken};
    }
    int left = -1;
    if (ms >= 0) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // A read with no time at all still takes what the terminal holds.
      if (rest <= 0 && !first) return {KeyRead::End::TimedOut};
      left = static_cast<int>(std::max<decltype(rest)>(rest, 0));
    }
    if (paused_) {
      // A child has the terminal: wait for resume, a wake or the end.
      if (ms < 0) cv_.wait(lock);
      else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) return {KeyRead::End::TimedOut};
      continue;
    }
    // No terminal, or one that has gone: no key will ever come.
    if (dead_ || in_ < 0) return {KeyRead::End::Closed};
    inTty_ = true;
    lock.unlock();
    Polled polled = pollTerminal(left);
    lock.lock();
    inTty_ = false;
    if (paused_) cv_.notify_all();  // pause() waits for the reader to leave
    if (polled.dead) dead_ = true;
    deliver(polled_);
    if (polled.timedOut && keys_.empty()) return {KeyRead::End::TimedOut};
  }
}

void HostInput::wakeReader() {
  std::lock_guard lock(m_);
  woken_ = true;
  cv_.notify_all();
  wake();
}

void HostInput::deliver(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Key) keys_.push_back(e.key);
    else if (mouseOpen_) queueMouse(e.mouse);
  }
}

// A report becomes an event of the kinds the mouse was opened for: motion
// with no button, button 1 pressed, button 2 pressed; the wheel moves a row.
void HostInput::queueMouse(const MouseReport& r) {
  const int dRow = havePos_ ? r.row - lastRow_ : 0;
  const int dCol = havePos_ ? r.col - lastCol_ : 0;
  havePos_ = true;
  lastRow_ = r.row;
  lastCol_ = r.col;
  MouseEvent e;
  e.rowMickeys = mickeys(dRow, 8);
  e.colMickeys = mickeys(dCol, 16);
  if (r.wheel != 0) {
    e.flags = MouseEvent::Motion;
    e.rowMickeys = static_cast<int16_t>(r.wheel * 8);
    e.colMickeys = 0;
  } else if (r.press && !r.motion && r.button == MouseReport::Button::Left) {
    e.flags = MouseEvent::Button1;
  } else if (r.press && !r.motion && r.button == MouseReport::Button::Right) {
    e.flags = MouseEvent::Button2;
  } else if (r.motion && r.button == MouseReport::Button::None) {
    e.flags = MouseEvent::Motion;
  } else {
    return;  // releases, the middle button, dragging
  }
  events_.push_back(e);
  cv_.notify_all();
}

void HostInput::flush() {
  std::unique_lock reader(readMutex_, std::try_to_lock);
  std::lock_guard lock(m_);
  keys_.clear();
  // A reader at the terminal keeps what it finds there.
  if (!reader.owns_lock() || paused_ || dead_ || in_ < 0) return;
  char buf[256];
  for (int i = 0; i < 64; ++i) {  // a bounded drain: motion reports never stop
    struct pollfd p = {in_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) break;
    const ssize_t n = ::read(in_, buf, sizeof buf);
    if (n <= 0) break;
    decoder_.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
  decoder_.timeout();  // nor half a sequence
}

void HostInput::pause() {
  std::unique_lock lock(m_);
  paused_ = true;
  wake();
  // Once this returns, no reader is inside poll() or read() of the terminal.
  cv_.wait(lock, [this] { return !inTty_; });
  if (mouseOpen_) writeOut(kMouseOff);
}

void HostInput::resume() {
  std::lock_guard lock(m_);
  if (!paused_) return;
  paused_ = false;
  if (mouseOpen_) writeOut(kMouseOn);
  cv_.notify_all();
}

void HostInput::shutdown() {
  std::lock_guard lock(m_);
  shutdown_ = true;
  wake();
  cv_.notify_all();
}

bool HostInput::open() {
  std::lock_guard lock(m_);
  if (in_ < 0 || out_ < 0 || shutdown_) return false;
  if (!mouseOpen_) {
    mouseOpen_ = true;
    havePos_ = false;
    if (!paused_) writeOut(kMouseOn);
  }
  return true;
}

void HostInput::close() {
  std::lock_guard lock(m_);
  if (!mouseOpen_) return;
  mouseOpen_ = false;
  events_.clear();
  writeOut(kMouseOff);
}

std::optional<MouseEvent> HostInput::readEvent() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [this] { return shutdown_ || !events_.empty(); });
  if (shutdown_) return std::nullopt;
  const MouseEvent e = events_.front();
  events_.pop_front();
  return e;
}

}  // namespace kelp
