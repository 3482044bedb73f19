// The real binary's file menu in a terminal: whole long names in setting 1,
// and the directory handed to the shell at X.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "tmux.h"

namespace kelp::test {
namespace {

class MenuEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  }
  // The menu started in the terminal's directory; the shell says "ended-N"
  // when the program has ended (an exit may leave the menu on the screen).
  void startMenu(Tmux& t, const std::string& env = "") {
    t.command("clear; " + env + std::string(KELP_BINARY) + "; echo ended-" + std::to_string(++runs));
    ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  }
  bool ended(Tmux& t) { return t.waitText("ended-" + std::to_string(runs)); }
  int runs = 0;
  TempDir dir;
};

// The longest name a Linux file system takes.
const std::string Longest = std::string(251, 'l') + ".log";
const std::string Forty = "forty-character-name-" + std::string(15, 'x') + ".txt";

TEST_F(MenuEndToEnd, SettingOneShowsWholeNamesOnAWideTerminalAndCutsAtTheEdge) {
  ASSERT_EQ(Forty.size(), 40u);
  dir.write(Forty, "forty\n");
  dir.write(Longest, "longest\n");
  dir.write("a-very-long-filename-two.txt", "2\n");
  dir.write("a-very-long-filename-one.txt", "1\n");
  dir.write("a-very-long-filename-three.txt", "3\n");
  Tmux t(dir.path(), Tmux::shell("LANG=C"), 300, 25);
  startMenu(t, "LANG=C ");
  t.type("1");
  // Sorted and shown by the whole names. The terminal's 300 columns give the
  // program its widest screen, 255: the name column leaves the details 34.
  ASSERT_TRUE(t.waitFor([&](const std::string&) {
    return t.line(3).rfind("a-very-long-filename-one.txt ", 0) == 0;
  })) << t.screen();
  EXPECT_EQ(t.line(4).substr(0, 31), "a-very-long-filename-three.txt ");
  EXPECT_EQ(t.line(5).substr(0, 29), "a-very-long-filename-two.txt ");
  EXPECT_EQ(t.line(6).substr(0, 221), Forty + std::string(221 - 40, ' '));
  EXPECT_EQ(t.line(6).substr(221, 10), "         6") << t.line(6);
  EXPECT_EQ(t.line(7), Longest);  // to the last column, whole
  // The highlight goes down the whole names; Enter views the one chosen.
  t.keys("Down Down Down Down Down");
  t.keys("Enter");
  ASSERT_TRUE(t.waitText("longest")) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  // An 80-column window: the longest is cut with "~" at its edge, the forty
  // keeps its details after a column of 46.
  t.resize(80, 25);
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(7) == Longest.substr(0, 79) + "~"; }))
      << t.screen();
  EXPECT_EQ(t.line(6).substr(0, 46), Forty + std::string(6, ' '));
  EXPECT_EQ(t.line(6).substr(46, 10), "         6") << t.line(6);
  // The other settings keep the 8.3 cells.
  t.type("5");
  ASSERT_TRUE(t.waitFor([&](const std::string&) { return t.line(3).rfind("a-very-long~", 0) == 0; }))
      << t.screen();
  t.keys("F10");
  ASSERT_TRUE(ended(t)) << t.screen();
}

TEST_F(MenuEndToEnd, XWritesTheChosenDirectoryF10LeavesItAndTheShellFunctionChangesThere) {
  std::filesystem::create_directory(dir.path() + "/sub");
  dir.write("sub/f.txt", "text\n");
  const std::string chosen = dir.write("chosen", "");
  {
    Tmux t(dir.path());
    startMenu(t, "KELP_CHOOSEDIR=" + quote(chosen) + " ");
    t.keys("Down Enter");  // into sub
    ASSERT_TRUE(t.waitText("sub\\*.*")) << t.screen();
    t.keys("F10");
    ASSERT_TRUE(ended(t)) << t.screen();
    EXPECT_EQ(TempDir::read(chosen), "");
    startMenu(t, "KELP_CHOOSEDIR=" + quote(chosen) + " ");
    t.keys("Down Enter");
    ASSERT_TRUE(t.waitText("sub\\*.*")) << t.screen();
    t.type("x");
    ASSERT_TRUE(ended(t)) << t.screen();
    EXPECT_EQ(TempDir::read(chosen), dir.path() + "/sub\n");
  }
  // The manual's function: the shell ends where the menu was left.
  Tmux t(dir.path());
  t.command("kcd() { f=$(mktemp); KELP_CHOOSEDIR=\"$f\" " + std::string(KELP_BINARY) +
            " \"$@\"; d=$(cat \"$f\"); rm -f \"$f\"; [ -n \"$d\" ] && cd \"$d\"; }");
  t.command("kcd; echo \"now in $(pwd)\"");
  ASSERT_TRUE(t.waitText("KELP - File Selection")) << t.screen();
  t.keys("Down Enter");
  ASSERT_TRUE(t.waitText("sub\\*.*")) << t.screen();
  t.keys("M-x");  // alt-X
  EXPECT_TRUE(t.waitText("now in " + dir.path() + "/sub")) << t.screen();
}

}  // namespace
}  // namespace kelp::test
