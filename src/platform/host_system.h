// Processes, environment, time and sound on the host.
#pragma once
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/system.h"

namespace kelp {

// Standard output is a terminal that can show a full screen: a tty, with a
// TERM that is set, not empty and not "dumb".
bool stdoutIsFullScreenTerminal();
// Standard output is a terminal, whatever TERM says.
bool stdoutIsTerminal();

class HostSystem : public System {
 public:
  // argv0 is the program name as started. Mouse reporting is the terminal
  // sink's to turn off and on around a child, so the mouse may be null.
  HostSystem(Console& console, Keyboard& keyboard, Mouse* mouse, std::string argv0);
  ~HostSystem() override;
  HostSystem(const HostSystem&) = delete;
  HostSystem& operator=(const HostSystem&) = delete;

  bool stdoutIsConsole() override;
  bool stdinIsConsole() override;
  bool stdoutIsTerminal() override { return kelp::stdoutIsTerminal(); }
  bool localeIsUtf8() override;
  bool writeStdout(std::string_view bytes) override;
  void writeStderr(std::string_view text) override;
  std::optional<std::string> getenv(const std::string& name) override;
  void sleepMs(unsigned ms) override;
  void beep(unsigned hz, unsigned ms) override;
  // Runs "interpreter -c command", or the interpreter alone when command is
  // empty, with the terminal handed over; SIGINT and SIGQUIT are ignored
  // here meanwhile and have their default effect in the child. The child's
  // PATH ends with the stand-ins' directory. When standard input is not a
  // terminal (piped data, /dev/null) the child reads the terminal instead.
  void runChild(const std::string& interpreter, const std::string& command) override;
  std::string executablePath() override { return argv0_; }
  std::string ownExecutableFile() override { return "/proc/self/exe"; }

  // How the last child ended, as waitpid reported it (-1 when none ran or
  // it could not be started).
  int lastChildStatus() const { return lastStatus_; }
  bool lastChildInterrupted() const override;
  // The stand-ins' directory that children find at the end of PATH (empty
  // when there is none).
  const std::string& standinDirectory() const { return standins_; }
  static std::string findStandins();
  // The terminal a child reads when standard input is not one.
  void setChildTerminal(std::string path) { childTerminal_ = std::move(path); }

 private:
  int bellFd();

  Console& console_;
  Keyboard& keyboard_;
  std::string argv0_;
  int ttyFd_ = -1;  // /dev/tty for the bell when stdout is not the terminal
  int lastStatus_ = -1;
  std::string standins_;
  std::string childTerminal_ = "/dev/tty";
};

}  // namespace kelp
