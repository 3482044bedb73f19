// Keyboard and mouse over the controlling terminal, its one owner. One object
// with two faces: whoever reads keys (the main thread while it waits for one,
// the key queue's thread while it reads ahead) calls readUntilWoken(), one at
// a time; the mouse thread calls readEvent(). Mouse reports arrive mixed with
// the keys and are decoded by the key reader, which hands them to the mouse's
// queue.
#pragma once
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/input_decoder.h"
#include "platform/keyboard.h"

namespace kelp {

class HostInput : public Keyboard, public Mouse {
 public:
  // Standard input when it is a terminal, else /dev/tty.
  HostInput();
  // Reads inFd and sends the mouse modes to outFd; neither is owned (tests).
  HostInput(int inFd, int outFd);
  // Call only after the threads using it have ended.
  ~HostInput() override;
  HostInput(const HostInput&) = delete;
  HostInput& operator=(const HostInput&) = delete;

  Keyboard& keyboard() { return *this; }
  Mouse& mouse() { return *this; }

  // Keyboard
  void setBinaryMode(bool on) override;
  KeyRead readUntilWoken(int ms) override;
  void wakeReader() override;
  void pause() override;
  void resume() override;
  // Both faces: wake every blocked call; every later one returns nothing.
  void shutdown() override;
  // Drops the keys decoded and not yet read, and what the terminal holds
  // unread (mouse reports included), unless a reader is at the terminal.
  void flush() override;
  void setTypedUtf8(bool on) override { typedUtf8_ = on; }

  // Mouse
  bool open() override;
  void close() override;
  std::optional<MouseEvent> readEvent() override;

  // How long a lone ESC waits for the rest of a sequence, and any other
  // partial sequence.
  static constexpr int kEscWaitMs = 30;
  static constexpr int kSequenceWaitMs = 300;

 private:
  struct Polled {
    bool dead = false;      // the terminal gave end of file or an error
    bool timedOut = false;  // nothing came within the limit
  };
  // One wait at the terminal, at most limitMs (-1: no limit) unless a
  // sequence under way needs its own shorter wait; what it decoded is left
  // in polled_.
  Polled pollTerminal(int limitMs);
  void deliver(const std::vector<InputEvent>& events);
  void queueMouse(const MouseReport& report);
  void wake();
  void writeOut(std::string_view bytes);

  int in_ = -1, out_ = -1;
  bool ownsIn_ = false;
  int wake_[2] = {-1, -1};
  struct termios saved_ {};
  bool haveSaved_ = false;
  bool raw_ = false;

  std::mutex readMutex_;  // one reader at a time; guards decoder_
  InputDecoder decoder_;
  std::vector<InputEvent> polled_;  // kept, so that a key allocates nothing once warm
  std::atomic<bool> typedUtf8_{false};  // handed to the decoder before it reads
  std::chrono::steady_clock::time_point pendingSince_;  // the last byte of a sequence under way

  std::mutex m_;  // guards everything below
  std::condition_variable cv_;
  bool paused_ = false;
  bool shutdown_ = false;
  bool inTty_ = false;  // a reader is polling or reading the terminal
  bool dead_ = false;
  bool woken_ = false;  // wakeReader() was called since the last read ended
  std::deque<Keystroke> keys_;
  bool mouseOpen_ = false;
  std::deque<MouseEvent> events_;
  bool havePos_ = false;
  int lastRow_ = 0, lastCol_ = 0;
};

}  // namespace kelp
