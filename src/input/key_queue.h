// The key queue: one keystroke slot shared by the main thread, the keyboard
// thread and the mouse thread. The keyboard is read only when the main thread
// asks for a key, at most one keystroke ahead. A main thread that waits for a
// key reads the keyboard itself, so a key wakes one thread only; the keyboard
// thread reads ahead only while the main thread is busy (long work asks
// whether a key is there) or waits for something else (a pipe, a device,
// whose waits are given one descriptor for keys), and hands the terminal
// back as soon as the main thread waits for a key again.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace kelp {

// The keyboard is gone (the terminal closed, or a test's script ran out).
struct InputClosed {};

// Mouse movement turned into cursor keys: 8 mickeys a row, 16 a column.
class MouseSteps {
 public:
  // The keystroke an event posts, if any.
  std::optional<Keystroke> event(const MouseEvent& e);
  int16_t rowTotal() const { return rowTotal_; }
  int16_t colTotal() const { return colTotal_; }

 private:
  int16_t rowTotal_ = 0;
  int16_t colTotal_ = 0;
};

class KeyQueue {
 public:
  KeyQueue(Keyboard& keyboard, Mouse& mouse);
  ~KeyQueue();
  KeyQueue(const KeyQueue&) = delete;
  KeyQueue& operator=(const KeyQueue&) = delete;

  // Runs before the main thread blocks for a key (the screen is presented).
  void setBeforeBlock(std::function<void()> f) { beforeBlock_ = std::move(f); }
  // Runs whenever Take waiting key resets the continuous-scroll wait.
  void setOnTake(std::function<void()> f) { onTake_ = std::move(f); }

  // Lets the keyboard thread read ahead; the thread is made when a
  // read-ahead is first asked for.
  void startKeyboardThread();
  // Opens the mouse and starts its thread; false when there is no mouse.
  bool setUpMouse();

  // Get key: waits as long as needed; the gray pad's 0xE0 character code
  // (with a scan code) becomes 0. A notice wakes the wait, which runs the
  // before-block step again and goes on waiting.
  Keystroke getKey();
  // The same, but nothing instead of waiting on when interrupted() says so,
  // before the wait and after each notice. A key typed meanwhile stays for
  // the next read.
  std::optional<Keystroke> getKeyUnless(const std::function<bool()>& interrupted);
  // Something other than a key wants the main thread (a new terminal size,
  // a stop): wakes its wait for a key. Any thread.
  void postNotice();
  // Key available: never waits. The first few looks read the keyboard; later
  // ones, until a key is waited for or taken, open a read-ahead.
  bool keyAvailable();
  // Take waiting key: the waiting keystroke, if any.
  std::optional<Keystroke> takeWaitingKey();
  // Wait for a key with a time limit in milliseconds.
  std::optional<Keystroke> waitKey(unsigned ms);
  // Forget the keystrokes typed at the keyboard and not yet read by its
  // thread (the one in the slot stays).
  void flushKeyboard() { keyboard_.flush(); }

  // Readable while a keystroke waits in the slot or a notice is pending: a
  // wait for data (a pipe, a device) polls it beside the data, so that a key
  // typed meanwhile, a new terminal size or a stop ends the wait; asking for
  // it opens a read-ahead. Nothing is read from it but by the queue itself.
  int keyReadyFd();
  // Forget a pending notice (its cause is taken where the main thread next
  // waits for a key), so that a wait that goes on is not woken by it again.
  void dropNotice();
  // The main thread waits for data or a key, with no time limit: to the
  // keyboard it is idle as it is in Get key.
  void noteWaiting(bool waiting) { keyboard_.noteMainWaiting(waiting); }

  // Producer side (the two threads; tests may call it too).
  void postKey(Keystroke k);
  // The keyboard thread is blocked until a read-ahead is asked for (tests
  // wait for this state).
  bool keyboardIdle();

  void stop();

 private:
  enum class Reader { None, Main, Thread };  // who is reading the keyboard

  void keyboardThread();
  // The keyboard thread may read one key ahead (made now if need be).
  void askReadAheadLocked();
  void mouseThread();
  // Main thread: reads the keyboard until a key fills the slot, a wake (a
  // notice, a posted key), the time limit (ms, -1: none) or the end of the
  // keyboard; false on the time limit. The keyboard thread, when it is
  // reading ahead, is first sent away.
  bool readHere(std::unique_lock<std::mutex>& lock, int ms);
  // Someone other than the main thread changed the slot or posted a notice.
  void wakeMainLocked();
  Keystroke takeLocked(std::unique_lock<std::mutex>& lock);
  // The slot has been filled (or emptied): mirror it on keyReady_.
  void signalKeyLocked();
  void clearKeyLocked();

  Keyboard& keyboard_;
  Mouse& mouse_;
  std::function<void()> beforeBlock_;
  std::function<void()> onTake_;

  std::mutex m_;
  std::condition_variable cv_;          // the main thread waits on it
  std::condition_variable keyboardCv_;  // the keyboard thread waits on it: woken only when it may read
  Keystroke slot_ = 0;
  bool present_ = false;
  bool aheadWanted_ = false;  // the keyboard thread may read one key ahead
  // Looks at the keyboard since the main thread last waited for a key.
  static constexpr int kLooksBeforeReadAhead = 8;
  int looks_ = 0;
  Reader reader_ = Reader::None;
  bool keyboardClosed_ = false;
  bool stopping_ = false;
  bool notice_ = false;
  bool keyboardIdle_ = false;

  bool threadAllowed_ = false;
  bool threadStarted_ = false;
  bool threadRefused_ = false;  // the system would not make it
  std::thread keyboardThread_;
  std::thread mouseThread_;
  bool mouseOpen_ = false;
  int keyReady_ = -1;  // an eventfd
  bool keySignalled_ = false;
};

// A wait for a handle (a write to a FIFO, a device) that a keystroke ends.
// The key stays waiting for the caller; a notice (a new terminal size)
// lets the wait go on. The screen is shown as it stands before the wait.
class KeyBreak : public WaitBreak {
 public:
  KeyBreak(KeyQueue& keys, Console& console) : keys_(keys), console_(console) {}
  int breakFd() override {
    keys_.keyAvailable();  // the keyboard is read ahead meanwhile
    return keys_.keyReadyFd();
  }
  bool breakNow() override {
    if (keys_.keyAvailable()) return true;
    keys_.dropNotice();
    return false;
  }
  void waiting(bool idle) override {
    if (idle) console_.present();
    keys_.noteWaiting(idle);
  }

 private:
  KeyQueue& keys_;
  Console& console_;
};

}  // namespace kelp
