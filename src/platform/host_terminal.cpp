#include "platform/host_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"
#include "platform/files.h"

namespace kelp {

namespace {

constexpr Cell kBlank{' ', 0x07};
constexpr std::string_view kMouseOff = "\x1b[?1003l\x1b[?1006l";
constexpr std::string_view kAltKeysOn = "\x1b[?1036s\x1b[?1036h";  // saved, then alt sends ESC
constexpr std::string_view kAltKeysBack = "\x1b[?1036r";

// What a signal handler needs to give the terminal back. A handler can reach
// only process-wide data, so this is the one piece of it; the terminal that
// installed the handlers keeps it current. Two buffers: the handler reads the
// active one while the main thread prepares the other.
struct Rescue {
  std::atomic<bool> claimed{false};
  int fd = -1;
  char reset[2][128] = {};
  size_t length[2] = {0, 0};
  volatile std::sig_atomic_t active = -1;
  volatile std::sig_atomic_t haveTermios = 0;
  struct termios termios {};
  struct sigaction previous[NSIG] {};
};
Rescue rescue;

// Every signal whose default action ends the process, SIGPIPE aside: it is
// ignored, so a write to a reader that has gone fails instead.
constexpr int kSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGINT,  SIGSEGV, SIGBUS,   SIGFPE,
                            SIGILL,  SIGABRT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                            SIGXCPU, SIGSYS,    SIGTRAP, SIGIO,   SIGPWR,  SIGSTKFLT};

// The real-time signals end the process too; their numbers are known only
// at run time.
template <typename F>
void forEachFatalSignal(F f) {
  for (int sig : kSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

extern "C" void rescueHandler(int sig) {
  const int saved = errno;
  removePartialCopy();
  removePrivateDirNow();
  const int a = rescue.active;
  if (a >= 0 && rescue.fd >= 0) {
    const char* p = rescue.reset[a];
    size_t left = rescue.length[a];
    while (left > 0) {
      const ssize_t n = ::write(rescue.fd, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (rescue.haveTermios && rescue.fd >= 0) tcsetattr(rescue.fd, TCSANOW, &rescue.termios);
  errno = saved;
  // SA_RESETHAND put back the default action; it runs when the handler returns.
  raise(sig);
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// DECSCUSR: the start-up shape asks for the terminal's own default; a start
// line in the upper half of the cell is a block, anything else an underline.
int shapeCode(CursorShape shape) {
  if (shape == CursorShape{}) return 0;
  return shape.start <= 3 ? 2 : 4;
}

void appendSizeRequest(std::string& out, int rows, int cols) {
  out += "\x1b[8;";
  appendNumber(out, rows);
  out += ';';
  appendNumber(out, cols);
  out += 't';
}

void appendShapeCode(std::string& out, CursorShape shape) {
  out += "\x1b[";
  appendNumber(out, shapeCode(shape));
  out += " q";
}

Cell cellShown(const Console& console, int row, int col) {
  return row < console.rows() ? console.at(row, col) : kBlank;
}

int openTerminal(bool& owned) {
  owned = false;
  if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  owned = fd >= 0;
  return fd;
}

}  // namespace

HostTerminal::HostTerminal() {
  fd_ = openTerminal(ownsFd_);
  startSize_ = size();
  if (fd_ >= 0 && tcgetattr(fd_, &saved_) == 0) haveTermios_ = true;
  if (fd_ < 0 || rescue.claimed.exchange(true)) return;
  handlers_ = true;
  rescue.fd = fd_;
  rescue.termios = saved_;
  rescue.haveTermios = haveTermios_ ? 1 : 0;
  struct sigaction sa {};
  sa.sa_handler = rescueHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  // One call a signal: each handler goes in as the one before is read. The
  // signals wait meanwhile, so one ignored by whoever started the program
  // (nohup) is ignored still: its handler is put back before it could run,
  // and a signal pending when its action becomes "ignore" is dropped.
  sigset_t all, was;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &was);
  forEachFatalSignal([&](int sig) {
    struct sigaction& before = rescue.previous[sig];
    sigaction(sig, &sa, &before);
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) sigaction(sig, &before, nullptr);
  });
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
}

HostTerminal::HostTerminal(Writer writer) : writer_(std::move(writer)) {}

HostTerminal::~HostTerminal() {
  if (takenOver_ && !finished_) {
    std::string out;
    giveBack(out);
    if (altScreen_) out += "\x1b[?1049l";
    emit(out);
  }
  restoreTermios();
  if (handlers_) {
    rescue.active = -1;
    forEachFatalSignal([](int sig) { sigaction(sig, &rescue.previous[sig], nullptr); });
    rescue.haveTermios = 0;
    rescue.fd = -1;
    rescue.claimed = false;
  }
  if (ownsFd_) ::close(fd_);
}

TerminalSize HostTerminal::querySize(int fd) {
  TerminalSize size;
  struct winsize ws {};
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.rows = std::min<int>(ws.ws_row, 255);
    size.cols = std::min<int>(ws.ws_col, 255);
  }
  return size;
}

TerminalSize HostTerminal::size() const { return querySize(fd_); }

std::string HostTerminal::sgrFor(uint8_t attr, bool brightBackground) {
  return Renderer::sgrFor(attr, brightBackground);
}

void HostTerminal::emit(std::string_view bytes) {
  if (bytes.empty()) return;
  if (writer_) {
    writer_(bytes);
    return;
  }
  while (fd_ >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to show
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void HostTerminal::restoreTermios() {
  if (haveTermios_ && fd_ >= 0) tcsetattr(fd_, TCSADRAIN, &saved_);
}

void HostTerminal::armRescue() {
  if (!handlers_) return;
  // The scroll region goes back too, the cursor saved around it (DECSTBM homes it).
  std::string s = "\x1b[0m\x1b[?25h\x1b" "7\x1b[r\x1b" "8\x1b[0 q";
  s += kMouseOff;
  s += kAltKeysBack;
  if (altScreen_) s += "\x1b[?1049l";
  const int next = rescue.active == 0 ? 1 : 0;
  const size_t n = std::min(s.size(), sizeof rescue.reset[next]);
  std::memcpy(rescue.reset[next], s.data(), n);
  rescue.length[next] = n;
  rescue.active = next;
}

void HostTerminal::takeOver(std::string& out) {
  takenOver_ = true;
  if (screenSaving_) {
    out += "\x1b[?1049h";
    altScreen_ = true;
  }
  out += kAltKeysOn;
  armRescue();
  noteLineDiscipline();
}

// Whether the terminal turns LF into CR LF: read when it is taken, and again
// after a child, the only times it changes.
void HostTerminal::noteLineDiscipline() {
  struct termios now {};
  if (fd_ >= 0 && tcgetattr(fd_, &now) == 0)
    renderer_.setLineFeedReturns((now.c_oflag & OPOST) && (now.c_oflag & ONLCR));
}

void HostTerminal::appendShape(const Console& console, std::string& out) {
  if (!shapeKnown_ || console.cursorShape() != sentShape_) {
    appendShapeCode(out, console.cursorShape());
    sentShape_ = console.cursorShape();
    shapeKnown_ = true;
  }
}

void HostTerminal::present(const Console& console) {
  if (finished_ || (!writer_ && fd_ < 0)) return;
  std::string& out = picture_;
  out.clear();
  if (!takenOver_) takeOver(out);
  childScreen_ = false;
  renderer_.update(console, out);
  appendShape(console, out);
  emit(out);
}

bool HostTerminal::passthrough(std::string_view bytes) {
  if ((takenOver_ && !childScreen_) || finished_ || (!writer_ && fd_ < 0)) return false;
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == '\r' || b == '\n' || b == '\b' || b == '\t') out += c;
    else if (b != '\a') out += cp437Glyph(b);
  }
  emit(out);
  return true;
}

// The final picture as lines of text from wherever the cursor is, so the
// screen above goes into the scroll-back and the picture fills the screen.
void HostTerminal::appendPicture(const Console& console, std::string& out) {
  const int rows = console.physicalRows(), cols = console.cols();
  int pen = -1;
  for (int r = 0; r < rows; ++r) {
    int end = cols;
    while (end > 0) {
      const Cell c = cellShown(console, r, end - 1);
      if (c.attr != 0x07 || c.underline || !c.classic() || (c.ch != ' ' && c.ch != 0)) break;
      --end;
    }
    for (int c = 0; c < end; ++c) {
      const Cell cell = cellShown(console, r, c);
      const int style = cell.attr | (cell.underline ? 0x100 : 0);
      if (style != pen) {
        out += sgrFor(cell.attr, renderer_.brightBackground());
        if (cell.underline) out.insert(out.size() - 1, ";4");
      }
      pen = style;
      if (cell.classic()) out += cp437Glyph(cell.ch);
      else out += console.cellText(cell);
    }
    // A row written to its last column leaves the cursor there, and an
    // erase would take that last cell too.
    out += end < cols ? "\x1b[0m\x1b[K" : "\x1b[0m";
    pen = -1;
    if (r + 1 < rows) out += "\r\n";
  }
  const int up = rows - 1 - console.cursorRow();
  if (up > 0) {
    out += "\x1b[";
    appendNumber(out, up);
    out += 'A';
  }
  out += "\x1b[";
  appendNumber(out, console.cursorCol() + 1);
  out += 'G';
}

// Colours, mouse, alt key mode and cursor back to what the terminal had.
void HostTerminal::giveBack(std::string& out) {
  renderer_.releaseRegion(out);
  out += "\x1b[0m";
  out += kMouseOff;
  out += kAltKeysBack;
  out += "\x1b[?25h";
  renderer_.forgetPen();
}

void HostTerminal::finish(const Console& console, ExitStyle style) {
  if (finished_) return;
  std::string out;
  if (!takenOver_) {
    if (style == ExitStyle::Clear) out += "\x1b[0m\x1b[H\x1b[2J";
  } else {
    const bool keep = style == ExitStyle::Keep || (style == ExitStyle::Restore && !altScreen_);
    if (keep && !altScreen_) renderer_.update(console, out);
    else if (style != ExitStyle::Abrupt) renderer_.placeCursor(console, out);
    if (style != ExitStyle::Abrupt) appendShape(console, out);
    giveBack(out);
    if (altScreen_) out += "\x1b[?1049l";
    if (keep && altScreen_) appendPicture(console, out);
    // The shell's prompt goes on the blanked prompt row below the cursor, as
    // the command interpreter's own new line put it there.
    if (keep) out += "\r\n";
    if (style == ExitStyle::Clear) out += "\x1b[H\x1b[2J";
  }
  if (askedOtherSize_) appendSizeRequest(out, startSize_.rows, startSize_.cols);
  emit(out);
  restoreTermios();
  finished_ = true;
  if (handlers_) rescue.active = -1;
}

void HostTerminal::suspend(const Console& console) {
  if (finished_) return;
  present(console);
  std::string out;
  giveBack(out);
  emit(out);
  if (haveTermios_ && fd_ >= 0 && tcgetattr(fd_, &beforeChild_) == 0) {
    tcsetattr(fd_, TCSADRAIN, &saved_);
    suspended_ = true;
  }
}

void HostTerminal::resume() {
  if (finished_ || !takenOver_) return;
  if (suspended_) tcsetattr(fd_, TCSADRAIN, &beforeChild_);
  suspended_ = false;
  emit(kAltKeysOn);
  noteLineDiscipline();
  childScreen_ = true;
  // The child drew what it liked: everything is drawn again.
  renderer_.invalidate();
  shapeKnown_ = false;
}

std::optional<TerminalSize> HostTerminal::requestSize(int rows, int cols) {
  if (finished_ || (!writer_ && fd_ < 0)) return std::nullopt;
  std::string out;
  appendSizeRequest(out, rows, cols);
  emit(out);
  if (TerminalSize{rows, cols} != startSize_) askedOtherSize_ = true;
  // Without a terminal to ask (bytes going to a writer) the size stays.
  if (fd_ < 0) return std::nullopt;
  TerminalSize now = size();
  // A terminal that obeys grows within a few tens of milliseconds.
  for (int waited = 0; fd_ >= 0 && now.rows < rows && waited < 200; waited += 10) {
    struct timespec tick {0, 10 * 1000000L};
    nanosleep(&tick, nullptr);
    now = size();
  }
  return now;
}

void HostTerminal::stop(const Console& console) {
  if (finished_ || !takenOver_) return;
  suspend(console);
  std::string out = "\x1b[0 q";
  if (altScreen_) out += "\x1b[?1049l";
  emit(out);
  stopped_ = true;
}

void HostTerminal::cont() {
  if (finished_ || !takenOver_) return;
  if (stopped_ && altScreen_) emit("\x1b[?1049h");
  stopped_ = false;
  resume();
}

void HostTerminal::setBrightBackground(bool on) { renderer_.setBrightBackground(on); }

}  // namespace kelp
