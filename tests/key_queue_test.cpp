#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "harness.h"
#include "input/key_queue.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

MouseEvent motion(int rows, int cols) {
  return MouseEvent{MouseEvent::Motion, static_cast<int16_t>(rows), static_cast<int16_t>(cols)};
}

TEST(MouseSteps, StepRules) {
  MouseSteps m;
  EXPECT_FALSE(m.event(motion(7, 0)));  // 7 mickeys down: nothing yet
  EXPECT_EQ(m.event(motion(2, 0)), Down);  // 9 in all: Down, and the total starts again
  EXPECT_EQ(m.rowTotal(), 0);
  // 20 right and 9 down in one event: one step each way, horizontal wins.
  EXPECT_EQ(m.event(motion(9, 20)), Right);
  EXPECT_EQ(m.rowTotal(), 9);
  EXPECT_EQ(m.colTotal(), 0);
  EXPECT_EQ(m.event(motion(1, 0)), Down);  // the kept 9 rows post Down next time
  EXPECT_EQ(m.event(motion(-8, 0)), Up);
  EXPECT_EQ(m.event(motion(0, -16)), Left);
  EXPECT_EQ(m.event(MouseEvent{MouseEvent::Button1 | MouseEvent::Button2, 0, 0}), 0x001B);
  EXPECT_EQ(m.event(MouseEvent{MouseEvent::Button1, 0, 0}), 0x000D);
  EXPECT_FALSE(m.event(MouseEvent{0, 30, 30}));  // no motion bit: nothing
}

class Queue : public ::testing::Test {
 protected:
  FakeKeyboard keyboard;
  FakeMouse mouse;
  KeyQueue keys{keyboard, mouse};
};

TEST_F(Queue, GrayKeysLoseTheirE0AndTheKeyboardIsReadOnlyOnRequest) {
  keys.startKeyboardThread();
  keyboard.push({grayPad(Up), 0x0041});
  EXPECT_EQ(keys.getKey(), Up);
  // Nothing was asked for: once the keyboard thread waits again, the second
  // key is still with the keyboard.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!keys.keyboardIdle() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(keys.keyboardIdle());
  EXPECT_EQ(keyboard.queued(), 1u);
  EXPECT_EQ(keys.getKey(), 0x0041);
}

TEST_F(Queue, TakeWaitingKeyAndTimedWait) {
  keys.startKeyboardThread();
  EXPECT_FALSE(keys.takeWaitingKey());
  EXPECT_FALSE(keys.waitKey(20));
  keyboard.push(Enter);
  // The read-ahead opened by the calls above lets the key arrive.
  std::optional<Keystroke> k = keys.waitKey(5000);
  EXPECT_EQ(k, Enter);
}

TEST_F(Queue, MouseKeysReachTheQueueAndReplaceAnUnreadOne) {
  mouse.available = true;
  keys.startKeyboardThread();
  ASSERT_TRUE(keys.setUpMouse());
  mouse.push(motion(16, 0));
  EXPECT_EQ(keys.getKey(), Down);
  keys.postKey(0x0031);
  keys.postKey(Esc);  // a posted key replaces one still in the slot
  EXPECT_EQ(keys.getKey(), Esc);
}

TEST_F(Queue, ClosedKeyboardEndsTheWait) {
  keys.startKeyboardThread();
  keyboard.closeWhenEmpty();
  EXPECT_THROW(keys.getKey(), InputClosed);
}

size_t threadsOfThisProcess() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// A run that never reads ahead (keys waited for, a short command's looks)
// makes no keyboard thread; long work that keeps looking makes it.
TEST_F(Queue, TheKeyboardThreadIsMadeForTheFirstReadAhead) {
  const size_t before = threadsOfThisProcess();
  keys.startKeyboardThread();
  keyboard.push({0x1E61, 0x3062});
  EXPECT_EQ(keys.getKey(), 0x1E61);
  EXPECT_FALSE(keys.keyAvailable());
  EXPECT_TRUE(keys.keyAvailable());
  EXPECT_EQ(keys.getKey(), 0x3062);
  EXPECT_EQ(threadsOfThisProcess(), before);
  for (int i = 0; i < 20; ++i) keys.keyAvailable();
  EXPECT_EQ(threadsOfThisProcess(), before + 1);
  keyboard.push(0x2E63);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!keys.keyAvailable() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(keys.getKey(), 0x2E63);
  keys.stop();
  // A joined thread leaves /proc a moment after the join returns.
  const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (threadsOfThisProcess() != before && std::chrono::steady_clock::now() < gone)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(threadsOfThisProcess(), before);
}

