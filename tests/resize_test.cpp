// A terminal that changes size or is stopped from outside, on the in-memory
// terminal: the viewer, the file menu and help drawn again for the new
// size, a resize during a prompt taken when it ends, a tiny terminal, and a
// stop that gives the terminal back and takes it again.
#include "harness.h"
#include "platform/keys.h"
#include "program/menu.h"

namespace kelp::test {
namespace {

TEST(Resize, TheViewerKeepsItsPlaceAndTwoWindowsBecomeOne) {
  TempDir dir;
  dir.write("f.txt", numberedLines(200, std::string(60, '.') + " "));
  ProgramRun run;
  run.start("f.txt");
  run.keys("PgDn Right alt-W Enter");
  const LineNo top = run.k().lines.top;
  run.resizeTerminal(40, 100);
  const Screen& s = run.k().screen;
  EXPECT_EQ(run.fake.console.rows(), 40);
  EXPECT_EQ(run.fake.console.cols(), 100);
  EXPECT_FALSE(s.twoWindows);
  EXPECT_EQ(s.window(), (WindowGeometry{1, 40, 0, 100, 1}));
  EXPECT_EQ(run.k().roster.entries()[0].window, s.window());
  EXPECT_EQ(run.k().lines.top, top);
  EXPECT_EQ(run.k().opt.horizOffset(), 10);
  EXPECT_EQ(run.row(2), std::string(50, '.') + " " + std::to_string(top.value()));
  EXPECT_EQ(run.row(39).substr(51), std::to_string(top.value() + 37));
  EXPECT_NE(run.row(40).find("F10=exit F1=Help"), std::string::npos);
  // A new size that is the one in force changes nothing: the split stays.
  run.keys("alt-W Enter");
  run.resizeTerminal(40, 100);
  EXPECT_TRUE(s.twoWindows);
}

TEST(Resize, DuringAPromptItIsTakenWhenThePromptEnds) {
  TempDir dir;
  dir.write("a.txt", numberedLines(100, "a "));
  dir.write("b.txt", numberedLines(100, "b "));
  ProgramRun run;
  run.start("a.txt");
  run.keys("G \"b.t\"");
  run.resizeTerminal(30, 90);
  // The prompt goes on in the old picture, with what was typed.
  EXPECT_EQ(run.fake.console.rows(), 25);
  EXPECT_EQ(run.row(25).substr(0, 12), "New file:b.t");
  run.keys("\"xt\" Enter");
  EXPECT_EQ(run.fake.console.rows(), 30);
  EXPECT_EQ(run.row(2), "b 1");
  EXPECT_EQ(run.row(29), "b 28");
  EXPECT_NE(run.row(30).find("F10=exit"), std::string::npos);
}

TEST(Resize, HelpIsDrawnAgainAndTheViewerAfterIt) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys("F1");
  const std::string firstHelpRow = run.row(3);
  run.resizeTerminal(30, 100);
  EXPECT_EQ(run.row(3), firstHelpRow);
  EXPECT_EQ(run.fake.console.cols(), 100);
  run.keys("Esc");
  EXPECT_EQ(run.row(29), "line 28");
}

TEST(Resize, TheMenuLaysOutItsGridForTheNewWidthWithTheSameEntry) {
  TempDir dir;
  for (int i = 0; i < 60; ++i) dir.write("file" + std::to_string(100 + i) + ".txt", "x");
  ProgramRun run;
  run.start("");
  run.keys("Down Down Right");  // entry 26 in a grid of 23 rows
  const int current = run.k().menu->grid().current();
  ASSERT_EQ(current, 25);
  run.resizeTerminal(12, 40);
  const MenuGrid& g = run.k().menu->grid();
  EXPECT_EQ(g.current(), current);
  EXPECT_EQ(g.rows(), 10);
  EXPECT_LE((g.columns() - 1) * g.width(), 40);
  EXPECT_TRUE(g.shown(current));
  // The selected entry is drawn highlighted where the new grid puts it.
  const int row = 2 + g.rowOf(current), col = 1 + g.columnOf(current) * g.width();
  EXPECT_EQ(run.attr(row, col), run.k().opt.findColour());
  const std::string name = run.k().menu->directory().entries()[static_cast<size_t>(current)].hostName;
  EXPECT_EQ(run.bytes(row).substr(static_cast<size_t>(col - 1), 7), name.substr(0, 7));
}

TEST(Resize, ANarrowTerminalNeverBecomesTheFilesPerLineSetting) {
  TempDir dir;
  for (int i = 0; i < 60; ++i) dir.write("file" + std::to_string(100 + i) + ".txt", "x");
  ProgramRun run;
  run.start("");
  const MenuGrid& g = run.k().menu->grid();
  // 14 columns take no cell of 16: the grid shows cells of 13 meanwhile.
  run.resizeTerminal(25, 14);
  EXPECT_EQ(g.width(), 13);
  EXPECT_EQ(run.k().opt.word(OptionBlock::FilesPerLine), 5);
  run.resizeTerminal(25, 80);
  EXPECT_EQ(g.columns(), 5);
  EXPECT_EQ(g.width(), 16);
  EXPECT_EQ(run.bytes(2)[15], '\xB0');
  EXPECT_EQ(run.k().opt.word(OptionBlock::FilesPerLine), 5);
}

TEST(Resize, ATinyTerminalIsDrawnAsFarAsItFits) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  for (TerminalSize size : {TerminalSize{5, 20}, TerminalSize{1, 1}, TerminalSize{300, 300}}) {
    run.resizeTerminal(size.rows, size.cols);
    const int rows = run.fake.console.rows(), cols = run.fake.console.cols();
    EXPECT_EQ(rows, std::clamp(size.rows, Console::MinRows, 255));
    EXPECT_EQ(cols, std::clamp(size.cols, Console::MinCols, 255));
    EXPECT_EQ(run.row(1).substr(0, 4), "KELP");
    EXPECT_EQ(run.row(2), "line 1");
    // Every command still has a place to draw in.
    run.keys("PgDn Down F1 Esc alt-W End Enter Z ctrl-V alt-W alt-R G Esc alt-R alt-V Down q Home");
    EXPECT_FALSE(run.ended());
    EXPECT_EQ(run.row(2), "line 1");
  }
}

