// The in-memory platform for tests and the headless driver: a console grid to
// read back, a scripted keyboard and mouse, recorded beeps, sleeps and child
// commands. Files are the host's real ones.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/terminal_events.h"

namespace kelp {

class FakeKeyboard : public Keyboard {
 public:
  void setBinaryMode(bool on) override { binary = on; }
  KeyRead readUntilWoken(int ms) override;
  void wakeReader() override;
  void pause() override {}
  void resume() override {}
  void shutdown() override;
  void flush() override;
  void noteMainWaiting(bool waiting) override;
  void setTypedUtf8(bool on) override { typedUtf8 = on; }

  // Queue keystrokes for the program.
  void push(Keystroke k);
  void push(const std::vector<Keystroke>& ks);
  // When the queue runs dry, reads end (the program then ends as F10 does)
  // instead of waiting for more.
  void closeWhenEmpty();
  // Wait until the program has taken every queued key and waits for another
  // (false on time-out).
  bool waitIdle(int timeoutMs = 10000);
  // Keys not yet read by the program.
  size_t queued() {
    std::lock_guard lock(m_);
    return keys_.size();
  }
  // Called each time the program waits for a key with nothing queued.
  std::function<void()> onIdle;

  bool binary = false;
  std::atomic<bool> typedUtf8{false};  // what the program last asked for

 private:
  bool idleLocked() const { return keys_.empty() && readerWaiting_ && mainWaiting_; }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Keystroke> keys_;
  bool closeWhenEmpty_ = false;
  bool shutdown_ = false;
  bool readerWaiting_ = false;
  bool mainWaiting_ = false;
  bool woken_ = false;
};

class FakeMouse : public Mouse {
 public:
  bool open() override { opened = available; return available; }
  void close() override { opened = false; }
  std::optional<MouseEvent> readEvent() override;
  void shutdown() override;
  void push(MouseEvent e);

  bool available = false;
  bool opened = false;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<MouseEvent> events_;
  bool shutdown_ = false;
};

struct ChildRun {
  std::string interpreter;
  std::string command;
};

class FakeSystem : public System {
 public:
  explicit FakeSystem(Console& console) : console_(console) {}
  bool stdoutIsConsole() override { return stdoutConsole; }
  bool stdinIsConsole() override { return stdinConsole; }
  bool stdoutIsTerminal() override { return stdoutConsole || stdoutTerminal; }
  bool writeStdout(std::string_view bytes) override {
    stdoutText.append(bytes);
    return true;
  }
  void writeStderr(std::string_view text) override { stderrText.append(text); }
  std::optional<std::string> getenv(const std::string& name) override;
  // Decided by the name in env (LC_ALL, LC_CTYPE, LANG), as the host does
  // when its locale cannot be set up.
  bool localeIsUtf8() override;
  void sleepMs(unsigned ms) override { console_.present(); sleeps.push_back(ms); }
  void beep(unsigned, unsigned) override { ++beeps; }
  void runChild(const std::string& interpreter, const std::string& command) override;
  bool lastChildInterrupted() const override { return childInterrupted; }
  std::string executablePath() override { return exePath; }
  std::string ownExecutableFile() override { return ownFile; }

  bool stdoutConsole = true;
  bool stdinConsole = true;
  bool stdoutTerminal = false;  // a terminal that cannot show a full screen
  std::string stdoutText;
  std::string stderrText;
  std::map<std::string, std::string> env;
  std::vector<unsigned> sleeps;
  int beeps = 0;
  std::vector<ChildRun> children;
  std::function<void(const ChildRun&)> onChild;
  bool childInterrupted = false;  // as the test's child ended
  std::string exePath = "kelp";
  std::string ownFile = "/proc/self/exe";

 private:
  Console& console_;
};

// The terminal the fake console shows itself on. It takes a requested size
// up to grantRows rows (and ignores requests with 0), is resized and stopped
// by the test, and records what the program asked of it.
class FakeTerminal : public TerminalSink, public TerminalEvents {
 public:
  explicit FakeTerminal(TerminalSize size) : size_(size) {}

  void present(const Console& c) override {
    if (onPresent) onPresent(c);
  }
  bool passthrough(std::string_view) override { return false; }
  void finish(const Console&, ExitStyle style) override { finished = style; }
  void suspend(const Console&) override {}
  void resume() override {}
  void setBrightBackground(bool) override {}
  std::optional<TerminalSize> requestSize(int rows, int cols) override;
  void stop(const Console& console) override;
  void cont() override { ++continues; }

  std::optional<TerminalSize> takeResize() override;
  bool takeStop() override;
  bool takeContinue() override;
  void stopHere() override {
    ++stopsTaken;
    if (whileStopped) whileStopped();
  }

  // From the test thread: the terminal takes a new size / the user stops
  // the program; the program's wait for a key wakes.
  void resize(int rows, int cols);
  void stopFromOutside();
  bool resizePending();

  int grantRows = 0;
  std::vector<TerminalSize> requests;
  std::optional<ExitStyle> finished;
  int stopsTaken = 0;
  int continues = 0;
  // The screen's text when the terminal was given back for a stop.
  std::vector<std::string> atStop;
  // Runs where the program is stopped (on the program's thread).
  std::function<void()> whileStopped;
  // Runs at each picture presented (on the program's thread, so the
  // console may be read): what long work shows as it goes.
  std::function<void(const Console&)> onPresent;

 private:
  std::mutex m_;
  TerminalSize size_;
  bool resized_ = false;
  bool stopAsked_ = false;
};

// Everything together, ready to hand to the program.
class FakePlatform {
 public:
  explicit FakePlatform(int rows = 25, int cols = 80);
  Platform platform() { return Platform{console, keyboard, mouse, files, system, terminal}; }

  Console console;
  FakeTerminal terminal;
  FakeKeyboard keyboard;
  FakeMouse mouse;
  Files files;
  FakeSystem system;
};

}  // namespace kelp
