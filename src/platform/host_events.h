// SIGWINCH, SIGTSTP and SIGCONT on the host. The handlers only note the
// signal and write a byte to a pipe; a watcher thread reads the pipe and
// wakes the program's wait for a key, where the main thread takes them.
#pragma once
#include <functional>
#include <thread>

#include "platform/terminal_events.h"

namespace kelp {

class HostEvents : public TerminalEvents {
 public:
  // size reads the terminal's size when a SIGWINCH has come.
  explicit HostEvents(std::function<TerminalSize()> size);
  ~HostEvents() override;
  HostEvents(const HostEvents&) = delete;
  HostEvents& operator=(const HostEvents&) = delete;

  std::optional<TerminalSize> takeResize() override;
  bool takeStop() override;
  bool takeContinue() override;
  // The stop's own default action, so that the shell sees a stopped job.
  void stopHere() override;

 private:
  void watch();

  std::function<TerminalSize()> size_;
  bool installed_ = false;
  std::thread watcher_;
};

}  // namespace kelp