// Notes which thread read each key.
class ReaderNotingKeyboard : public FakeKeyboard {
 public:
  KeyRead readUntilWoken(int ms) override {
    const KeyRead r = FakeKeyboard::readUntilWoken(ms);
    if (r.end == KeyRead::End::Key) {
      std::lock_guard lock(m_);
      readers_.push_back(std::this_thread::get_id());
    }
    return r;
  }
  std::thread::id lastReader() {
    std::lock_guard lock(m_);
    return readers_.empty() ? std::thread::id{} : readers_.back();
  }

 private:
  std::mutex m_;
  std::vector<std::thread::id> readers_;
};

class QueueReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    keys.startKeyboardThread();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!keys.keyboardIdle() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(keys.keyboardIdle());
  }
  // Another thread does f once the main thread waits for a key.
  std::thread whenWaiting(std::function<void()> f) {
    return std::thread([this, f] {
      if (keyboard.waitIdle()) f();
      else keys.stop();  // the wait never came: end it so the test fails instead of hanging
    });
  }
  const std::thread::id main_ = std::this_thread::get_id();
  ReaderNotingKeyboard keyboard;
  FakeMouse mouse;
  KeyQueue keys{keyboard, mouse};
};

TEST_F(QueueReaders, AKeyWaitedForIsReadByTheWaitingThreadAndANoticeWakesIt) {
  keyboard.push(0x1E61);
  EXPECT_EQ(keys.getKey(), 0x1E61);
  EXPECT_EQ(keyboard.lastReader(), main_);
  std::thread typist = whenWaiting([this] { keyboard.push(0x3062); });
  EXPECT_EQ(keys.getKey(), 0x3062);
  typist.join();
  EXPECT_EQ(keyboard.lastReader(), main_);
  // A notice (a new size, a stop) ends the read, and the wait looks again.
  std::atomic<bool> resized{false};
  std::thread terminal = whenWaiting([&] {
    resized = true;
    keys.postNotice();
  });
  EXPECT_EQ(keys.getKeyUnless([&] { return resized.load(); }), std::nullopt);
  terminal.join();
}

TEST_F(QueueReaders, LongWorkHandsTheReadingToTheKeyboardThreadAndAWaitTakesItBack) {
  keyboard.push({0x1E61, 0x3062});
  EXPECT_EQ(keys.getKey(), 0x1E61);
  // Keys typed ahead of a short command: its first look finds nothing, the
  // next finds the key (read on the spot).
  EXPECT_FALSE(keys.keyAvailable());
  EXPECT_TRUE(keys.keyAvailable());
  EXPECT_EQ(keys.getKey(), 0x3062);
  EXPECT_EQ(keyboard.lastReader(), main_);
  // Work that keeps looking: the keyboard thread reads ahead.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!keys.keyAvailable() && keys.keyboardIdle() && std::chrono::steady_clock::now() < end) {
  }
  ASSERT_FALSE(keys.keyboardIdle());
  keyboard.push(0x2E63);
  while (!keys.keyAvailable() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(keys.getKey(), 0x2E63);
  const std::thread::id ahead = keyboard.lastReader();
  EXPECT_NE(ahead, main_);
  // Reading ahead again when the main thread waits: the keyboard thread
  // leaves, and the key is read where it is waited for.
  while (keys.keyboardIdle() && std::chrono::steady_clock::now() < end) keys.keyAvailable();
  ASSERT_FALSE(keys.keyboardIdle());
  std::thread typist = whenWaiting([this] { keyboard.push(0x2064); });
  EXPECT_EQ(keys.getKey(), 0x2064);
  typist.join();
  EXPECT_EQ(keyboard.lastReader(), main_);
}

