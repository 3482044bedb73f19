#include "platform/host_system.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

extern char** environ;

namespace kelp {

namespace {

// Ignores SIGINT and SIGQUIT for its lifetime, as system() does while the
// child runs: ctrl-C is the child's. A ctrl-Z meanwhile stops the child and
// the program together, as the shell's job, so SIGTSTP has its default.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, &ign, &oldInt_);
    ::sigaction(SIGQUIT, &ign, &oldQuit_);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGTSTP, &dfl, &oldStop_);
  }
  ~IgnoreInterrupts() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
    ::sigaction(SIGTSTP, &oldStop_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
  struct sigaction oldStop_ {};
};

// In the child, before exec: only async-signal-safe calls. terminal: the
// terminal to read from when standard input is not one (-1: keep it).
[[noreturn]] void execChild(char* const* argv, char* const* envp, int terminal) {
  if (terminal > STDIN_FILENO) {  // opened as 0 when standard input was closed: already in place
    ::dup2(terminal, STDIN_FILENO);
    ::close(terminal);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The interpreter is looked for on the user's own PATH.
  ::execvpe(argv[0], argv, envp);
  ::_exit(127);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The environment for a child: ours, with the stand-ins' directory at the
// end of PATH (so a user's own program of the same name wins).
std::vector<std::string> childEnvironment(const std::string& standins) {
  std::vector<std::string> env;
  bool pathSeen = false;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string kv = *e;
    if (!standins.empty() && kv.rfind("PATH=", 0) == 0) {
      pathSeen = true;
      kv += kv.size() > 5 ? ":" + standins : standins;
    }
    env.push_back(std::move(kv));
  }
  if (!standins.empty() && !pathSeen) {
    // No PATH: the shell's default search, then the stand-ins.
    std::string def = "/usr/bin:/bin";
    if (size_t n = ::confstr(_CS_PATH, nullptr, 0); n > 1) {
      def.assign(n, '\0');
      ::confstr(_CS_PATH, def.data(), n);
      def.resize(n - 1);
    }
    env.push_back("PATH=" + def + ":" + standins);
  }
  return env;
}

// Forks and waits; the wait status, or -1 when no child could be made.
int spawnAndWait(const std::string& interpreter, const std::string& command, const std::string& standins,
                 const std::string& childTerminal) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> words{interpreter};
  if (!command.empty()) {
    words.emplace_back("-c");
    words.push_back(command);
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(standins);
  std::vector<char*> envp;
  for (std::string& kv : env) envp.push_back(kv.data());
  envp.push_back(nullptr);

  // Piped data on standard input is the viewer's, and drained: the child's
  // keys come from the terminal, as ours do.
  const int terminal =
      ::isatty(STDIN_FILENO) == 1 ? -1 : ::open(childTerminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);

  IgnoreInterrupts ignore;
  pid_t pid = ::fork();
  if (pid < 0) {
    if (terminal >= 0) ::close(terminal);
    return -1;
  }
  if (pid == 0) execChild(argv.data(), envp.data(), terminal);
  if (terminal >= 0) ::close(terminal);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

HostSystem::HostSystem(Console& console, Keyboard& keyboard, Mouse* /*mouse*/, std::string argv0)
    : console_(console), keyboard_(keyboard), argv0_(std::move(argv0)), standins_(findStandins()) {}

// Beside the built binary (kelp-standins/), else where an install puts them
// (../libexec/kelp from bin/).
std::string HostSystem::findStandins() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string dir(buf, static_cast<size_t>(n));
  dir.erase(dir.find_last_of('/') + 1);
  for (const char* under : {"kelp-standins", "../libexec/kelp"})
    if (isDirectory(dir + under)) return dir + under;
  return {};
}

HostSystem::~HostSystem() {
  if (ttyFd_ >= 0) ::close(ttyFd_);
}

bool stdoutIsTerminal() { return ::isatty(1) == 1; }

bool stdoutIsFullScreenTerminal() {
  if (!stdoutIsTerminal()) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

bool HostSystem::stdoutIsConsole() { return stdoutIsFullScreenTerminal(); }

// Only data can be viewed: a pipe, FIFO, socket or regular file. A character
// device (a terminal, /dev/null as xargs and find -exec give) is not piped
// input, nor is a closed standard input.
bool HostSystem::stdinIsConsole() {
  struct stat st;
  if (::fstat(0, &st) != 0) return true;
  return !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode));
}

namespace {

bool writeAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

}  // namespace

bool HostSystem::writeStdout(std::string_view bytes) { return writeAllTo(1, bytes); }

void HostSystem::writeStderr(std::string_view text) { writeAllTo(2, text); }

// The locale is set up only to ask its codeset: the program's own character
// handling never depends on the process's locale.
bool HostSystem::localeIsUtf8() {
  // The C locale, and a name that says UTF-8, answer without loading a
  // locale (a name that says UTF-8 is UTF-8 whether or not it is installed).
  const std::string name = localeNameFrom([this](const char* v) { return getenv(v); });
  if (name.empty() || name == "C" || name == "POSIX") return false;
  if (localeNameSaysUtf8(name)) return true;
  const char* was = ::setlocale(LC_CTYPE, nullptr);
  const std::string saved = was ? was : "C";
  bool utf8 = false;
  if (::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = ::nl_langinfo(CODESET);
    utf8 = codeset != nullptr && std::string_view(codeset) == "UTF-8";
  } else {
    // A locale the system does not have: its name says what was meant.
    utf8 = localeNameSaysUtf8(name);
  }
  ::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

std::optional<std::string> HostSystem::getenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void HostSystem::sleepMs(unsigned ms) {
  console_.present();
  struct timespec req {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  struct timespec rem {};
  while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

int HostSystem::bellFd() {
  if (::isatty(1) == 1) return 1;
  if (ttyFd_ < 0) ttyFd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  return ttyFd_;
}

// The terminal's bell has neither pitch nor length.
void HostSystem::beep(unsigned /*hz*/, unsigned /*ms*/) {
  int fd = bellFd();
  if (fd < 0) return;
  const char bel = '\a';
  ssize_t w;
  do {
    w = ::write(fd, &bel, 1);
  } while (w < 0 && errno == EINTR);
}

bool HostSystem::lastChildInterrupted() const {
  const int s = lastStatus_;
  if (s == -1) return false;
  if (WIFSIGNALED(s)) return WTERMSIG(s) == SIGINT || WTERMSIG(s) == SIGQUIT;
  // A shell that outlived its interrupted command says so by its status.
  return WIFEXITED(s) && (WEXITSTATUS(s) == 128 + SIGINT || WEXITSTATUS(s) == 128 + SIGQUIT);
}

void HostSystem::runChild(const std::string& interpreter, const std::string& command) {
  console_.present();
  TerminalSink* sink = console_.sink();
  if (sink != nullptr) sink->suspend(console_);
  keyboard_.pause();
  lastStatus_ = spawnAndWait(interpreter, command, standins_, childTerminal_);
  keyboard_.resume();
  if (sink != nullptr) sink->resume();
}

}  // namespace kelp
