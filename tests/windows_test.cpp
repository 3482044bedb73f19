// Screen modes and two windows on the in-memory terminal: alt-E against a
// terminal that grants or ignores a size request, the split chooser's three
// shapes, files moving between the windows, and each window's colour.
#include "harness.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

struct ModeCase {
  const char* what;
  int terminalRows;
  int grantRows;  // 0: the terminal ignores size requests
  std::vector<int> textRows;  // after start-up, then after each alt-E
  std::vector<TerminalSize> requests;
};

TEST(ScreenModes, AltEAsksTheTerminalAndUsesTheRowsItHas) {
  const ModeCase cases[] = {
      {"50 granted", 25, 50, {23, 48, 23}, {{50, 80}, {25, 80}}},
      {"only 43 fit", 25, 45, {23, 41, 23}, {{50, 80}, {43, 80}, {25, 80}}},
      {"requests ignored", 25, 0, {23, 23}, {{50, 80}, {43, 80}}},
      {"a tall terminal", 60, 0, {58, 23, 48}, {{25, 80}, {50, 80}}},
  };
  for (const ModeCase& c : cases) {
    TempDir dir;
    dir.write("f.txt", numberedLines(100));
    ProgramRun run(c.terminalRows, 80);
    run.fake.terminal.grantRows = c.grantRows;
    run.start("f.txt");
    for (size_t i = 0; i < c.textRows.size(); ++i) {
      if (i > 0) run.keys("alt-E");
      const WindowGeometry& w = run.k().screen.window();
      EXPECT_EQ(w.textRows(), c.textRows[i]) << c.what << " step " << i;
      const int p = w.promptRow;
      EXPECT_EQ(run.k().screen.rowsKept, p) << c.what;
      EXPECT_NE(run.row(p).find("F10=exit"), std::string::npos) << c.what << " step " << i;
      EXPECT_EQ(run.row(p - 1), "line " + std::to_string(p - 2)) << c.what << " step " << i;
    }
    EXPECT_EQ(run.fake.terminal.requests, c.requests) << c.what;
  }
}

TEST(ScreenModes, TallSwitchAtStartAndTheExitAsksFor25Again) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.fake.terminal.grantRows = 50;
  run.start("f.txt /4");
  EXPECT_EQ(run.k().screen.window().textRows(), 48);
  EXPECT_TRUE(run.k().screen.modeSwitched);
  run.keys("X");
  ASSERT_TRUE(run.ended());
  EXPECT_EQ(run.fake.terminal.requests.back(), (TerminalSize{25, 80}));
  EXPECT_EQ(run.fake.console.rows(), 25);
}

TEST(ScreenModes, AltEWithTwoWindowsGivesOneWindowInTheNewMode) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.fake.terminal.grantRows = 50;
  run.start("f.txt");
  run.keys("alt-W Enter alt-E");
  const Screen& s = run.k().screen;
  EXPECT_FALSE(s.twoWindows);
  EXPECT_EQ(s.window(), (WindowGeometry{1, 50, 0, 80, 1}));
  EXPECT_EQ(run.row(49), "line 48");
  EXPECT_EQ(run.k().roster.entries()[0].window, s.window());
}

// The chooser starts halfway down, at row (P - 1) / 2 counted from 0, and
// End and Down stop on row P - 2, for whatever rows the screen has.
TEST(ScreenModes, TheSplitChooserStartsHalfwayDownTheRowsInForce) {
  struct Case {
    const char* what;
    int terminalRows, grantRows;
    const char* keys;  // before alt-W
    int start, last;
  } cases[] = {
      {"25 rows", 25, 0, "", 12, 23},
      {"a 50-row terminal", 50, 0, "", 24, 48},
      {"alt-E to 50 rows", 25, 50, "alt-E", 24, 48},
      {"alt-E to 43 rows", 25, 45, "alt-E", 21, 41},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("f.txt", numberedLines(100));
    ProgramRun run(c.terminalRows, 80);
    run.fake.terminal.grantRows = c.grantRows;
    run.start("f.txt");
    run.keys(c.keys);
    run.keys("alt-W");
    EXPECT_EQ(run.fake.console.cursorRow(), c.start) << c.what;
    run.keys("End Down");
    EXPECT_EQ(run.fake.console.cursorRow(), c.last) << c.what;
    run.keys("Esc");
  }
  // Enter at the start on 50 rows: window 1 down to row 25, window 2 below.
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run(50, 80);
  run.start("f.txt");
  run.keys("alt-W Enter");
  EXPECT_EQ(run.k().roster.entries()[0].window, (WindowGeometry{1, 25, 0, 80, 1}));
  EXPECT_EQ(run.k().screen.window(), (WindowGeometry{25, 50, 0, 80, 2}));
  EXPECT_EQ(run.row(24), "line 23");
  EXPECT_EQ(run.row(26), "line 1");
  EXPECT_EQ(run.row(49), "line 24");
}