TEST(Screen, WritesAreCutAtTheRightEdge) {
  Console con(25, 80);
  OptionBlock opt;
  Screen s(con, opt);
  s.readMode();
  s.writeText(3, 75, "0123456789", 0x07);
  EXPECT_EQ(con.rowText(2).substr(74), "012345");
  EXPECT_EQ(con.rowText(3), std::string(80, ' '));
}

TEST(Help, EscAfterTheFirstPageAndBothPages) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys("PgDn F1");
  EXPECT_EQ(run.row(4), "    FUNCTION KEYS            ALT- KEYS               ALT- KEYS");
  EXPECT_EQ(run.fake.console.cursorCol(), 9);
  run.keys("Esc");
  EXPECT_EQ(run.row(2), "line 24");
  run.keys("H Enter");
  EXPECT_EQ(run.row(3), "             CONTROL KEYS               CURSOR KEYS");
  EXPECT_EQ(run.fake.console.cursorCol(), 48);
  run.keys("Enter");
  EXPECT_EQ(run.row(2), "line 24");
  run.keys("?");
  EXPECT_NE(run.row(1).find("KELP  version"), std::string::npos);
}

TEST(SlowPipe, ShortReadsWaitForDataNotASleep) {
  StdinPipe in(numberedLines(400, "slow "), 9, 50);  // a line at a time, pausing now and then
  {
    ProgramRun run;
    run.fake.system.stdinConsole = false;
    run.start("");
    in.finish();
    run.waitIdle();
    EXPECT_EQ(run.k().buffer.lastLine, 400u);
    EXPECT_EQ(run.row(2), "slow 1");
    // The short reads wait for the data itself: no pause is taken blindly.
    EXPECT_TRUE(run.fake.system.sleeps.empty()) << run.fake.system.sleeps.size();
  }
}

// Records the activity word of every screen the terminal is shown.
class ActivitySink : public TerminalSink {
 public:
  void present(const Console& c) override {
    std::lock_guard lock(m_);
    words.push_back(c.rowText(c.rows() - 1).substr(0, 7));
    if (words.back() == "Reading") ++readingShown_;
    shown_.notify_all();
  }
  // The writer's pause: until the terminal has shown the word once more.
  void waitForReading() {
    std::unique_lock lock(m_);
    const int seen = readingShown_;
    shown_.wait_for(lock, std::chrono::seconds(10), [&] { return readingShown_ > seen; });
  }
  bool passthrough(std::string_view) override { return false; }
  void finish(const Console&, ExitStyle) override {}
  void suspend(const Console&) override {}
  void resume() override {}
  void setBrightBackground(bool) override {}
  std::vector<std::string> words;  // read once the writer has ended

 private:
  std::mutex m_;
  std::condition_variable shown_;
  int readingShown_ = 0;
};

TEST(SlowPipe, TheReadingWordFlashesOnTheTerminal) {
  // Pauses longer than the short wait: the pipe is slow. Each pause lasts
  // until the word has been shown, so a loaded machine cannot hide it.
  ActivitySink sink;
  StdinPipe in(numberedLines(400, "slow "), 9, 100, 0, [&sink] { sink.waitForReading(); });
  {
    ProgramRun run;
    run.fake.system.stdinConsole = false;
    run.fake.console.setSink(&sink);
    run.start("");
    in.finish();
    run.finish();
    run.fake.console.setSink(nullptr);
  }
  // While the pipe is slow the terminal shows the word, then the blank of the pause.
  auto reading = std::find(sink.words.begin(), sink.words.end(), "Reading");
  ASSERT_NE(reading, sink.words.end());
  EXPECT_NE(std::find(reading, sink.words.end(), "       "), sink.words.end());
}

}  // namespace
}  // namespace kelp::test
