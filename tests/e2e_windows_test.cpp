// Two windows, a terminal that changes size and a stop and continue, on the
// real binary in tmux.
#include <signal.h>

#include <fstream>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

class EndToEndWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    dir.write("a.txt", numberedLines(100, "a "));
    dir.write("b.txt", numberedLines(100, "b "));
  }
  void start(Tmux& t, const std::string& args) {
    t.type(std::string(KELP_BINARY) + " " + args);
    t.keys("Enter");
    ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  }
  bool lineIs(Tmux& t, int r, const std::string& text) {
    return t.waitFor([&](const std::string&) { return t.line(r) == text; });
  }
  TempDir dir;
};

TEST_F(EndToEndWindows, SplitAFileInEachWindowAndCtrlVBetweenThem) {
  Tmux t(dir.path());
  start(t, "a.txt b.txt");
  t.keys("M-w");
  ASSERT_TRUE(t.waitText("Move cursor, press ENTER to set")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(13).rfind("KELP", 0) == 0; })) << t.screen();
  t.keys("q");  // b.txt, in window 2
  ASSERT_TRUE(lineIs(t, 14, "b 1")) << t.screen();
  EXPECT_EQ(t.line(2), "a 1");
  t.keys("PgDn");
  ASSERT_TRUE(lineIs(t, 14, "b 12")) << t.screen();
  t.keys("C-v");  // back to a.txt in window 1; window 2 keeps its picture
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(13).find("Command") == 0; })) << t.screen();
  EXPECT_EQ(t.line(2), "a 1");
  EXPECT_EQ(t.line(14), "b 12");
  t.keys("Down");  // the line step stays inside window 1
  ASSERT_TRUE(lineIs(t, 2, "a 2")) << t.screen();
  EXPECT_EQ(t.line(12), "a 12");
  EXPECT_EQ(t.line(14), "b 12");
  t.keys("C-v");  // window 1: the next file, b.txt, in window 2 where it was left
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(13).rfind("KELP      12", 0) == 0; }))
      << t.screen();
  t.keys("M-w");
  ASSERT_TRUE(lineIs(t, 24, "b 34")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks());
}

TEST_F(EndToEndWindows, AResizeRedrawsTheViewerAndTheMenu) {
  Tmux t(dir.path());
  start(t, "a.txt");
  t.keys("PgDn M-w Enter");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(13).rfind("KELP", 0) == 0; })) << t.screen();
  t.resize(100, 35);
  // One window over the new size, from the same top line.
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(35).find("F10=exit F1=Help") != std::string::npos; }))
      << t.screen();
  EXPECT_EQ(t.line(2), "a 24");  // window 2 showed a.txt from line 24
  EXPECT_EQ(t.line(34), "a 56");
  t.keys("M-v");  // the file menu, on the directory of a.txt
  ASSERT_TRUE(t.waitText("File Selection")) << t.screen();
  const std::string title = t.line(1);
  t.resize(60, 12);
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(12).size() >= 50 && t.line(13).empty(); }))
      << t.screen();
  EXPECT_EQ(t.line(1), title.substr(0, 60));
  EXPECT_NE(t.screen().find("a       .txt"), std::string::npos) << t.screen();
  t.resize(20, 5);  // tiny: drawn as far as it fits
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(1) == title.substr(0, 20); })) << t.screen();
  t.keys("q");  // back to viewing a.txt
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(1).rfind("KELP", 0) == 0 && t.line(5).rfind("Command", 0) == 0; }))
      << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("Command")) << t.screen();
  EXPECT_TRUE(t.shellWorks());
}

