// The real binary in a terminal on a file that grows while it is viewed:
// End and F3 read on past the end that was seen, and following (ctrl-End,
// "/G") shows lines as they come until a key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

class Growing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    if (run("command -v tail").empty()) GTEST_SKIP() << "tail is not installed";
    dir.write("app.log", numberedLines(30));
  }
  void append(const std::string& text) { std::ofstream(dir.path() + "/app.log", std::ios::app) << text; }
  void start(Tmux& t, const std::string& command) {
    t.command(command);
    ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  }
  // The status line's last-line figure (columns 13-20).
  static std::string lastLineShown(Tmux& t) { return t.line(1).substr(12, 8); }
  TempDir dir;
};

TEST_F(Growing, EndAndFindAgainReadOnPastTheEndThatWasSeen) {
  Tmux t(dir.path());
  start(t, std::string(KELP_BINARY) + " app.log");
  t.keys("End");
  ASSERT_TRUE(t.waitLine(24, "line 30")) << t.screen();
  EXPECT_EQ(lastLineShown(t), "      30");
  // Grown since the end was seen: End shows the new end.
  append(numberedLines(60).substr(numberedLines(30).size()));
  t.keys("End");
  ASSERT_TRUE(t.waitLine(24, "line 60")) << t.screen();
  EXPECT_EQ(lastLineShown(t), "      60");
  // A search that found nothing finds what was written since with F3.
  t.keys("Home");
  t.type("S");
  t.type("needle");
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("*** Text not found ***")) << t.screen();
  append("line 61\nthe needle at 62\nline 63\n");
  t.keys("F3");
  ASSERT_TRUE(t.waitText("the needle at 62")) << t.screen();
  EXPECT_EQ(t.screen().find("Text not found"), std::string::npos) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

TEST_F(Growing, FollowingShowsLinesAsTheyAreAppendedUntilAKey) {
  Tmux t(dir.path());
  start(t, std::string(KELP_BINARY) + " app.log");
  t.keys("C-End");
  ASSERT_TRUE(t.waitText("Following")) << t.screen();
  EXPECT_EQ(t.line(24), "line 30");
  for (int i = 31; i <= 35; ++i) {
    append("line " + std::to_string(i) + "\n");
    ASSERT_TRUE(t.waitLine(24, "line " + std::to_string(i))) << t.screen();
  }
  EXPECT_EQ(lastLineShown(t), "      35");
  // Any key ends following and is not carried out: X does not exit.
  t.type("x");
  ASSERT_TRUE(t.waitText("Command\u25ba")) << t.screen();
  append("line 36\n");
  t.keys("Up");  // following has stopped: the new line waits for End
  ASSERT_TRUE(t.waitLine(24, "line 34")) << t.screen();
  EXPECT_EQ(t.screen().find("Following"), std::string::npos) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

TEST_F(Growing, FollowingAFifoByName) {
  const std::string fifo = dir.path() + "/feed";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Tmux t(dir.path());
  t.command(std::string(KELP_BINARY) + " feed");
  // The writer's end opens once KELP holds the reading end.
  int fd = -1;
  for (int i = 0; i < 500 && fd < 0; ++i) {
    fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(fd, 0) << t.screen();
  auto send = [fd](const std::string& text) { return ::write(fd, text.data(), text.size()) == ssize_t(text.size()); };
  // Following before the first byte came: the lines are the file's first.
  t.keys("C-End");
  ASSERT_TRUE(t.waitText("Following")) << t.screen();
  ASSERT_TRUE(send("fifo 1\n"));
  ASSERT_TRUE(t.waitLine(2, "fifo 1")) << t.screen();
  EXPECT_EQ(t.line(1).substr(0, 20), "KELP       1       1") << t.line(1);
  ASSERT_TRUE(send("fifo 2\nfifo 3\n"));
  ASSERT_TRUE(t.waitLine(4, "fifo 3")) << t.screen();
  ::close(fd);  // the end of the data: following waits on for a key
  t.keys("Down");
  ASSERT_TRUE(t.waitText("Command\u25ba")) << t.screen();
  EXPECT_EQ(t.line(4), "fifo 3");
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
}

TEST_F(Growing, TheSwitchFollowsAPipeFromTheStart) {
  // tail -f is the writer that keeps the pipe open; what the test appends
  // reaches KELP through it.
  Tmux t(dir.path());
  start(t, "tail -n +1 -f app.log | " + std::string(KELP_BINARY) + " /G");
  ASSERT_TRUE(t.waitText("Following")) << t.screen();
  ASSERT_TRUE(t.waitLine(24, "line 30")) << t.screen();
  append("through the pipe 1\nthrough the pipe 2\n");
  ASSERT_TRUE(t.waitLine(24, "through the pipe 2")) << t.screen();
  EXPECT_EQ(t.line(23), "through the pipe 1");
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("Command\u25ba")) << t.screen();
  EXPECT_EQ(t.line(24), "through the pipe 2");  // Enter was not a page step
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  // tail goes with the test's tmux server.
}

}  // namespace
}  // namespace kelp::test
