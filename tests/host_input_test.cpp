#include "platform/host_input.h"
#include "platform/keys.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

namespace kelp {
namespace {

// The system call a thread of this process is blocked in (-1 while it runs).
long blockedIn(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  if (!(f >> first) || first == "running") return -1;
  return std::stol(first);
}

// Waits until the thread is blocked in one of the calls (false at the time-out).
bool waitBlockedIn(pid_t tid, std::initializer_list<long> calls) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    const long now = blockedIn(tid);
    for (long c : calls) {
      if (now == c) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The calls a wait at the terminal may be blocked in.
constexpr std::initializer_list<long> kWait = {
#ifdef SYS_poll
    SYS_poll,
#endif
#ifdef SYS_epoll_wait
    SYS_epoll_wait,
#endif
    SYS_ppoll, SYS_epoll_pwait};

// The time limit (ms, -1: none) of the wait at the terminal the thread is
// blocked in; nothing while it runs or is blocked elsewhere.
std::optional<long> waitLimit(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string call;
  if (!(f >> call) || call == "running") return std::nullopt;
  const long nr = std::stol(call);
  int limitArg = -1;  // which argument holds the limit
#ifdef SYS_poll
  if (nr == SYS_poll) limitArg = 2;
#endif
#ifdef SYS_epoll_wait
  if (nr == SYS_epoll_wait) limitArg = 3;
#endif
  if (nr == SYS_epoll_pwait) limitArg = 3;
  if (limitArg < 0) return std::nullopt;
  std::string arg;
  for (int i = 0; i <= limitArg; ++i) {
    if (!(f >> arg)) return std::nullopt;
  }
  return static_cast<int32_t>(std::stoul(arg, nullptr, 16));
}

// Waits until the thread waits at the terminal with a time limit that
// satisfies ok (false at the time-out).
template <typename Ok>
bool waitForLimit(pid_t tid, Ok ok) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    const std::optional<long> limit = waitLimit(tid);
    if (limit && ok(*limit)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
bool unlimited(long ms) { return ms < 0; }
bool forASequence(long ms) { return ms >= 0 && ms <= HostInput::kSequenceWaitMs; }

constexpr std::initializer_list<long> kFutex = {SYS_futex};

// Runs f on a thread of its own; tid is that thread's id once it has begun.
template <typename F>
auto onThread(pid_t& tid, F f) {
  std::promise<pid_t> started;
  auto future = started.get_future();
  auto result = std::async(std::launch::async, [started = std::move(started), f]() mutable {
    started.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
    return f();
  });
  tid = future.get();
  return result;
}

// HostInput over two pipes: "keys" is what the terminal sends, "screen" what
// the input side sent back to the terminal.
class HostInputTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keys_), 0);
    ASSERT_EQ(pipe2(screen_, O_NONBLOCK), 0);
    input_ = std::make_unique<HostInput>(keys_[0], screen_[1]);
  }
  void TearDown() override {
    input_.reset();
    for (int fd : {keys_[0], keys_[1], screen_[0], screen_[1]}) ::close(fd);
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string screen() {
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = ::read(screen_[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  bool keysUnread() {
    struct pollfd p = {keys_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }

  int keys_[2] = {-1, -1};
  int screen_[2] = {-1, -1};
  std::unique_ptr<HostInput> input_;
};

TEST_F(HostInputTest, KeysAndALoneEsc) {
  type("a\x1b[1;5H\x1b");
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(0x1E61));
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(grayPad(CtrlHome)));
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(Esc));  // after the short wait
  type("\x1b");
  type("x");  // comes before the wait ends: alt-X
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(alt('X')));
}

TEST_F(HostInputTest, AReadEndsAtAKeyAWakeOrItsTimeLimit) {
  using End = KeyRead::End;
  input_->wakeReader();  // a wake that came first ends the next read at once
  EXPECT_EQ(input_->readUntilWoken(-1).end, End::Woken);
  EXPECT_EQ(input_->readUntilWoken(0).end, End::TimedOut);
  EXPECT_EQ(input_->readUntilWoken(20).end, End::TimedOut);
  type("q");
  const KeyRead r = input_->readUntilWoken(0);  // no time at all, yet what is there is taken
  EXPECT_EQ(r.end, End::Key);
  EXPECT_EQ(r.key, 0x1071);
  pid_t reader = 0;
  auto woken = onThread(reader, [this] { return input_->readUntilWoken(-1).end; });
  const bool blocked = waitBlockedIn(reader, kWait);
  input_->wakeReader();
  ASSERT_TRUE(blocked);
  EXPECT_EQ(woken.get(), End::Woken);
  type("a");
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(0x1E61));
}

