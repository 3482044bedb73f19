/*
 * Stands in for keyboard, mouse, system and terminal with in-memory queues and flags that a test
 * fills from another thread. Keyboard and mouse each pair a mutex with a condition variable: every
 * change is made under the lock and then notified, so blocked readers test their conditions again.
 * The system fake answers from maps and records child commands, while the terminal fake keeps
 * requests and pending events until they are taken. FakePlatform ties the pieces to one console.
 */
#include "platform/fake_platform.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kelp {

KeyRead FakeKeyboard::readUntilWoken(int ms) {
  // The deadline is fixed once, so wake-ups that bring no key do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  std::unique_lock lock(m_);
  // Announced before waiting, because waitIdle may be blocked until the reader is seen to wait.
  readerWaiting_ = true;
  cv_.notify_all();
  bool idleNoted = false;
  while (keys_.empty() && !shutdown_ && !closeWhenEmpty_ && !woken_) {
    if (!idleNoted && mainWaiting_ && onIdle) {
      // The hook runs at most once per call, from a copy and with the lock released, so it can
      // push keys without deadlocking. The loop condition is then tested afresh, as the hook may
      // have changed it.
      idleNoted = true;
      auto hook = onIdle;
      lock.unlock();
      hook();
      lock.lock();
      continue;
    }
    if (ms < 0) {
      cv_.wait(lock);
    } else if (ms == 0 || cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A look with no time at all does not wait.
      readerWaiting_ = false;
      return {KeyRead::End::TimedOut};
    }
  }
  readerWaiting_ = false;
  // A queued key wins over closing and waking: shutdown still delivers what is left, and a pending
  // wake stays set for a later call.
  if (keys_.empty()) {
    if (shutdown_ || closeWhenEmpty_) return {KeyRead::End::Closed};
    woken_ = false;
    return {KeyRead::End::Woken};
  }
  Keystroke k = keys_.front();
  keys_.pop_front();
  cv_.notify_all();
  return {KeyRead::End::Key, k};
}

void FakeKeyboard::wakeReader() {
  std::lock_guard lock(m_);
  woken_ = true;
  cv_.notify_all();
}

void FakeKeyboard::shutdown() {
  std::lock_guard lock(m_);
  shutdown_ = true;
  cv_.notify_all();
}

void FakeKeyboard::flush() {
  std::lock_guard lock(m_);
  keys_.clear();
  cv_.notify_all();
}

void FakeKeyboard::noteMainWaiting(bool waiting) {
  std::lock_guard lock(m_);
  mainWaiting_ = waiting;
  cv_.notify_all();
}

void FakeKeyboard::push(Keystroke k) {
  std::lock_guard lock(m_);
  keys_.push_back(k);
  cv_.notify_all();
}

void FakeKeyboard::push(const std::vector<Keystroke>& ks) {
  std::lock_guard lock(m_);
  for (auto k : ks) keys_.push_back(k);
  cv_.notify_all();
}

void FakeKeyboard::closeWhenEmpty() {
  std::lock_guard lock(m_);
  closeWhenEmpty_ = true;
  cv_.notify_all();
}

bool FakeKeyboard::waitIdle(int timeoutMs) {
  std::unique_lock lock(m_);
  // False means the time ran out before the keyboard became idle.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return idleLocked(); });
}

std::optional<MouseEvent> FakeMouse::readEvent() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [this] { return !events_.empty() || shutdown_; });
  // Events queued before shutdown are still handed out; nullopt comes only once the queue is
  // empty.
  if (events_.empty()) return std::nullopt;
  MouseEvent e = events_.front();
  events_.pop_front();
  return e;
}

void FakeMouse::shutdown() {
  std::lock_guard lock(m_);
  shutdown_ = true;
  cv_.notify_all();
}

void FakeMouse::push(MouseEvent e) {
  std::lock_guard lock(m_);
  events_.push_back(e);
  cv_.notify_all();
}

bool FakeSystem::localeIsUtf8() {
  return localeNameSaysUtf8(localeNameFrom([this](const char* v) { return getenv(v); }));
}

std::optional<std::string> FakeSystem::getenv(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

void FakeSystem::runChild(const std::string& interpreter, const std::string& command) {
  console_.present();
  children.push_back({interpreter, command});
  if (onChild) onChild(children.back());
}

std::optional<TerminalSize> FakeTerminal::requestSize(int rows, int cols) {
  std::lock_guard lock(m_);
  requests.push_back({rows, cols});
  // With grantRows 30, a request for 50 rows gives 30 and one for 25 gives 25. The columns never
  // follow the request, and a grantRows of 0 leaves the size as it was.
  if (grantRows > 0) size_.rows = std::min(rows, grantRows);
  return size_;
}

void FakeTerminal::stop(const Console& console) {
  std::string text;
  for (int r = 0; r < console.rows(); ++r) text += console.rowText(r) + "\n";
  atStop.push_back(text);
}

std::optional<TerminalSize> FakeTerminal::takeResize() {
  std::lock_guard lock(m_);
  // Several resizes before this call collapse into one, reporting the latest size.
  if (!resized_) return std::nullopt;
  resized_ = false;
  return size_;
}

bool FakeTerminal::takeStop() {
  std::lock_guard lock(m_);
  return std::exchange(stopAsked_, false);
}

bool FakeTerminal::takeContinue() { return false; }

void FakeTerminal::resize(int rows, int cols) {
  {
    std::lock_guard lock(m_);
    size_ = {rows, cols};
    resized_ = true;
  }
  // Called after the inner block has released the lock, with the new state already in place for
  // whoever wakes.
  wake();
}

void FakeTerminal::stopFromOutside() {
  {
    std::lock_guard lock(m_);
    stopAsked_ = true;
  }
  wake();
}

bool FakeTerminal::resizePending() {
  std::lock_guard lock(m_);
  return resized_;
}

FakePlatform::FakePlatform(int rows, int cols)
    : console(rows, cols), terminal(TerminalSize{console.physicalRows(), console.cols()}), system(console) {
  // The console's own size is read back for the terminal above, so both start out agreeing.
  console.setSink(&terminal);
}

}  // namespace kelp
