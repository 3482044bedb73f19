// Keyboard and mouse services: what the key queue reads.
#pragma once
#include <cstdint>
#include <optional>

namespace kelp {

// A PC keystroke: character code in the low byte, scan code in the high byte.
using Keystroke = uint16_t;

// How a read of the keyboard ended.
struct KeyRead {
  enum class End { Key, Woken, TimedOut, Closed };
  End end = End::Woken;
  Keystroke key = 0;  // with Key
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Binary mode: no echo, no line editing, no signals, every key a keystroke.
  virtual void setBinaryMode(bool on) = 0;
  // Read one keystroke on the calling thread, waiting at most ms
  // milliseconds (-1: as long as needed). Ends early, with Woken, once
  // wakeReader() is called from any thread (a wake that came before the read
  // ends it at once); Closed once the keyboard is shut down (the program is
  // ending) or has nothing to read from.
  virtual KeyRead readUntilWoken(int ms) = 0;
  virtual void wakeReader() = 0;
  // Read one keystroke, waiting as long as needed; nothing once closed.
  std::optional<Keystroke> read() {
    for (;;) {
      const KeyRead r = readUntilWoken(-1);
      if (r.end == KeyRead::End::Key) return r.key;
      if (r.end == KeyRead::End::Closed) return std::nullopt;
    }
  }
  // A child program takes the terminal: nothing of ours reads it meanwhile.
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Wake any blocked read and make every later read return nothing.
  virtual void shutdown() = 0;
  // Forget every keystroke typed and not yet read. A keyboard that keeps
  // none beyond what read() returns has nothing to forget.
  virtual void flush() {}
  // The main thread is (or is no longer) blocked waiting for a keystroke.
  // Only the test keyboard cares: it tells a test that the program is idle.
  virtual void noteMainWaiting(bool /*waiting*/) {}
  // UTF-8 text or classic text: how a typed letter that is not ASCII is
  // passed on (see InputDecoder::setTypedUtf8). Any thread.
  virtual void setTypedUtf8(bool /*on*/) {}
};

// A mouse event as the program's mouse thread sees it.
struct MouseEvent {
  enum : uint16_t { Motion = 0x01, Button1 = 0x04, Button2 = 0x10 };
  uint16_t flags = 0;
  int16_t rowMickeys = 0;  // movement since the last report, 8 per row
  int16_t colMickeys = 0;  // 16 per column
};

class Mouse {
 public:
  virtual ~Mouse() = default;
  // Open the mouse with motion and both buttons reported; false when there is
  // no mouse.
  virtual bool open() = 0;
  virtual void close() = 0;
  // Wait for the next event; nothing once shut down.
  virtual std::optional<MouseEvent> readEvent() = 0;
  virtual void shutdown() = 0;
};

}  // namespace kelp
