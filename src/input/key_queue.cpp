#include "input/key_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <system_error>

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
  std::lock_guard lock(m_);
  threadAllowed_ = true;
}

void KeyQueue::askReadAheadLocked() {
  aheadWanted_ = true;
  // The thread is made the first time it has work: most runs never read
  // ahead, and need not pay for a thread made and joined.
  if (threadAllowed_ && !threadStarted_ && !threadRefused_ && !stopping_) {
    try {
      keyboardThread_ = std::thread([this] { keyboardThread(); });
      threadStarted_ = true;
    } catch (const std::system_error&) {
      // No thread to be had: looks go on reading the keyboard themselves.
      threadRefused_ = true;
      aheadWanted_ = false;
    }
  }
  keyboardCv_.notify_all();
}

bool KeyQueue::setUpMouse() {
  if (!mouse_.open()) return false;
  mouseOpen_ = true;
  mouseThread_ = std::thread([this] { mouseThread(); });
  return true;
}

// Reads one key ahead when the main thread asked whether a key is there and
// is not reading itself; until then it waits here, reading nothing. Sent
// away (woken) as soon as the main thread waits for a key.
void KeyQueue::keyboardThread() {
  std::unique_lock lock(m_);
  for (;;) {
    keyboardCv_.wait(lock, [this] {
      keyboardIdle_ = !stopping_ && !(aheadWanted_ && !present_ && reader_ == Reader::None && !keyboardClosed_);
      return !keyboardIdle_;
    });
    if (stopping_) return;
    reader_ = Reader::Thread;
    lock.unlock();
    const KeyRead r = keyboard_.readUntilWoken(-1);
    lock.lock();
    reader_ = Reader::None;
    if (r.end == KeyRead::End::Key) {
      slot_ = r.key;
      present_ = true;
      signalKeyLocked();
    } else if (r.end == KeyRead::End::Closed) {
      keyboardClosed_ = true;
    }
    cv_.notify_all();
    if (keyboardClosed_) return;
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
  // A thread not yet made reads nothing.
  return !threadStarted_ || keyboardIdle_;
}

void KeyQueue::wakeMainLocked() {
  signalKeyLocked();
  cv_.notify_all();
  if (reader_ == Reader::Main) keyboard_.wakeReader();
}

void KeyQueue::postKey(Keystroke k) {
  std::lock_guard lock(m_);
  slot_ = k;
  present_ = true;
  wakeMainLocked();
}

Keystroke KeyQueue::takeLocked(std::unique_lock<std::mutex>&) {
  aheadWanted_ = false;
  looks_ = 0;
  Keystroke k = slot_;
  present_ = false;
  if (!notice_) clearKeyLocked();
  // The gray pad's marker; with scan code 0 it is a byte of a typed UTF-8
  // character.
  if ((k & 0xFF) == 0xE0 && (k >> 8) != 0) k &= 0xFF00;
  return k;
}

bool KeyQueue::readHere(std::unique_lock<std::mutex>& lock, int ms) {
  aheadWanted_ = false;
  if (reader_ == Reader::Thread) {
    // The read-ahead has the keyboard: it leaves at once when woken.
    keyboard_.wakeReader();
    cv_.wait(lock, [this] { return reader_ != Reader::Thread; });
    return true;
  }
  reader_ = Reader::Main;
  // A look with no time at all is not a wait.
  const bool waits = ms != 0;
  if (waits) looks_ = 0;
  lock.unlock();
  if (waits) keyboard_.noteMainWaiting(true);
  const KeyRead r = keyboard_.readUntilWoken(ms);
  if (waits) keyboard_.noteMainWaiting(false);
  lock.lock();
  reader_ = Reader::None;
  switch (r.end) {
    case KeyRead::End::Key:
      // As a key read ahead does, it replaces one the mouse posted meanwhile.
      slot_ = r.key;
      present_ = true;
      return true;
    case KeyRead::End::Closed:
      keyboardClosed_ = true;
      return true;
    case KeyRead::End::TimedOut:
      return false;
    case KeyRead::End::Woken:
      break;
  }
  return true;
}

Keystroke KeyQueue::getKey() { return *getKeyUnless({}); }

std::optional<Keystroke> KeyQueue::getKeyUnless(const std::function<bool()>& interrupted) {
  std::unique_lock lock(m_);
  while (!present_) {
    if (keyboardClosed_) throw InputClosed{};
    notice_ = false;
    clearKeyLocked();
    lock.unlock();
    if (beforeBlock_) beforeBlock_();
    if (interrupted && interrupted()) return std::nullopt;
    lock.lock();
    if (present_) break;
    if (notice_) continue;  // one came while the steps above ran
    readHere(lock, -1);
  }
  return takeLocked(lock);
}

void KeyQueue::postNotice() {
  std::lock_guard lock(m_);
  notice_ = true;
  wakeMainLocked();
}

void KeyQueue::dropNotice() {
  std::lock_guard lock(m_);
  notice_ = false;
  if (!present_) clearKeyLocked();
}

int KeyQueue::keyReadyFd() {
  std::lock_guard lock(m_);
  // A key the main thread read itself was not signalled when it came.
  if (present_ || notice_) signalKeyLocked();
  // The wait that polls it has the keyboard read meanwhile.
  if (!present_ && !aheadWanted_ && !keyboardClosed_) askReadAheadLocked();
  return keyReady_;
}

bool KeyQueue::keyAvailable() {
  std::unique_lock lock(m_);
  if (present_ || aheadWanted_ || reader_ == Reader::Thread || keyboardClosed_) return present_;
  // The first look since a key was taken or waited for finds nothing: only
  // a key typed after it counts as typed meanwhile (keys typed ahead of a
  // short command are for the commands after it). The next few cost a look
  // at the keyboard each; work that goes on looking hands the reading to the
  // keyboard thread, and a look is then a lock.
  if (looks_++ == 0) return false;
  if (looks_ > kLooksBeforeReadAhead && !threadRefused_) {
    askReadAheadLocked();
    return false;
  }
  readHere(lock, 0);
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
    if (present_) return takeLocked(lock);
  }
  if (beforeBlock_) beforeBlock_();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lock(m_);
  while (!present_) {
    if (keyboardClosed_) throw InputClosed{};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (!readHere(lock, static_cast<int>(std::max<decltype(left)>(left, 0))) && !present_) return std::nullopt;
  }
  return takeLocked(lock);
}

}  // namespace kelp