TEST_F(EndToEndWindows, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  Tmux t(dir.path());
  const std::string pidFile = dir.path() + "/pid";
  t.type("sh -c " + quote("echo $$ > " + pidFile + "; exec " + std::string(KELP_BINARY) + " a.txt /M"));
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  EXPECT_EQ(t.pane("#{alternate_on} #{mouse_any_flag}"), "1 1");
  const pid_t pid = std::stoi(TempDir::read(pidFile));
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(t.waitText("Stopped")) << t.screen();
  // The main screen, mouse reporting off, the cursor shown, and a shell
  // that reads what is typed.
  EXPECT_EQ(t.pane("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
  EXPECT_TRUE(t.shellWorks()) << t.screen();
  t.type("fg");
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("F10=exit F1=Help")) << t.screen();
  EXPECT_EQ(t.pane("#{alternate_on} #{mouse_any_flag}"), "1 1");
  EXPECT_EQ(t.line(2), "a 1");
  t.keys("PgDn");  // raw mode again: a key is a keystroke
  ASSERT_TRUE(lineIs(t, 2, "a 24")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks());
}

// kelp started through sh, its pid left in the file pid: the shell's job is
// "prefix sh -c ..." (a producer piped in, or nothing).
pid_t startThroughSh(Tmux& t, const TempDir& dir, const std::string& prefix, const std::string& args) {
  const std::string pidFile = dir.path() + "/pid";
  t.command(prefix + "sh -c " + quote("echo $$ > " + pidFile + "; exec " + std::string(KELP_BINARY) + " " + args));
  if (!t.waitText("F10=exit F1=Help")) return -1;
  return std::stoi(TempDir::read(pidFile));
}

// A stop from outside while the program feeding the pipe still runs: the
// whole job stops, as ctrl-Z stops it, so the shell takes the terminal back
// and a command run from it finds the terminal's modes as they were.
TEST_F(EndToEndWindows, AStopFromOutsideStopsTheWholeJob) {
  Tmux t(dir.path());
  const std::string producerFile = dir.path() + "/producer";
  const pid_t pid = startThroughSh(
      t, dir, "{ seq 1 50; echo $BASHPID > " + quote(producerFile) + "; exec sleep 60; } | ", "/M");
  ASSERT_GT(pid, 0) << t.screen();
  // The screen can be up before the producer has written its pid (the
  // file is made empty first, then written): wait for the whole line.
  std::string producerLine;
  ASSERT_TRUE(t.waitFor([&](const std::string&) {
    producerLine = TempDir::read(producerFile);
    return producerLine.ends_with("\n");
  })) << t.screen();
  const pid_t producer = std::stoi(producerLine);
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  const bool stopped = t.waitText("Stopped");
  if (!stopped) ::kill(producer, SIGTERM);
  ASSERT_TRUE(stopped) << t.screen();
  EXPECT_EQ(t.pane("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
  t.command("stty -a | tr ' ;' '\\n\\n' | grep -c -x -e -icanon -e -echo -e -isig -e -ixon -e -icrnl | sed 's/^/raw=/'");
  EXPECT_TRUE(t.waitText("raw=0\n")) << t.screen();
  t.command("fg");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(2) == "1"; })) << t.screen();
  EXPECT_EQ(t.pane("#{alternate_on} #{mouse_any_flag}"), "1 1");
  t.keys("Down");  // raw mode again: a key is a keystroke
  ASSERT_TRUE(lineIs(t, 2, "2")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  ASSERT_EQ(::kill(producer, SIGTERM), 0);
  EXPECT_TRUE(t.shellWorks()) << t.screen();
}

// The shell had the terminal while the program was stopped and took its
// SIGWINCH: after fg the picture is drawn at the new size.
TEST_F(EndToEndWindows, AResizeWhileStoppedIsDrawnAtTheNewSizeAfterFg) {
  Tmux t(dir.path());
  const pid_t pid = startThroughSh(t, dir, "", "a.txt");
  ASSERT_GT(pid, 0) << t.screen();
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(t.waitText("Stopped")) << t.screen();
  t.resize(100, 35);
  t.command("fg");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(35).find("F10=exit F1=Help") != std::string::npos; }))
      << t.screen();
  EXPECT_EQ(t.line(2), "a 1");
  EXPECT_EQ(t.line(34), "a 33");
  t.resize(60, 12);  // and back to following SIGWINCH
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(11) == "a 10" && t.line(12).rfind("Command", 0) == 0; }))
      << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.waitGone("F10=exit")) << t.screen();
  EXPECT_TRUE(t.shellWorks());
}

}  // namespace
}  // namespace kelp::test
