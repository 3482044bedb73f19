// ptybench: runs a program on a pseudo-terminal of a given size, types keys
// step by step, and reports for each step the bytes the program sent and the
// time from the keys to the last of those bytes.
//
//   ptybench [--rows N] [--cols N] [--idle MS] [--save FILE]
//            [--until TEXT] [--step NAME KEYS [--until TEXT]]... [--quit KEYS]
//            -- PROGRAM [ARGS...]
//
// Output, one line a step: "NAME BYTES MICROSECONDS CPU-MICROSECONDS". The
// first line, "start", is the first screen, timed from the start of the
// program. The CPU time is what the program's threads ran during the step,
// idle wait included, as /proc/PID/task/*/schedstat counts it.
//
// When a step is complete: after the keys, the driver waits (up to 10 s) for
// the first byte and, where --until follows the step, for that text in the
// step's output (a program may answer at once, say by clearing its prompt,
// and draw the result only when its work is done); then it reads until the
// program has sent nothing for the idle time (default 120 ms). The time
// reported runs to the last byte received, so the idle wait is not in it. A
// step whose text never came makes the exit status 3.
//
// KEYS understand \e, \r, \n, \t, \\ and \xHH. The program gets TERM=xterm-256color,
// and less's start-up settings (LESS, LESSOPEN, LESSCLOSE) removed. At the end the
// quit keys are typed (default: none) and the program is waited for; one still
// running after two seconds gets SIGTERM.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Step {
  std::string name;
  std::string keys;
  std::string until;  // the step is not complete before this text came
};

struct Options {
  int rows = 25, cols = 80;
  int idleMs = 120;
  std::string save;
  std::string startUntil;
  std::vector<Step> steps;
  std::string quit;
  std::vector<char*> command;
};

int usage() {
  std::fprintf(stderr,
               "usage: ptybench [--rows N] [--cols N] [--idle MS] [--save FILE] [--until TEXT] "
               "[--step NAME KEYS [--until TEXT]]... [--quit KEYS] -- PROGRAM [ARGS...]\n");
  return 2;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'e') out += '\x1b';
    else if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else out += c;
  }
  return out;
}

bool parse(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--rows" && i + 1 < argc) o.rows = std::atoi(argv[++i]);
    else if (a == "--cols" && i + 1 < argc) o.cols = std::atoi(argv[++i]);
    else if (a == "--idle" && i + 1 < argc) o.idleMs = std::atoi(argv[++i]);
    else if (a == "--save" && i + 1 < argc) o.save = argv[++i];
    else if (a == "--quit" && i + 1 < argc) o.quit = unescape(argv[++i]);
    else if (a == "--until" && i + 1 < argc) (o.steps.empty() ? o.startUntil : o.steps.back().until) = argv[++i];
    else if (a == "--step" && i + 2 < argc) {
      o.steps.push_back(Step{argv[i + 1], unescape(argv[i + 2]), ""});
      i += 2;
    } else return false;
  }
  for (; i < argc; ++i) o.command.push_back(argv[i]);
  o.command.push_back(nullptr);
  return o.command.size() > 1 && o.rows > 0 && o.cols > 0 && o.idleMs > 0;
}

// The program on the slave side of a new pseudo-terminal; returns its pid.
pid_t start(const Options& o, int& master) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const char* slaveName = ptsname(master);
  if (!slaveName) return -1;
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(o.rows);
  ws.ws_col = static_cast<unsigned short>(o.cols);
  ioctl(master, TIOCSWINSZ, &ws);
  const std::string slave = slaveName;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  const int s = open(slave.c_str(), O_RDWR);
  if (s < 0) _exit(127);
  ioctl(s, TIOCSCTTY, 0);
  dup2(s, 0);
  dup2(s, 1);
  dup2(s, 2);
  if (s > 2) close(s);
  setenv("TERM", "xterm-256color", 1);
  unsetenv("LESS");
  unsetenv("LESSOPEN");
  unsetenv("LESSCLOSE");
  setenv("LESSHISTFILE", "-", 1);
  execvp(o.command[0], o.command.data());
  _exit(127);
}

struct Result {
  size_t bytes = 0;
  long long us = 0;
  bool ended = false;   // the program closed the terminal
  bool missed = false;  // the awaited text never came
};

// Reads what the program sends after since: until the first byte, and until
// the text `until` has come, each wait may take up to firstMs; then the step
// ends at idleMs without a byte.
Result readStep(int fd, Clock::time_point since, int firstMs, int idleMs, std::string* keep,
                const std::string& until = "") {
  Result r;
  Clock::time_point last = since;
  char buf[65536];
  std::string seen;  // the step's bytes while the text is awaited
  bool waiting = !until.empty();
  for (;;) {
    struct pollfd p {fd, POLLIN, 0};
    const int ready = poll(&p, 1, r.bytes && !waiting ? idleMs : firstMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // EIO: the slave side is closed
      r.ended = true;
      break;
    }
    last = Clock::now();
    r.bytes += static_cast<size_t>(n);
    if (keep) keep->append(buf, static_cast<size_t>(n));
    if (waiting) {
      seen.append(buf, static_cast<size_t>(n));
      waiting = seen.find(until) == std::string::npos;
    }
  }
  r.missed = waiting;
  r.us = std::chrono::duration_cast<std::chrono::microseconds>(last - since).count();
  return r;
}

bool writeAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Nanoseconds on a CPU of all of the program's threads so far; 0 when
// /proc does not say.
unsigned long long cpuNs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  unsigned long long total = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    unsigned long long ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(dir);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage();
  signal(SIGPIPE, SIG_IGN);
  int master = -1;
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = start(o, master);
  if (pid < 0) {
    std::perror("ptybench: pseudo-terminal");
    return 1;
  }
  std::string all;
  std::string* keep = o.save.empty() ? nullptr : &all;
  int status = 0;
  bool missed = false;
  Result r = readStep(master, t0, 10000, o.idleMs, keep, o.startUntil);
  unsigned long long cpu = cpuNs(pid);
  std::printf("start %zu %lld %llu\n", r.bytes, r.us, cpu / 1000);
  missed |= r.missed;
  for (const Step& s : o.steps) {
    if (r.ended) break;
    const Clock::time_point sent = Clock::now();
    if (!writeAll(master, s.keys)) break;
    r = readStep(master, sent, 10000, o.idleMs, keep, s.until);
    const unsigned long long now = cpuNs(pid);
    std::printf("%s %zu %lld %llu\n", s.name.c_str(), r.bytes, r.us, now > cpu ? (now - cpu) / 1000 : 0);
    cpu = now;
    if (r.missed) std::fprintf(stderr, "ptybench: %s: \"%s\" never came\n", s.name.c_str(), s.until.c_str());
    missed |= r.missed;
  }
  std::fflush(stdout);
  if (!r.ended && !o.quit.empty() && writeAll(master, o.quit)) readStep(master, Clock::now(), 2000, 2000, keep);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = waitpid(pid, &status, WNOHANG) == pid;
    if (!gone) usleep(10000);
  }
  if (!gone) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  close(master);
  if (keep) std::ofstream(o.save, std::ios::binary) << all;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "ptybench: could not run %s\n", o.command[0]);
    return 1;
  }
  return missed ? 3 : 0;
}
