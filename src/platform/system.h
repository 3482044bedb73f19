// Process, environment, time and sound services.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelp {

// The date and time of a file's last write, packed as the program shows them:
// date bits 15-9 years since 1980, 8-5 month, 4-0 day; time bits 15-11 hours,
// 10-5 minutes, 4-0 two-second units.
struct PackedStamp {
  uint16_t date = 0x21;  // 1 January 1980
  uint16_t time = 0;
};

// A locale's name says UTF-8 ("C.UTF-8", "de_DE.utf8"): what decides when
// the locale cannot be set up.
bool localeNameSaysUtf8(std::string_view name);

// What the locale environment names: LC_ALL, else LC_CTYPE, else LANG (the
// first one set and not empty); getenv looks a variable up.
template <class Getenv>
std::string localeNameFrom(Getenv getenv) {
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string> value = getenv(v);
    if (value && !value->empty()) return *value;
  }
  return {};
}

class System {
 public:
  virtual ~System() = default;

  // Standard output is the console (a full-screen terminal); standard input
  // is not data to view (a pipe, FIFO, socket or regular file is).
  virtual bool stdoutIsConsole() = 0;
  virtual bool stdinIsConsole() = 0;
  // Standard output is a terminal at all (one that cannot show a full
  // screen is still one).
  virtual bool stdoutIsTerminal() = 0;
  // Raw bytes to standard output (used when it is not the console); false
  // when not all of them could be written.
  virtual bool writeStdout(std::string_view bytes) = 0;
  // A message to standard error.
  virtual void writeStderr(std::string_view text) = 0;

  virtual std::optional<std::string> getenv(const std::string& name) = 0;
  // The locale for characters (LC_ALL, else LC_CTYPE, else LANG) names
  // UTF-8: text is then shown, typed and named in UTF-8.
  virtual bool localeIsUtf8() = 0;

  // Sleep presents the screen first.
  virtual void sleepMs(unsigned ms) = 0;
  virtual void beep(unsigned hz, unsigned ms) = 0;

  // Run interpreter synchronously. args empty: interactive. Otherwise the
  // command the interpreter is to run (given as "-c" command on the host).
  // The terminal is handed over to the child for the duration.
  virtual void runChild(const std::string& interpreter, const std::string& command) = 0;
  // The last child was stopped by the user's interrupt (ctrl-C, ctrl-\\),
  // so whatever it was writing is cut short.
  virtual bool lastChildInterrupted() const { return false; }

  // The program name as started (the clone command shows it).
  virtual std::string executablePath() = 0;
  // The running program's own file, whatever name it was started by: the
  // clone command copies its bytes.
  virtual std::string ownExecutableFile() = 0;
};

}  // namespace kelp
