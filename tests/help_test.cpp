// The viewer's help pages over the active window, alone or in a split screen:
// where the rows land, the cursor, and what the other window shows after.
#include <functional>

#include "display/help_text.h"
#include "harness.h"
#include "platform/keys.h"

namespace kelp::test {
namespace {

// Cells of a window's rectangle: its rows, and its columns from its left edge.
bool inWindow(const WindowGeometry& w, int row, int col) {
  return row >= w.statusRow && row <= w.promptRow && col > w.left && col <= w.left + w.width;
}

// The screen's characters, one line a row, with the cells that `keep` does
// not take shown as '.'.
std::string cells(const std::vector<std::string>& rows, const std::function<bool(int, int)>& keep) {
  std::string out;
  for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
    for (int col = 1; col <= 80; ++col)
      out += keep(r, col) ? rows[static_cast<size_t>(r - 1)][static_cast<size_t>(col - 1)] : '.';
    out += '\n';
  }
  return out;
}

std::vector<std::string> screenBytes(const ProgramRun& run) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(run.bytes(r));
  return rows;
}

struct HelpCase {
  const char* what;
  const char* split;  // "" for one window
  bool inWindow1;     // help from window 1 (a.txt), else from window 2 (b.txt)
  bool overflows;     // rows that do not fit the window are written over the other one
};

const char* const Stacked = "alt-W Enter";                            // window 2 from row 13
const char* const SideBySide = "alt-W Home Tab Tab Tab Tab Tab Enter";  // window 2 from column 41

const HelpCase Cases[] = {
    {"one window", "", true, false},
    {"stacked, window 1", Stacked, true, true},
    {"stacked, window 2", Stacked, false, false},
    {"side by side, window 1", SideBySide, true, true},
    {"side by side, window 2", SideBySide, false, false},
};

// Every row of the page from the window's left edge, cut only by the screen's
// edges; the cursor on the prompt row at the page's own screen column; after
// the key the window shows its file again from the same top line, the rows
// written over the other window stay until that window is shown again.
TEST(Help, PagesInEveryWindow) {
  for (const HelpCase& c : Cases) {
    for (int pageNo : {1, 2}) {
      const std::string what = std::string(c.what) + ", page " + std::to_string(pageNo);
      const HelpPage& page = pageNo == 1 ? viewerHelpPage1() : viewerHelpPage2();
      TempDir dir;
      dir.write("a.txt", numberedLines(100, "a "));
      dir.write("b.txt", numberedLines(100, "b "));
      ProgramRun run;
      run.start("a.txt b.txt");
      if (*c.split) {
        run.keys(c.split);
        run.keys("Q ctrl-V");  // b.txt in window 2, then a.txt drawn in window 1
        if (!c.inWindow1) run.keys("ctrl-V");
      }
      run.keys("Down Down");
      const WindowGeometry w = run.k().screen.window();
      ASSERT_EQ(w.number, c.inWindow1 ? 1 : 2) << what;
      const LineNo top = run.k().lines.top;
      const std::vector<std::string> before = screenBytes(run);

      run.keys(pageNo == 1 ? "F1" : "F1 Enter");
      const size_t aboutCol = static_cast<size_t>(w.left + AboutColumn - 1);
      EXPECT_EQ(run.bytes(w.statusRow).substr(aboutCol, aboutText().size()), aboutText().substr(0, 80 - aboutCol))
          << what;
      EXPECT_EQ(run.bytes(w.statusRow + 1).substr(static_cast<size_t>(w.left), static_cast<size_t>(w.width)),
                std::string(static_cast<size_t>(w.width), static_cast<char>(run.k().opt.fillChar())))
          << what << ": an empty row of the page";
      for (const HelpPiece& piece : helpRows(page)) {
        const int row = w.statusRow + piece.row;
        if (row > 25) continue;  // past the screen's bottom
        const size_t col = static_cast<size_t>(w.left + piece.col - 1);
        EXPECT_EQ(run.bytes(row).substr(col, piece.text.size()), piece.text.substr(0, 80 - col))
            << what << ": page row " << piece.row;
      }
      EXPECT_EQ(run.fake.console.cursorRow(), w.promptRow - 1) << what;
      EXPECT_EQ(run.fake.console.cursorCol(), page.cursorCol - 1) << what;
      const std::vector<std::string> shown = screenBytes(run);

      run.keys(pageNo == 1 ? "Esc" : "Down");  // any key ends page 2, and does nothing else
      EXPECT_EQ(run.k().lines.top, top) << what;
      const std::vector<std::string> after = screenBytes(run);
      auto window = [&](int r, int col) { return inWindow(w, r, col); };
      auto outside = [&](int r, int col) { return !inWindow(w, r, col); };
      EXPECT_EQ(cells(after, window), cells(before, window)) << what << ": the window shows its file again";
      EXPECT_EQ(cells(after, outside), cells(shown, outside)) << what << ": the rows over the other window stay";
      EXPECT_EQ(cells(after, outside) != cells(before, outside), c.overflows) << what;
      if (!*c.split) continue;

      run.keys("ctrl-V");  // the other window again: drawn anew from its top line
      const WindowGeometry other = run.k().screen.window();
      ASSERT_NE(other.number, w.number) << what;
      // Its status line and text rows; the prompt line holds the messages of the move.
      auto otherRows = [&](int r, int col) {
        return r >= other.statusRow && r < other.promptRow && col > other.left && col <= other.left + other.width &&
               !inWindow(w, r, col);
      };
      EXPECT_EQ(cells(screenBytes(run), otherRows), cells(before, otherRows)) << what;
    }
  }
}

// Two fixed points of the layout, as a reader sees them: in a stacked split
// page row 14 stands on screen row 15, over window 2; side by side, window 1's
// rows run whole across window 2.
TEST(Help, RowsOverTheOtherWindow) {
  TempDir dir;
  dir.write("a.txt", numberedLines(100, "a "));
  dir.write("b.txt", numberedLines(100, "b "));
  {
    ProgramRun run;
    run.start("a.txt b.txt");
    run.keys(std::string(Stacked) + " Q ctrl-V F1 Esc");
    EXPECT_EQ(run.row(15), "/  Scan for exact text  a-K  toggle Key ahead   +/-/#   skip to line #");
    EXPECT_EQ(run.row(2), "a 1");
  }
  {
    ProgramRun run;
    run.start("a.txt b.txt");
    run.keys(std::string(SideBySide) + " Q ctrl-V F1");
    EXPECT_EQ(run.row(4), "    FUNCTION KEYS            ALT- KEYS               ALT- KEYS");
  }
}

}  // namespace
}  // namespace kelp::test