TEST(Stop, TheTerminalIsGivenBackAndTakenAgain) {
  TempDir dir;
  dir.write("f.txt", numberedLines(100));
  ProgramRun run;
  run.start("f.txt");
  run.keys("Down");
  ASSERT_TRUE(run.fake.keyboard.binary);
  run.fake.keyboard.noteMainWaiting(false);
  // Raw mode is off while the program is stopped (whether or not the
  // terminal had been taken for a picture), and on again after.
  std::optional<bool> rawWhileStopped;
  run.fake.terminal.whileStopped = [&] { rawWhileStopped = run.fake.keyboard.binary; };
  run.fake.terminal.stopFromOutside();
  run.waitIdle();
  FakeTerminal& t = run.fake.terminal;
  EXPECT_EQ(t.stopsTaken, 1);
  ASSERT_EQ(t.atStop.size(), 1u);
  EXPECT_EQ(t.atStop[0].substr(0, t.atStop[0].find('\n')), run.fake.console.rowText(0));
  EXPECT_EQ(t.continues, 1);
  EXPECT_EQ(rawWhileStopped, std::optional<bool>(false));
  EXPECT_TRUE(run.fake.keyboard.binary);  // raw mode again
  // During a prompt too, and the keys go on where they were.
  run.keys("G \"f.t\"");
  run.fake.keyboard.noteMainWaiting(false);
  t.stopFromOutside();
  run.waitIdle();
  EXPECT_EQ(t.stopsTaken, 2);
  run.keys("\"xt\" Enter");
  EXPECT_EQ(run.row(2), "line 1");
  EXPECT_FALSE(run.ended());
}

}  // namespace
}  // namespace kelp::test