class Split : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("a.txt", numberedLines(100, "a "));
    dir.write("b.txt", numberedLines(100, "b "));
    dir.write("c.txt", numberedLines(100, "c "));
  }
  const WindowGeometry& active() { return run.k().screen.window(); }
  const RosterEntry& entry(size_t i) { return run.k().roster.entries()[i]; }
  TempDir dir;
  ProgramRun run;
};

TEST_F(Split, StackedAt12TwoWindowsOf11RowsAndWindow1KeepsItsPicture) {
  run.start("a.txt b.txt");
  run.keys("alt-W");
  EXPECT_EQ(run.row(25).substr(0, 31), "Move cursor, press ENTER to set");
  EXPECT_EQ(run.fake.console.cursorRow(), 12);
  EXPECT_EQ(run.fake.console.cursorShape(), (CursorShape{1, 12}));
  run.keys("Enter");
  EXPECT_EQ(run.fake.console.cursorShape(), CursorShape{});
  // Window 1: rows 1 to 13, its prompt row 13 overdrawn by window 2's status.
  EXPECT_EQ(entry(0).window, (WindowGeometry{1, 13, 0, 80, 1}));
  EXPECT_EQ(active(), (WindowGeometry{13, 25, 0, 80, 2}));
  EXPECT_EQ(active().textRows(), 11);
  EXPECT_EQ(entry(0).window.textRows(), 11);
  EXPECT_EQ(run.row(2), "a 1");
  EXPECT_EQ(run.row(12), "a 11");
  EXPECT_EQ(run.row(13).substr(0, 4), "KELP");
  EXPECT_EQ(run.row(14), "a 1");
  EXPECT_EQ(run.row(24), "a 11");
  // Window 2's colour for its text, window 1's text as it was.
  EXPECT_EQ(run.attr(14, 1), 0x0F);
  EXPECT_EQ(run.attr(2, 1), 0x02);
  // A file opened in window 2 is window 2's; the page moves in window 2 only.
  run.keys("Q PgDn");
  EXPECT_EQ(entry(1).window.number, 2);
  EXPECT_EQ(run.row(14), "b 12");
  EXPECT_EQ(run.row(2), "a 1");
}

TEST_F(Split, SideBySideAt40AndBothTogether) {
  run.start("a.txt");
  run.keys("alt-W Home Tab Tab Tab Tab Tab Enter");
  EXPECT_EQ(entry(0).window, (WindowGeometry{1, 25, 0, 40, 1}));
  EXPECT_EQ(active(), (WindowGeometry{1, 25, 40, 40, 2}));
  EXPECT_EQ(run.row(24), "a 23" + std::string(36, ' ') + "a 23");
  EXPECT_EQ(run.row(1).substr(40, 4), "KELP");
  EXPECT_EQ(run.row(25).substr(40, 10), "Command\xE2\x96\xBA");

  ProgramRun both;
  both.start("a.txt");
  both.keys("alt-W Up Up Right Right Right Enter");  // row 10, column 3
  EXPECT_EQ(both.k().roster.entries()[0].window, (WindowGeometry{1, 11, 0, 3, 1}));
  EXPECT_EQ(both.k().screen.window(), (WindowGeometry{11, 25, 3, 77, 2}));
  EXPECT_EQ(both.row(10), "a 9");  // window 1's last text row, cut to 3 columns
  EXPECT_EQ(both.row(11).substr(3, 4), "KELP");     // window 2's status line over it
  EXPECT_EQ(both.row(12).substr(3), "a 1");
}

TEST_F(Split, ChooserBoundsAndEscOrAltWAgainGiveOneWindow) {
  run.start("a.txt");
  // End is row P - 2; Down stops there; shift-Tab never leaves column 0.
  run.keys("alt-W End Down Down shift-Tab");
  EXPECT_EQ(run.fake.console.cursorRow(), 23);
  EXPECT_EQ(run.fake.console.cursorCol(), 0);
  run.keys("Esc");
  EXPECT_FALSE(run.k().screen.twoWindows);
  EXPECT_EQ(active(), (WindowGeometry{1, 25, 0, 80, 1}));
  EXPECT_EQ(run.row(24), "a 23");

  run.keys("alt-W Enter PgDn alt-W");
  EXPECT_FALSE(run.k().screen.twoWindows);
  EXPECT_EQ(active(), (WindowGeometry{1, 25, 0, 80, 1}));
  EXPECT_EQ(entry(0).window, active());
  EXPECT_EQ(run.row(2), "a 12");  // the current file over the whole screen
  EXPECT_EQ(run.row(24), "a 34");
  EXPECT_EQ(run.attr(2, 1), 0x02);
}