// Long work looks for a key with reads of no time: a sequence split between
// two looks is still one key, and a lone Esc still becomes Esc once its wait
// is over.
TEST_F(HostInputTest, LooksWithNoTimeKeepTheEscWait) {
  using End = KeyRead::End;
  type("\x1b");
  EXPECT_EQ(input_->readUntilWoken(0).end, End::TimedOut);
  type("[A");
  KeyRead r = input_->readUntilWoken(0);
  EXPECT_EQ(r.end, End::Key);
  EXPECT_EQ(r.key, grayPad(Up));
  type("\x1b");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    r = input_->readUntilWoken(0);
  } while (r.end == End::TimedOut && std::chrono::steady_clock::now() < end);
  EXPECT_EQ(r.end, End::Key);
  EXPECT_EQ(r.key, Esc);
}

// A reader waiting at the terminal: a sequence that comes in two reads is
// one key, a wake meanwhile keeps its first half, and one cut off for good
// is dropped once its wait is over, the key after it read on its own.
TEST_F(HostInputTest, AWaitingReaderJoinsASequenceSplitAcrossReads) {
  using End = KeyRead::End;
  pid_t reader = 0;
  auto first = onThread(reader, [this] { return input_->readUntilWoken(-1); });
  bool ok = waitForLimit(reader, unlimited);
  type("\x1b[");
  ok = ok && waitForLimit(reader, forASequence);  // read, and waiting for the rest
  input_->wakeReader();
  if (!ok) input_->shutdown();
  ASSERT_TRUE(ok);
  EXPECT_EQ(first.get().end, End::Woken);
  auto second = onThread(reader, [this] { return input_->read(); });
  ok = waitForLimit(reader, forASequence);
  type("A");
  if (!ok) input_->shutdown();
  ASSERT_TRUE(ok);
  EXPECT_EQ(second.get(), std::optional<Keystroke>(grayPad(Up)));

  auto third = onThread(reader, [this] { return input_->read(); });
  ok = waitForLimit(reader, unlimited);
  type("\x1b[1;5");
  ok = ok && waitForLimit(reader, forASequence) && waitForLimit(reader, unlimited);  // dropped
  type("k");
  if (!ok) input_->shutdown();
  ASSERT_TRUE(ok);
  EXPECT_EQ(third.get(), std::optional<Keystroke>(0x256B));
}

// Input the kernel's epoll will not watch (a regular file) is still read,
// through poll(), to its end.
TEST(HostInputFile, ARegularFileIsReadToItsEnd) {
  char name[] = "/tmp/kelp-host-input-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  ASSERT_EQ(::write(fd, "ab", 2), 2);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  {
    HostInput in(fd, -1);
    EXPECT_EQ(in.read(), std::optional<Keystroke>(0x1E61));
    EXPECT_EQ(in.read(), std::optional<Keystroke>(0x3062));
    EXPECT_EQ(in.read(), std::nullopt);
  }
  ::close(fd);
}

