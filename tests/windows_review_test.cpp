// Two windows joined again by a mode change or a new terminal size, and a
// split at the last row: what the one window left shows.
#include "harness.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

// Splits the screen side by side at column 40: window 1 in columns 1 to 40,
// window 2, the active one, in columns 41 to 80, both of full height. False
// when the windows are not there.
bool splitSideBySide(ProgramRun& run) {
  run.keys("alt-W Home Tab Tab Tab Tab Tab Enter");
  EXPECT_EQ(run.k().screen.window(), (WindowGeometry{1, 25, 40, 40, 2}));
  return run.k().screen.window() == WindowGeometry{1, 25, 40, 40, 2};
}

// Wrapped lines follow the width of the one window that joins a side-by-side
// split, whatever joined it.
TEST(JoinedWindows, WrappedLinesTakeTheWholeWidthAgain) {
  const std::string longLine = std::string(70, 'x') + "END\n";
  struct Case {
    const char* what;
    std::function<void(ProgramRun&)> join;
  };
  const Case cases[] = {
      {"alt-W", [](ProgramRun& r) { r.keys("alt-W"); }},
      {"alt-E", [](ProgramRun& r) { r.keys("alt-E"); }},
      {"a taller terminal", [](ProgramRun& r) { r.resizeTerminal(30, 80); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("f.txt", longLine + numberedLines(50));
    ProgramRun run;
    run.fake.terminal.grantRows = 50;
    run.start("f.txt");
    run.keys("W");
    ASSERT_TRUE(splitSideBySide(run)) << c.what;
    EXPECT_EQ(run.row(3).substr(40), std::string(30, 'x') + "END") << c.what;
    c.join(run);
    ASSERT_FALSE(run.k().screen.twoWindows) << c.what;
    EXPECT_EQ(run.k().buffer.widthLimit, 80u) << c.what;
    EXPECT_EQ(run.row(2), std::string(70, 'x') + "END") << c.what;
    EXPECT_EQ(run.row(3), "line 1") << c.what;
  }
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

// Split at the last row the chooser allows: window 2 is its status and
// prompt lines only. Its commands draw no text over window 1's rows or its
// own status line, and it can be left again.
TEST(LastRowSplit, Window2WithoutTextRowsDrawsNoText) {
  TempDir dir;
  dir.write("a.txt", numberedLines(100, "a "));
  dir.write("b.txt", numberedLines(100, "b "));
  ProgramRun run;
  run.start("a.txt b.txt");
  run.keys("alt-W End Enter");
  ASSERT_EQ(run.k().screen.window(), (WindowGeometry{24, 25, 0, 80, 2}));
  auto window1 = [&] {
    std::string out;
    for (int r = 1; r <= 23; ++r) out += run.row(r) + "\n";
    return out;
  };
  const std::string before = window1();
  // ctrl-End follows until a key: x ends it.
  for (const char* keys : {"Down", "Up", "PgDn", "PgUp", "End", "Home", "ctrl-End x", "Q", "F1 Esc"}) {
    run.keys(keys);
    EXPECT_EQ(run.row(24).substr(0, 4), "KELP") << keys;
    EXPECT_EQ(window1(), before) << keys;
  }
  run.keys("alt-W");
  EXPECT_EQ(run.row(2), "b 1");
  EXPECT_EQ(run.row(24), "b 23");
  // The end of the file in no rows is its last line, not the line after it.
  run.keys("alt-W End Enter End alt-W");
  EXPECT_EQ(run.row(2), "b 100");
}

// Split at row 1: window 1 keeps only its status line and its prompt line,
// which window 2's status line shares.
TEST(LastRowSplit, Window1WithoutTextRowsLeavesWindow2Alone) {
  TempDir dir;
  dir.write("a.txt", numberedLines(100, "a "));
  dir.write("b.txt", numberedLines(100, "b "));
  ProgramRun run;
  run.start("a.txt b.txt");
  run.keys("alt-W Home Down Enter Q");  // b.txt in window 2, rows 3 to 24
  ASSERT_EQ(run.k().roster.entries()[0].window, (WindowGeometry{1, 2, 0, 80, 1}));
  EXPECT_EQ(run.row(3), "b 1");
  run.keys("ctrl-V Down Down PgDn End");  // a.txt in window 1
  EXPECT_EQ(run.k().screen.window().number, 1);
  for (int r = 3; r <= 24; ++r) EXPECT_EQ(run.row(r), "b " + std::to_string(r - 2)) << r;
  run.keys("ctrl-V alt-W");  // back in window 2, then one window
  EXPECT_EQ(run.row(2), "b 1");
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

// With the line-number indent, window 1 of a side-by-side split keeps its
// text and its marked bars to its own 40 columns.
TEST(SideBySide, IndentedLinesStayInWindow1) {
  TempDir dir;
  const std::string wide = std::string(60, 'a') + "\n";
  std::string text;
  for (int i = 0; i < 30; ++i) text += wide;
  text += "\n\n";  // empty lines: a marked one is a bar of blanks
  for (int i = 0; i < 30; ++i) text += wide;
  dir.write("w.txt", text);
  dir.write("v.txt", text);
  OptionBlock::Image image = OptionBlock::defaults();
  image[OptionBlock::DeviceFlags] |= OptionBlock::LineNumberIndent;
  ProgramRun run;
  run.start("w.txt v.txt", image);
  ASSERT_TRUE(splitSideBySide(run));
  run.keys("Q PgDn PgDn");  // v.txt in window 2, further down
  auto right = [&] {
    std::string out;
    for (int r = 2; r <= 24; ++r) out += run.bytes(r).substr(40) + "\n";
    return out;
  };
  const std::string before = right();
  run.keys("ctrl-V");  // window 1
  ASSERT_EQ(run.k().screen.window().number, 1);
  run.keys("Down Down");
  EXPECT_EQ(run.row(2).substr(0, 40), std::string(9, ' ') + std::string(31, 'a'));
  EXPECT_EQ(right(), before);
  run.keys("PgDn alt-M Down alt-B");  // mark the lines around the empty ones
  EXPECT_EQ(right(), before);
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

// An answer typed in a split screen shows as far as the screen's right edge,
// over window 2's prompt line from window 1; in window 2 the characters past
// the screen's edge are taken all the same, unseen, and Backspace takes them
// back without wiping shown ones.
TEST(SideBySide, ATypedAnswerRunsToTheScreensEdge) {
  const std::string longName = "a_rather_long_name_for_the_left_window.txt";  // 42 characters
  struct Case {
    const char* what;
    const char* window;  // keys after the split and Q (b.txt in window 2)
    int left;            // columns left of the window
    size_t shown;        // characters of the answer on the screen
  };
  const Case cases[] = {
      {"window 1", "ctrl-V", 0, 45},
      {"window 2", "", 40, 30},  // columns 50 to 79: the last one is the cursor's
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("a.txt", numberedLines(50, "a "));
    dir.write("b.txt", numberedLines(50, "b "));
    dir.write(longName, numberedLines(50, "long "));
    ProgramRun run;
    run.start("a.txt b.txt");
    ASSERT_TRUE(splitSideBySide(run)) << c.what;
    run.keys("Q");
    run.keys(c.window);
    ASSERT_EQ(run.k().screen.window().left, c.left) << c.what;
    const std::string typed = longName + "xyz";
    run.keys("G \"" + typed + "\"");
    const size_t from = static_cast<size_t>(c.left);
    EXPECT_EQ(run.row(25).substr(from), "New file:" + typed.substr(0, c.shown)) << c.what;
    run.keys("bs bs bs");
    EXPECT_EQ(run.row(25).substr(from), "New file:" + longName.substr(0, std::min(c.shown, longName.size())))
        << c.what;
    run.keys("Enter");
    EXPECT_EQ(run.k().roster.currentPath, longName) << c.what;
    EXPECT_EQ(run.row(2).substr(from, 6), "long 1") << c.what;
  }
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

// A found text longer than a narrow window is wide: the view scrolls right
// only as far as the found text's first character, never past it.
TEST(NarrowWindow, FoundTextStartsInsideTheWindow) {
  const std::string needle = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  struct Case {
    const char* what;
    const char* split;  // keys that make the window, "" for one window
    int column;         // where the found text starts in its line
    int offset;         // the horizontal offset after the search
  };
  const Case cases[] = {
      {"one window, near the right edge", "", 70, 20},
      {"20 columns, at the line's start", "alt-W Home Tab Tab Tab Tab Tab Tab Tab Right Right Right Right Enter",
       0, 0},
      {"20 columns, at column 30", "alt-W Home Tab Tab Tab Tab Tab Tab Tab Right Right Right Right Enter", 30,
       30},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("f.txt", numberedLines(30) + std::string(static_cast<size_t>(c.column), '.') + needle + "\n" +
                           numberedLines(30));
    ProgramRun run;
    run.start("f.txt");
    run.keys(c.split);
    run.keys("F \"" + needle + "\" Enter");
    ASSERT_EQ(run.k().found.line, 31u) << c.what;
    EXPECT_EQ(run.k().opt.horizOffset(), c.offset) << c.what;
  }
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

// The FIND colour's sample line, drawn when nothing found is in view, is cut
// only at the screen's edge: from window 1 of a side-by-side split it runs
// over window 2, which shows its own row again when it is shown.
TEST(SideBySide, TheFindColourSampleRunsToTheScreensEdge) {
  TempDir dir;
  dir.write("a.txt", numberedLines(50, std::string(60, 'a') + " "));
  dir.write("b.txt", numberedLines(50, "b "));
  ProgramRun run;
  run.start("a.txt b.txt");
  ASSERT_TRUE(splitSideBySide(run));
  run.keys("Q ctrl-V");  // window 1: columns 1 to 40
  ASSERT_EQ(run.k().screen.window().number, 1);
  const std::string window2Row = run.bytes(24).substr(40);
  run.keys("F2");
  EXPECT_EQ(run.row(24), std::string(60, 'a') + " 23");
  EXPECT_EQ(run.attr(24, 1), run.k().opt.findColour());
  EXPECT_EQ(run.attr(24, 63), run.k().opt.findColour());
  run.keys("ctrl-V");  // window 2 again
  EXPECT_EQ(run.bytes(24).substr(40), window2Row);
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

// The path the split writes on window 1's prompt line is shown as the status
// line shows it: a non-ASCII name in its own characters.
TEST(SideBySide, TheSplitWritesThePathAsTheStatusLineShowsIt) {
  TempDir dir;
  const std::string name = "caf\xC3\xA9.txt";
  dir.write(name, numberedLines(50, "x "));
  ProgramRun run;
  run.start(name);
  EXPECT_NE(run.row(1).find("caf\xC3\xA9.txt"), std::string::npos) << run.row(1);
  ASSERT_TRUE(splitSideBySide(run));
  EXPECT_EQ(run.row(25).substr(0, 9), "caf\xC3\xA9.txt");
}

}  // namespace
}  // namespace kelp::test

namespace kelp::test {
namespace {

// In a window narrower than the prompt line's message field, the top and
// end of file messages are shown whole, over window 2's prompt line, which
// is drawn again when window 2 is shown.
TEST(NarrowWindow, MessagesShowWhole) {
  TempDir dir;
  dir.write("a.txt", numberedLines(50, "a "));
  dir.write("b.txt", numberedLines(50, "b "));
  ProgramRun run;
  run.start("a.txt b.txt");
  run.keys("alt-W Home Tab Tab Right Right Right Right Enter Q");  // b.txt in window 2: columns 21 to 80
  const std::string window2 = run.bytes(25).substr(20);
  EXPECT_EQ(window2.substr(0, 7), "Command");  // window 2's own prompt line
  run.keys("ctrl-V");  // a.txt in window 1: columns 1 to 20
  ASSERT_EQ(run.k().screen.window(), (WindowGeometry{1, 25, 0, 20, 1}));
  EXPECT_EQ(run.bytes(25).substr(9, 22), "   *** Top-of-file ***");
  run.keys("End");
  EXPECT_EQ(run.bytes(25).substr(9, 22), "   *** End-of-file ***");
  run.keys("ctrl-V");
  EXPECT_EQ(run.bytes(25).substr(20), window2);
}

}  // namespace
}  // namespace kelp::test
