#include "input/key_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "platform/keys.h"

namespace kelp {

namespace {
// The mouse's buttons post bare character codes, with no scan code.
constexpr Keystroke KeyEsc = charCode(Esc), KeyEnter = charCode(Enter);
}  // namespace

std::optional<Keystroke> MouseSteps::event(const MouseEvent& e) {
  if (e.flags & MouseEvent::Button2) return KeyEsc;
  if (e.flags & MouseEvent::Button1) return KeyEnter;
  if (!(e.flags & MouseEvent::Motion)) return std::nullopt;
  rowTotal_ = static_cast<int16_t>(rowTotal_ + e.rowMickeys);
  colTotal_ = static_cast<int16_t>(colTotal_ + e.colMickeys);
  int vertical = std::abs(rowTotal_ / 8);
  int horizontal = std::abs(colTotal_ / 16);
  if (horizontal >= vertical) {
    if (horizontal == 0) return std::nullopt;
    Keystroke k = colTotal_ < 0 ? Left : Right;
    colTotal_ = 0;
    return k;
  }
  Keystroke k = rowTotal_ < 0 ? Up : Down;
  rowTotal_ = 0;
  return k;
}

KeyQueue::KeyQueue(Keyboard& keyboard, Mouse& mouse)
    : keyboard_(keyboard), mouse_(mouse), keyReady_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

KeyQueue::~KeyQueue() {
  stop();
  if (keyReady_ >= 0) ::close(keyReady_);
}

void KeyQueue::signalKeyLocked() {
  if (keySignalled_ || keyReady_ < 0) return;
  const uint64_t one = 1;
  keySignalled_ = ::write(keyReady_, &one, sizeof one) == sizeof one;
}

void KeyQueue::clearKeyLocked() {
  if (!keySignalled_) return;
  uint64_t count = 0;
  keySignalled_ = ::read(keyReady_, &count, sizeof count) != sizeof count;
}

void KeyQueue::stop() {
  {
    std::lock_guard lock(m_);
    if (stopping_) return;
    stopping_ = true;
    cv_.notify_all();
    keyboardCv_.notify_all();
  }
  keyboard_.shutdown();
  mouse_.shutdown();
  if (keyboardThread_.joinable()) keyboardThread_.join();
  if (mouseThread_.joinable()) mouseThread_.join();
  if (mouseOpen_) mouse_.close();
}

void KeyQueue::startKeyboardThread() {
  keyboardThread_ = std::thread([this] { keyboardThread(); });
}

bool KeyQueue::setUpMouse() {
  if (!mouse_.open()) return false;
  mouseOpen_ = true;
  mouseThread_ = std::thread([this] { mouseThread(); });
  return true;
}

// Reads a key when one is asked for and the last one has been taken: one
// wait for both, so that taking a key does not wake the thread. Until then
// it waits at the keyboard, reading nothing, so that in the usual case (the
// key asked for before it is typed) the key itself is what wakes it.
void KeyQueue::keyboardThread() {
  for (;;) {
    {
      std::unique_lock lock(m_);
      if (stopping_) return;
      if (readRequestSet_ || consumedSet_) {
        lock.unlock();
        keyboard_.awaitInput();
        lock.lock();
      }
      keyboardCv_.wait(lock, [this] {
        keyboardIdle_ = (readRequestSet_ || consumedSet_) && !stopping_;
        return !keyboardIdle_;
      });
      if (stopping_) return;
    }
    std::optional<Keystroke> k = keyboard_.read();
    std::unique_lock lock(m_);
    if (!k) {
      keyboardClosed_ = true;
      keyPostedSet_ = false;
      cv_.notify_all();
      return;
    }
    consumedSet_ = true;
    slot_ = *k;
    present_ = true;
    keyPostedSet_ = false;
    signalKeyLocked();
    cv_.notify_all();
  }
}

void KeyQueue::mouseThread() {
  MouseSteps steps;
  for (;;) {
    std::optional<MouseEvent> e = mouse_.readEvent();
    if (!e) return;
    if (auto k = steps.event(*e)) postKey(*k);
  }
}

bool KeyQueue::keyboardIdle() {
  std::lock_guard lock(m_);
  return keyboardIdle_;
}

void KeyQueue::postKey(Keystroke k) {
  std::lock_guard lock(m_);
  slot_ = k;
  present_ = true;
  keyPostedSet_ = false;
  signalKeyLocked();
  cv_.notify_all();
}

Keystroke KeyQueue::takeLocked(std::unique_lock<std::mutex>&) {
  readRequestSet_ = true;
  consumedSet_ = false;
  Keystroke k = slot_;
  present_ = false;
  if (!notice_) clearKeyLocked();
  cv_.notify_all();
  // The gray pad's marker; with scan code 0 it is a byte of a typed UTF-8
  // character.
  if ((k & 0xFF) == 0xE0 && (k >> 8) != 0) k &= 0xFF00;
  return k;
}

Keystroke KeyQueue::getKey() { return *getKeyUnless({}); }

std::optional<Keystroke> KeyQueue::getKeyUnless(const std::function<bool()>& interrupted) {
  std::unique_lock lock(m_);
  keyPostedSet_ = true;
  while (!present_) {
    if (keyboardClosed_) throw InputClosed{};
    readRequestSet_ = false;
    notice_ = false;
    clearKeyLocked();
    keyboardCv_.notify_all();
    lock.unlock();
    if (beforeBlock_) beforeBlock_();
    if (interrupted && interrupted()) return std::nullopt;
    lock.lock();
    if (present_) break;
    if (notice_) continue;  // one came while the steps above ran
    keyboard_.noteMainWaiting(true);
    cv_.wait(lock, [this] { return !keyPostedSet_ || present_ || notice_; });
    keyboard_.noteMainWaiting(false);
    if (!present_ && !notice_) throw InputClosed{};
  }
  return takeLocked(lock);
}

void KeyQueue::postNotice() {
  std::lock_guard lock(m_);
  notice_ = true;
  signalKeyLocked();
  cv_.notify_all();
}

void KeyQueue::dropNotice() {
  std::lock_guard lock(m_);
  notice_ = false;
  if (!present_) clearKeyLocked();
}

bool KeyQueue::keyAvailable() {
  std::lock_guard lock(m_);
  if (!present_) {
    readRequestSet_ = false;
    keyboardCv_.notify_all();
  }
  return present_;
}

std::optional<Keystroke> KeyQueue::takeWaitingKey() {
  if (onTake_) onTake_();
  if (!keyAvailable()) return std::nullopt;
  return getKey();
}

std::optional<Keystroke> KeyQueue::waitKey(unsigned ms) {
  {
    std::unique_lock lock(m_);
    keyPostedSet_ = true;
  }
  if (keyAvailable()) return getKey();
  if (beforeBlock_) beforeBlock_();
  std::unique_lock lock(m_);
  if (keyboardClosed_ && !present_) throw InputClosed{};
  keyboard_.noteMainWaiting(true);
  bool posted = cv_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return !keyPostedSet_ || present_; });
  keyboard_.noteMainWaiting(false);
  if (!posted) return std::nullopt;
  if (!present_) throw InputClosed{};
  return takeLocked(lock);
}

}  // namespace kelp