TEST_F(Split, CtrlVBetweenTheWindows) {
  run.start("a.txt b.txt c.txt");
  const int beeps = run.fake.system.beeps;
  run.keys("alt-W Enter");
  auto text = [this] { return run.screen().substr(0, run.screen().rfind("Command")); };
  const std::string before = text();
  // The split file is the first entry: nothing of window 1 before it.
  run.keys("ctrl-V");
  EXPECT_EQ(run.fake.system.beeps, beeps + 1);
  EXPECT_EQ(text(), before);
  EXPECT_EQ(run.k().roster.current(), 0u);

  run.keys("Q");  // b.txt in window 2
  EXPECT_EQ(run.row(14), "b 1");
  run.keys("ctrl-V");  // back to a.txt, in window 1
  EXPECT_EQ(active().number, 1);
  EXPECT_EQ(run.k().roster.current(), 0u);
  EXPECT_EQ(run.row(2), "a 1");
  EXPECT_EQ(run.row(14), "b 1");  // window 2 keeps its picture
  EXPECT_EQ(run.attr(2, 1), 0x02);
  run.keys("ctrl-V");  // window 1: the next file, b.txt, in its window 2
  EXPECT_EQ(active().number, 2);
  EXPECT_EQ(run.k().roster.current(), 1u);
  run.keys("Q");  // c.txt joins window 2
  EXPECT_EQ(entry(2).window.number, 2);
  run.keys("Z Z");  // previous file, twice: b.txt, then a.txt in window 1
  EXPECT_EQ(active().number, 1);
  EXPECT_EQ(run.row(2), "a 1");
  EXPECT_EQ(run.row(14), "b 1");
  run.keys("1");
  EXPECT_EQ(run.fake.system.beeps, beeps + 2);  // already the first
}

TEST_F(Split, ColourKeysSetTheActiveWindowsColour) {
  run.start("a.txt b.txt");
  run.keys("alt-W Enter Q F6");  // b.txt in window 2, foreground 0x0F + 1
  const OptionBlock& o = run.k().opt;
  EXPECT_EQ(o.byte(OptionBlock::Window2Colour), 0x00);
  EXPECT_EQ(o.byte(OptionBlock::Window1Colour), 0x02);
  EXPECT_EQ(run.attr(14, 1), 0x00);
  run.keys("ctrl-V F5");  // window 1: background 0 + 1
  EXPECT_EQ(o.byte(OptionBlock::Window1Colour), 0x12);
  EXPECT_EQ(run.attr(2, 1), 0x12);
  EXPECT_EQ(run.attr(14, 1), 0x00);
  run.keys("ctrl-V");  // b.txt again, in window 2's colour as the key left it
  EXPECT_EQ(o.textColour(), 0x00);
  run.keys("alt-W");
  EXPECT_EQ(o.textColour(), 0x12);
  EXPECT_EQ(run.attr(2, 1), 0x12);
}

TEST_F(Split, CommandsStayInsideTheActiveWindow) {
  std::string longLine = "find" + std::string(70, '.') + "needle\n";
  dir.write("d.txt", numberedLines(30) + longLine + numberedLines(30));
  run.start("d.txt");
  run.keys("alt-W Home Tab Tab Tab Tab Tab Enter");  // window 2: columns 41 to 80
  auto leftHalf = [this] {
    std::string out;
    for (int r = 1; r <= 25; ++r) out += run.bytes(r).substr(0, 40) + "\n";
    return out;
  };
  const std::string left = leftHalf();
  // Search, help, a prompt and the ruler: nothing lands left of column 41.
  run.keys("F \"needle\" Enter");
  EXPECT_EQ(run.k().found.line, 31u);
  EXPECT_LE(run.k().found.column - run.k().opt.horizOffset() + 6, 39);  // ends inside the window
  EXPECT_EQ(leftHalf(), left);
  run.keys("F1");
  EXPECT_EQ(leftHalf(), left);
  run.keys("Esc alt-R G");
  EXPECT_EQ(run.row(25).substr(40, 9), "New file:");
  EXPECT_EQ(leftHalf(), left);
  run.keys("Esc W");  // wrap at the window's 40 columns
  run.keys("Home");
  EXPECT_EQ(run.k().buffer.widthLimit, 40u);
  EXPECT_EQ(leftHalf(), left);
}

}  // namespace
}  // namespace kelp::test
