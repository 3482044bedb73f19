// What reaches the program from outside its keys: the terminal took a new
// size, or the user stopped the program and continued it. Each is noted
// wherever it happens (a signal handler on the host, a test) and taken by
// the main thread where it waits for a key.
#pragma once
#include <functional>
#include <mutex>
#include <optional>

#include "platform/console.h"

namespace kelp {

class TerminalEvents {
 public:
  virtual ~TerminalEvents() = default;

  // Whom to wake when something is noted: the main thread's wait for a key.
  // Called on any thread, never inside a signal handler; empty to stop.
  void setWaker(std::function<void()> waker) {
    std::lock_guard lock(m_);
    waker_ = std::move(waker);
  }

  // Main thread. The terminal's size when it changed since the last call.
  virtual std::optional<TerminalSize> takeResize() = 0;
  // Main thread. True once for each stop asked for from outside.
  virtual bool takeStop() = 0;
  // Main thread. True once after the program was continued.
  virtual bool takeContinue() = 0;
  // Main thread. Stop the program here; returns when it is continued.
  virtual void stopHere() = 0;

 protected:
  void wake() {
    std::lock_guard lock(m_);
    if (waker_) waker_();
  }

 private:
  std::mutex m_;
  std::function<void()> waker_;
};

}  // namespace kelp