TEST_F(HostInputTest, MouseReportsBecomeMickeyEvents) {
  ASSERT_TRUE(input_->open());
  EXPECT_EQ(screen(), "\x1b[?1003h\x1b[?1006h");
  // Motion to column 10 row 5, then 2 rows down and 1 column left, a left
  // press, a release (ignored), a right press, a drag (ignored), wheel up, down.
  type("\x1b[<35;10;5M\x1b[<35;9;7M\x1b[<0;9;7M\x1b[<0;9;7m\x1b[<2;9;7M"
       "\x1b[<32;12;7M\x1b[<64;12;7M\x1b[<65;12;7Mq");
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(0x1071));
  struct Want {
    uint16_t flags;
    int16_t rows, cols;
  } want[] = {{MouseEvent::Motion, 0, 0},   {MouseEvent::Motion, 16, -16},
              {MouseEvent::Button1, 0, 0},  {MouseEvent::Button2, 0, 0},
              {MouseEvent::Motion, -8, 0},  {MouseEvent::Motion, 8, 0}};
  for (const auto& w : want) {
    auto e = input_->readEvent();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->flags, w.flags);
    EXPECT_EQ(e->rowMickeys, w.rows);
    EXPECT_EQ(e->colMickeys, w.cols);
  }
  input_->close();
  EXPECT_EQ(screen(), "\x1b[?1003l\x1b[?1006l");
  type("\x1b[<0;1;1Mz");  // a closed mouse gets nothing
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(0x2C7A));
  input_->shutdown();
  EXPECT_EQ(input_->readEvent(), std::nullopt);
}

TEST_F(HostInputTest, PauseLeavesTheTerminalAloneUntilResume) {
  ASSERT_TRUE(input_->open());
  screen();
  pid_t reader = 0;
  auto key = onThread(reader, [this] { return input_->read(); });
  const bool blocked = waitBlockedIn(reader, kWait);  // the reader waits at the terminal
  if (!blocked) input_->shutdown();
  ASSERT_TRUE(blocked);
  input_->pause();
  EXPECT_EQ(screen(), "\x1b[?1003l\x1b[?1006l");
  type("k");
  EXPECT_EQ(key.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE(keysUnread());  // the byte is still there for the child
  input_->resume();
  EXPECT_EQ(key.get(), std::optional<Keystroke>(0x256B));
  EXPECT_EQ(screen(), "\x1b[?1003h\x1b[?1006h");
}

TEST_F(HostInputTest, ShutdownWakesBlockedReaders) {
  ASSERT_TRUE(input_->open());
  pid_t keyReader = 0, eventReader = 0;
  auto key = onThread(keyReader, [this] { return input_->read(); });
  auto event = onThread(eventReader, [this] { return input_->readEvent(); });
  // Both block: one at the terminal, one for a mouse event.
  const bool blocked = waitBlockedIn(keyReader, kWait) && waitBlockedIn(eventReader, kFutex);
  input_->shutdown();
  ASSERT_TRUE(blocked);
  EXPECT_EQ(key.get(), std::nullopt);
  EXPECT_EQ(event.get(), std::nullopt);
  type("a");
  EXPECT_EQ(input_->read(), std::nullopt);
  EXPECT_FALSE(input_->open());
}

TEST_F(HostInputTest, FlushForgetsWhatWasTypedAhead) {
  ASSERT_TRUE(input_->open());
  type("xy");
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(0x2D78));  // "y" is decoded and kept
  type("ab\x1b[<35;10;5M\x1b[");  // keys, a mouse report and half a sequence
  input_->flush();
  EXPECT_FALSE(keysUnread());
  type("c");
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(0x2E63));
  input_->shutdown();
  EXPECT_EQ(input_->readEvent(), std::nullopt);  // the report went too
}

// A terminal that is gone, or none at all, will never give a key: the
// keyboard reports itself closed, once and for good, so the program ends
// instead of waiting for ever.
TEST_F(HostInputTest, EndOfInputClosesTheKeyboard) {
  type("a");
  ::close(keys_[1]);
  keys_[1] = -1;
  EXPECT_EQ(input_->read(), std::optional<Keystroke>(0x1E61));  // what came before the end
  // A reader still waiting after a while is woken by shutdown, so the test
  // fails instead of hanging.
  auto answers = [](HostInput& in) {
    auto key = std::async(std::launch::async, [&in] { return in.read(); });
    const bool ready = key.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ready) in.shutdown();
    return ready && !key.get().has_value();
  };
  EXPECT_TRUE(answers(*input_));
  EXPECT_TRUE(answers(*input_));
  HostInput none(-1, -1);
  EXPECT_TRUE(answers(none));
}

}  // namespace
}  // namespace kelp
